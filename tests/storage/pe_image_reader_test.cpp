// The executable image reader: the built programs of both builds, small images made to the
// published layout, and seeded mutants of the program's headers and length, each read from a real
// file that is rewritten in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "storage/obj_file.h"
#include "storage/pe_image_reader.h"
#include "tests/support/bytes.h"
#include "tests/support/kernel_fixture.h"
#include "tests/support/mutation.h"
#include "tests/support/scratch_folder.h"

namespace {

constexpr int kMutants = 100000;
constexpr uint32_t kMutatedHead = 4096;  // the bytes of the program that mutants change

using ImageReaderTest = KernelTest;

struct Section {
  uint32_t rawOffset;
  uint32_t rawSize;
};

// An image of the given length laid out as the published format has it; what lies past the
// length is left out.
std::string Image(uint32_t length, const std::vector<Section>& sections, uint32_t ntOffset = 128,
                  uint16_t optionalSize = 224, uint32_t signature = 0x00004550, uint16_t count = 0xFFFF) {
  ByteWriter image(std::string(length, '\0'));
  image.PutLittle16(0, 0x5A4D).PutLittle32(60, ntOffset).PutLittle32(ntOffset, signature);
  image.PutLittle16(uint64_t{ntOffset} + 6, count == 0xFFFF ? static_cast<uint16_t>(sections.size()) : count);
  image.PutLittle16(uint64_t{ntOffset} + 20, optionalSize);
  const uint64_t table = uint64_t{ntOffset} + 24 + optionalSize;
  for (size_t i = 0; i < sections.size(); i++)
    image.PutLittle32(table + 40 * i + 16, sections[i].rawSize).PutLittle32(table + 40 * i + 20, sections[i].rawOffset);
  return image.Data();
}

// A file stream that counts the reads asking for bytes past the end of its file.
class CheckedFile : public ObjFile {
 public:
  uint32_t ReadBlock(void* buffer, uint32_t count) override {
    if (uint64_t{GetStreamPos()} + count > GetStreamLength()) readsPastEnd++;
    return ObjFile::ReadBlock(buffer, count);
  }
  int readsPastEnd = 0;
};

struct Reading {
  bool valid;
  std::optional<uint32_t> offset;
};

Reading Read(CheckedFile& file) {
  PEImageReader reader(file);
  return {reader.IsValid(), reader.OverlayOffset()};
}

TEST_F(ImageReaderTest, ImagesMadeToTheLayout) {
  ScratchFolder scratch;
  std::string noMZ = Image(4096, {{1024, 512}});
  noMZ[0] = 'Z';
  std::string shortHeader = Image(128 + 24 + 224 + 40 * 2 + 20, {{1024, 512}, {1536, 512}, {2048, 512}});
  struct Case {
    const char* name;
    std::string image;
    bool valid;
    std::optional<uint32_t> offset;
  } cases[] = {
      {"shorter than a DOS header", Image(63, {}), false, std::nullopt},
      {"without MZ", noMZ, false, std::nullopt},
      {"NT headers past the end", Image(4096, {}, 4096 - 247), false, std::nullopt},
      {"NT offset near 2^32", Image(4096, {}, 0xFFFFFFF0u), false, std::nullopt},
      {"not PE followed by two zeros", Image(4096, {{1024, 512}}, 128, 224, 0x01004550), false, std::nullopt},
      {"no section", Image(4096, {}), true, std::nullopt},
      {"last in table, not furthest", Image(1105000, {{1100000, 5000}, {1060864, 12288}}), true, 1073152},
      {"nothing appended", Image(2048, {{1024, 512}, {1536, 512}}), true, 2048},
      {"64-bit optional header", Image(3000, {{1024, 512}, {1536, 1024}}, 64, 240), true, 2560},
      {"last section header cut short", shortHeader, true, std::nullopt},
      {"raw data past the end", Image(6000, {{1024, 512}, {4096, 8192}}), true, std::nullopt},
      {"raw data sum past 2^32", Image(4096, {{0xFFFFF000u, 0x2000}}), true, std::nullopt},
      {"section table past the end", Image(4096, {{1024, 512}}, 128, 0xFFFF), true, std::nullopt},
  };
  for (const Case& c : cases) {
    WriteWholeFile(scratch.File("image.exe"), c.image);
    CheckedFile file;
    file.FromFileSpec(FileSpec::FromOSPath(scratch.File("image.exe").c_str()), OpenMode::kRead, RaiseMode::kRaise,
                      ObjFileKind::kPlain);
    Reading r = Read(file);
    EXPECT_EQ(r.valid, c.valid) << c.name;
    EXPECT_EQ(r.offset, c.offset) << c.name;
    EXPECT_EQ(file.readsPastEnd, 0) << c.name;
  }
}

// tests/storage/image_overlay.sh names the programs of both builds with the offsets that objdump
// gives their last sections.
TEST_F(ImageReaderTest, BuiltProgramsEndAtTheirLastSection) {
  const char* programs = getenv("KAVREL_BUILT_IMAGES");
  if (!programs) GTEST_SKIP() << "run by image_overlay.sh";
  std::stringstream list(programs);
  std::string entry;
  int checked = 0;
  while (std::getline(list, entry, ';')) {
    size_t bar = entry.find('|');
    ASSERT_NE(bar, std::string::npos) << entry;
    std::string path = entry.substr(0, bar);
    CheckedFile file;
    file.FromFileSpec(FileSpec::FromOSPath(path.c_str()), OpenMode::kRead, RaiseMode::kRaise, ObjFileKind::kPlain);
    Reading r = Read(file);
    EXPECT_TRUE(r.valid) << path;
    EXPECT_EQ(r.offset, std::optional<uint32_t>(std::stoul(entry.substr(bar + 1)))) << path;
    EXPECT_EQ(file.readsPastEnd, 0) << path;
    checked++;
  }
  EXPECT_EQ(checked, 2);
}

// Mutants of the program's first 4 KiB and of its length: each reads as an image whose overlay
// offset lies inside the file, or as no image, and no read asks for bytes past the end.
TEST_F(ImageReaderTest, MutantsOfTheProgramReadNothingPastTheFile) {
  ScratchFolder scratch;
  std::string program = ReadWholeFile(BuiltProgramPath("kavrel.exe"));
  ASSERT_GT(program.size(), kMutatedHead);
  const std::string head = program.substr(0, kMutatedHead);
  auto field16 = [&](uint32_t at) { return static_cast<uint32_t>(static_cast<uint8_t>(head[at]) | static_cast<uint8_t>(head[at + 1]) << 8); };
  const uint32_t lfanew = field16(60);
  const uint32_t table = lfanew + 24 + field16(lfanew + 20);
  const uint32_t sections = field16(lfanew + 6);
  const uint32_t lastHeader = table + 40 * (sections - 1);
  // The fields the reader reads, which mutants hit more often than other bytes.
  const uint32_t fields[] = {0, 60, lfanew, lfanew + 6, lfanew + 20, lastHeader + 16, lastHeader + 20};

  WriteWholeFile(scratch.File("mutant.exe"), program);
  CheckedFile file;
  file.FromFileSpec(FileSpec::FromOSPath(scratch.File("mutant.exe").c_str()), OpenMode::kReadWriteExisting,
                    RaiseMode::kRaise, ObjFileKind::kPlain);
  Mutator mutator(16);
  auto any = [&](uint32_t n) { return mutator.Below(n); };
  auto around = [&](uint32_t v) { return v + any(17) - 8; };
  uint32_t length = static_cast<uint32_t>(program.size());
  int valid = 0, withOffset = 0;
  const int mutants = MutantCount(kMutants);
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < mutants && !MutationBudgetSpent("the program loop", i, mutants); i++) {
    // Bytes set or flipped, and long words set to edges and to lengths near the file's.
    MutationPlan plan;
    plan.edits = {Edit::kSet, Edit::kFlip, Edit::kValue};
    for (uint32_t v : {mutator.Next(), 0u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, around(length), around(kMutatedHead),
                       around(static_cast<uint32_t>(program.size()))})
      plan.values.push_back(Little32(v));
    for (uint32_t at : fields) plan.focus.push_back({at, 1});
    const std::string mutant = mutator.Mutate(head, plan);
    uint32_t newLength = length;
    switch (any(8)) {
      case 0: newLength = any(kMutatedHead + 1); break;
      case 1: newLength = around(lfanew + 248); break;
      case 2: newLength = around(lastHeader + 40); break;
      case 3: newLength = static_cast<uint32_t>(program.size()); break;
      default: break;
    }
    ASSERT_EQ(file.Seek(0), 0);
    ASSERT_EQ(file.WriteData(mutant.data(), kMutatedHead), kMutatedHead);
    if (newLength != std::max(length, kMutatedHead)) {
      ASSERT_TRUE(file.SetFileLength(newLength, RaiseMode::kRaise));
    }
    length = newLength;
    Reading r = Read(file);
    valid += r.valid;
    withOffset += r.offset.has_value();
    ASSERT_TRUE(!r.offset || (r.valid && *r.offset <= length)) << "mutant " << i;
    ASSERT_EQ(file.readsPastEnd, 0) << "mutant " << i;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  printf("%d mutants in %.1f s: %d valid, %d with an overlay offset\n", mutants, seconds, valid, withOffset);
  EXPECT_GT(withOffset, mutants / 20);
  EXPECT_LT(valid, mutants);
}

}  // namespace
