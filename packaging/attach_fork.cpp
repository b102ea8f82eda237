// Attaching an application's resource fork to a copy of a built program.
#include "packaging/attach_fork.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "kernel/heap.h"
#include "packaging/cut_symbol_table.h"
#include "packaging/image_fields.h"
#include "storage/obj_file.h"
#include "storage/pe_image_reader.h"
#include "storage/resource_map.h"

namespace {

constexpr uint32_t kCopyChunk = 1 << 20;

// The furthest end of any section's raw data; the fork must begin there, or the start-up would
// read it at the end of the last section and the copy would lose the data that lies beyond.
bool FurthestSectionEnd(PEImageReader& image, uint64_t* end) {
  *end = 0;
  for (uint32_t i = 0; i < image.SectionCount(); i++) {
    uint8_t header[PEImageReader::kSectionHeaderSize];
    if (!image.ReadSectionHeader(i, header)) return false;
    uint32_t size = ReadLittle32(header + kSectionRawSizeField);
    if (size) *end = std::max<uint64_t>(*end, static_cast<uint64_t>(ReadLittle32(header + kSectionRawOffsetField)) + size);
  }
  return true;
}

bool IsSoundFork(const std::string& fork) {
  if (fork.size() < kForkHeaderSize || fork.size() > INT32_MAX) return false;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(fork.data());
  if (!IsValidForkHeader(bytes, static_cast<uint32_t>(fork.size()))) return false;
  ForkHeader header = ReadForkHeader(bytes);
  if (header.mapLength < static_cast<int32_t>(kEmptyMapSize)) return false;
  Handle map = NewHandle(header.mapLength);
  if (!map) return false;
  memcpy(HandleLock(map).Address(), bytes + header.mapOffset, static_cast<size_t>(header.mapLength));
  bool sound = ResourceMap(map).Check(bytes) == 0;
  DisposeHandle(map);
  return sound;
}

}  // namespace

namespace {

// The output's refusal, with the system's code of the call that failed on it: read at once, before
// any other call (the copy deleting itself among them) sets another.
AttachResult OutputFailed(uint32_t* outputError) {
  const DWORD code = GetLastError();
  if (outputError) *outputError = code;
  return AttachResult::kOutputFailed;
}

// The program up to the end of its last section, its headers no longer naming what the cut
// dropped, then the fork (which may be empty).
AttachResult CopyImage(const char* programPath, const std::string& fork, const char* outputPath,
                       uint32_t* outputError) {
  ObjFile program;
  program.FromFileSpec(FileSpec::FromOSPath(programPath), OpenMode::kRead, RaiseMode::kQuiet, ObjFileKind::kPlain);
  if (!program.IsOpen()) return AttachResult::kProgramUnreadable;
  PEImageReader image(program);
  std::optional<uint32_t> overlay = image.OverlayOffset();
  if (!overlay) return AttachResult::kNotAnImage;
  uint64_t furthest;
  if (!FurthestSectionEnd(image, &furthest)) return AttachResult::kNotAnImage;
  if (furthest != *overlay) return AttachResult::kSectionsOutOfOrder;
  std::vector<HeaderPatch> patches;
  if (!PatchesForCut(program, *overlay, &patches)) return AttachResult::kNotAnImage;

  ObjFile copy;
  SetLastError(0);  // a refusal made before any call of the system has no code
  copy.FromFileSpec(FileSpec::FromOSPath(outputPath), OpenMode::kReplace, RaiseMode::kQuiet, ObjFileKind::kPlain);
  if (!copy.IsOpen()) return OutputFailed(outputError);
  copy.SetDeleteOnClose(true);
  std::vector<uint8_t> chunk(kCopyChunk);
  if (program.Seek(0) != 0) return AttachResult::kProgramUnreadable;
  for (uint32_t done = 0; done < *overlay;) {
    uint32_t n = std::min(kCopyChunk, *overlay - done);
    if (program.ReadData(chunk.data(), n) != n) return AttachResult::kProgramUnreadable;
    if (copy.WriteData(chunk.data(), n) != n) return OutputFailed(outputError);
    done += n;
  }
  for (const HeaderPatch& patch : patches) {
    const uint32_t n = static_cast<uint32_t>(patch.bytes.size());
    if (copy.Seek(patch.offset) != patch.offset || copy.WriteData(patch.bytes.data(), n) != n)
      return OutputFailed(outputError);
  }
  if (copy.Seek(*overlay) != *overlay ||
      copy.WriteData(fork.data(), static_cast<uint32_t>(fork.size())) != fork.size())
    return OutputFailed(outputError);
  copy.SetDeleteOnClose(false);
  return AttachResult::kAttached;
}

}  // namespace

AttachResult AttachFork(const char* programPath, const std::string& fork, const char* outputPath,
                        uint32_t* outputError) {
  if (!IsSoundFork(fork)) return AttachResult::kBadFork;
  return CopyImage(programPath, fork, outputPath, outputError);
}

AttachResult CopyWithoutFork(const char* programPath, const char* outputPath, uint32_t* outputError) {
  return CopyImage(programPath, std::string(), outputPath, outputError);
}
