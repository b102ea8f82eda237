// Resource forks for tests, written byte by byte from the fork layout.
#include "tests/support/fork_builder.h"

#include <algorithm>

std::string BuildFork(const std::vector<ForkResource>& resources, const ForkShape& shape) {
  std::vector<std::string> types;
  for (const ForkResource& r : resources)
    if (std::find(types.begin(), types.end(), r.type) == types.end()) types.push_back(r.type);

  ByteWriter data, names;
  if (shape.unusedName) names.PString("unused");
  std::vector<uint32_t> dataOffsets, nameOffsets;
  for (const ForkResource& r : resources) {
    dataOffsets.push_back(r.inFork ? static_cast<uint32_t>(data.Size()) : 0xFFFFFF);
    if (r.inFork) data.Big32(static_cast<uint32_t>(r.data.size())).Append(r.data);
    nameOffsets.push_back(r.name.empty() ? 0xFFFF : static_cast<uint32_t>(names.Size()));
    if (!r.name.empty()) names.PString(r.name);
  }

  // The map: room for the fork's fields, its handle and file number, attributes, the offsets of the
  // type and name lists, then the type list, whose entries point at reference lists written after it.
  const size_t kTypeList = 28;
  ByteWriter map;
  map.Fill(22).Big16(0).Big16(kTypeList).Big16(0);
  map.Big16(static_cast<uint32_t>(types.size()) + (shape.emptyType ? 1 : 0) - 1);
  std::vector<size_t> listOffsetAt;
  for (const std::string& type : types) {
    const auto count = std::count_if(resources.begin(), resources.end(), [&](const ForkResource& r) { return r.type == type; });
    map.Code(type).Big16(static_cast<uint32_t>(count - 1));
    listOffsetAt.push_back(map.Size());
    map.Big16(0);
  }
  const size_t goneOffsetAt = map.Size() + 6;
  if (shape.emptyType) map.Code("GONE").Big16(0xFFFF).Big16(0);
  for (size_t k = 0; k < types.size(); k++) {
    const size_t t = shape.listsInReverse ? types.size() - 1 - k : k;
    map.PutBig16(listOffsetAt[t], static_cast<uint32_t>(map.Size() - kTypeList));
    for (size_t i = 0; i < resources.size(); i++) {
      const ForkResource& r = resources[i];
      if (r.type != types[t]) continue;
      map.Big16(static_cast<uint16_t>(r.id)).Big16(nameOffsets[i]).Big32(static_cast<uint32_t>(r.attributes) << 24 | dataOffsets[i]).Fill(4);
    }
    map.Fill(12 * shape.spareSlots);
  }
  if (shape.emptyType) map.PutBig16(goneOffsetAt, static_cast<uint32_t>(map.Size() - kTypeList));
  map.PutBig16(26, static_cast<uint32_t>(map.Size()));
  map.Append(names.Data());

  ByteWriter fields;
  fields.Big32(256).Big32(static_cast<uint32_t>(256 + data.Size() + shape.gapBeforeMap));
  fields.Big32(static_cast<uint32_t>(data.Size())).Big32(static_cast<uint32_t>(map.Size()));
  map.PutBytes(0, fields.Data());
  // The 256-byte header: the fields, then zeros but for the file type at 82 and the creator at 86.
  ByteWriter fork(fields.Data());
  fork.Fill(66).Code(shape.fileType).Code(shape.creator).Fill(166);
  fork.Append(data.Data()).Fill(shape.gapBeforeMap).Append(map.Data());
  return fork.Data();
}
