// Resource forks for tests, written byte by byte from the fork layout.
#include "tests/support/fork_builder.h"

#include <algorithm>

std::string BuildFork(const std::vector<ForkResource>& resources, const ForkShape& shape) {
  std::vector<std::string> types;
  for (const ForkResource& r : resources)
    if (std::find(types.begin(), types.end(), r.type) == types.end()) types.push_back(r.type);

  std::string data, names = shape.unusedName ? std::string("\x06unused") : std::string();
  std::vector<uint32_t> dataOffsets, nameOffsets;
  for (const ForkResource& r : resources) {
    dataOffsets.push_back(r.inFork ? static_cast<uint32_t>(data.size()) : 0xFFFFFF);
    if (r.inFork) data += Big32(static_cast<uint32_t>(r.data.size())) + r.data;
    nameOffsets.push_back(r.name.empty() ? 0xFFFF : static_cast<uint32_t>(names.size()));
    if (!r.name.empty()) names += static_cast<char>(r.name.size()) + r.name;
  }

  const uint32_t entries = static_cast<uint32_t>(types.size()) + (shape.emptyType ? 1 : 0);
  const uint32_t typeListSize = 2 + 8 * entries;
  std::vector<std::string> lists(types.size());
  for (size_t t = 0; t < types.size(); t++) {
    for (size_t i = 0; i < resources.size(); i++) {
      const ForkResource& r = resources[i];
      if (r.type != types[t]) continue;
      lists[t] += Big16(static_cast<uint16_t>(r.id)) + Big16(static_cast<uint16_t>(nameOffsets[i])) +
                  Big32(static_cast<uint32_t>(r.attributes) << 24 | dataOffsets[i]) + std::string(4, '\0');
    }
    lists[t] += std::string(12 * shape.spareSlots, '\0');
  }
  std::vector<uint32_t> listOffsets(types.size());
  std::string allLists;
  for (size_t k = 0; k < types.size(); k++) {
    size_t t = shape.listsInReverse ? types.size() - 1 - k : k;
    listOffsets[t] = typeListSize + static_cast<uint32_t>(allLists.size());
    allLists += lists[t];
  }
  std::string typeList = Big16(static_cast<uint16_t>(entries - 1));
  for (size_t t = 0; t < types.size(); t++) {
    uint16_t count = 0;
    for (const ForkResource& r : resources) count += r.type == types[t];
    typeList += types[t].substr(0, 4) + Big16(static_cast<uint16_t>(count - 1)) + Big16(static_cast<uint16_t>(listOffsets[t]));
  }
  if (shape.emptyType) typeList += std::string("GONE") + Big16(0xFFFF) + Big16(static_cast<uint16_t>(typeListSize + allLists.size()));

  const uint32_t nameListOffset = 28 + typeListSize + static_cast<uint32_t>(allLists.size());
  const uint32_t mapLength = nameListOffset + static_cast<uint32_t>(names.size());
  const uint32_t mapOffset = 256 + static_cast<uint32_t>(data.size()) + shape.gapBeforeMap;
  std::string fields = Big32(256) + Big32(mapOffset) + Big32(static_cast<uint32_t>(data.size())) + Big32(mapLength);

  std::string header = fields + std::string(240, '\0');
  header.replace(82, 4, shape.fileType.substr(0, 4));
  header.replace(86, 4, shape.creator.substr(0, 4));
  std::string map = fields + std::string(6, '\0') + Big16(0) + Big16(28) + Big16(static_cast<uint16_t>(nameListOffset)) +
                    typeList + allLists + names;
  return header + data + std::string(shape.gapBeforeMap, '\0') + map;
}
