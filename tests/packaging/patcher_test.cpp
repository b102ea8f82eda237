// The finder of Win32 resources and the two patchers, on resource sections made here: names at
// each level, first entries down to the data, trees that lead outside the section or back into
// themselves; version blocks and icons of the shape patched and of others, which stay unchanged.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "packaging/icon_patcher.h"
#include "packaging/image_fields.h"
#include "packaging/resource_tree_finder.h"
#include "packaging/version_patcher.h"
#include "tests/support/bytes.h"

namespace {

constexpr uint32_t kSectionAddress = 0x5000;  // where the sections made here are loaded
constexpr uint32_t kSubdirectory = 0x80000000;

// An entry of a resource directory: a string name or an id, then either entries or data.
struct TreeEntry {
  std::string name;  // empty: named by the id
  uint32_t id;
  std::vector<TreeEntry> entries;
  std::string data;
};

TreeEntry Leaf(uint32_t id, const std::string& data) { return {"", id, {}, data}; }
TreeEntry Directory(uint32_t id, std::vector<TreeEntry> entries) { return {"", id, std::move(entries), ""}; }
TreeEntry Named(const std::string& name, std::vector<TreeEntry> entries) { return {name, 0, std::move(entries), ""}; }

// A resource section laid out as a linker does, though in another order: each directory, then its
// entries' names, data entries, data and subdirectories.
class SectionBuilder {
 public:
  std::string Build(const std::vector<TreeEntry>& root) {
    bytes_ = ByteWriter();
    Directory(root);
    return bytes_.Data();
  }

 private:
  uint32_t Directory(const std::vector<TreeEntry>& entries) {
    uint32_t at = Reserve(16);
    uint16_t named = 0;
    for (const TreeEntry& e : entries) named += !e.name.empty();
    bytes_.PutLittle16(at + 12, named).PutLittle16(at + 14, static_cast<uint16_t>(entries.size() - named));
    uint32_t slots = Reserve(8 * static_cast<uint32_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); i++) {
      const TreeEntry& e = entries[i];
      uint32_t name = e.name.empty() ? e.id : kSubdirectory | Name(e.name);
      uint32_t target = e.entries.empty() ? Data(e.data) : kSubdirectory | Directory(e.entries);
      bytes_.PutLittle32(slots + 8 * i, name).PutLittle32(slots + 8 * i + 4, target);
    }
    return at;
  }
  uint32_t Name(const std::string& text) {
    uint32_t at = Reserve(2 + 2 * static_cast<uint32_t>(text.size()));
    bytes_.PutLittle16(at, static_cast<uint16_t>(text.size()));
    for (size_t i = 0; i < text.size(); i++) bytes_.PutLittle16(at + 2 + 2 * i, static_cast<uint8_t>(text[i]));
    return at;
  }
  uint32_t Data(const std::string& data) {
    uint32_t entry = Reserve(16);
    uint32_t at = Reserve(static_cast<uint32_t>(data.size()));
    bytes_.PutBytes(at, data).PutLittle32(entry, kSectionAddress + at).PutLittle32(entry + 4, static_cast<uint32_t>(data.size()));
    return entry;
  }
  uint32_t Reserve(uint32_t n) {
    const uint32_t at = static_cast<uint32_t>(bytes_.Size());
    bytes_.Fill(n).AlignTo(4);
    return at;
  }

  ByteWriter bytes_;
};

uint8_t* Bytes(std::string& s) { return reinterpret_cast<uint8_t*>(&s[0]); }

// What the finder gives for a name, "<none>" when it finds nothing.
std::string Found(std::string section, const char* name) {
  ResourceTreeFinder finder(Bytes(section), static_cast<uint32_t>(section.size()), kSectionAddress);
  if (!finder.Find(name)) return "<none>";
  return std::string(reinterpret_cast<const char*>(finder.FoundData()), finder.FoundSize());
}

// Types as a linked program has them: icons 1 and 2, a named icon group, the version block 1,
// and a type of its own with a string name.
std::vector<TreeEntry> ProgramTree() {
  return {Named("PNG", {Named("LOGO", {Leaf(1033, "png")})}),
          Directory(3, {Directory(1, {Leaf(1033, "first icon")}), Directory(2, {Leaf(1033, "second icon")})}),
          Directory(14, {Named("APP", {Leaf(1033, "group")})}),
          Directory(16, {Directory(1, {Leaf(1033, "version")})})};
}

TEST(ResourceTreeFinderTest, NamesAtEachLevelLeadThroughFirstEntriesToTheData) {
  std::string section = SectionBuilder().Build(ProgramTree());
  const struct {
    const char* name;
    const char* data;
  } kCases[] = {
      {"VERSION", "version"},   {"ICON", "first icon"}, {"GROUP_ICON", "group"}, {"PNG", "png"},
      {"LOGO", "png"},          {"APP", "group"},       {"2", "second icon"},
      {"1", "first icon"},      // by its id the version block is found only after the icons'
      {"409", "<none>"},        // data entries match by a string name only
      {"3", "<none>"},          // a type is known by its standard name at the top level
      {"CURSOR", "<none>"},
  };
  for (const auto& c : kCases) EXPECT_EQ(Found(section, c.name), c.data) << c.name;
  EXPECT_EQ(ResourceTreeFinder::IdName(13, 1), "???_13");
  EXPECT_EQ(ResourceTreeFinder::IdName(23, 1), "17");
  EXPECT_EQ(ResourceTreeFinder::IdName(16, 2), "10");
}

// Trees whose offsets leave the section, or lead back into a directory, find nothing.
TEST(ResourceTreeFinderTest, TreesLeadingOutsideOrBackFindNothing) {
  const std::string good = SectionBuilder().Build({Directory(16, {Directory(1, {Leaf(1033, "version")})})});
  auto spoiled = [&](uint32_t at, uint32_t value) { return ByteWriter(good).PutLittle32(at, value).Data(); };
  const uint32_t firstTarget = 16 + 4;   // the root's one entry points at the type's directory
  const uint32_t dataEntry = good.size() - 8 - 16;  // "version" padded to 8, after its entry
  const struct {
    const char* what;
    std::string section;
  } kCases[] = {
      {"a subdirectory past the end", spoiled(firstTarget, kSubdirectory | 0x7FFFFF00)},
      {"the type leading back to the root", spoiled(firstTarget, kSubdirectory)},
      {"a string name past the end", spoiled(16, kSubdirectory | 0x7FFFFF00)},
      {"a directory without entries", spoiled(36, 0)},
      {"data past the section", spoiled(dataEntry + 4, 0x1000)},
      {"data before the section", spoiled(dataEntry, kSectionAddress - 4)},
      {"data at an address that wraps", spoiled(dataEntry, 0xFFFFFFF0)},
      {"the section cut short", good.substr(0, good.size() - 12)},
  };
  ASSERT_EQ(Found(good, "VERSION"), "version");
  for (const auto& c : kCases) EXPECT_EQ(Found(c.section, "VERSION"), "<none>") << c.what;
}

TEST(VersionPatcherTest, FileVersionsAreUpToFourNumbersOfOneByte) {
  const struct {
    const char* text;
    bool valid;
    uint8_t numbers[4];
  } kCases[] = {
      {"4.7.2", true, {4, 7, 2, 0}},  {"1.2.3.4", true, {1, 2, 3, 4}}, {"255.0.9", true, {255, 0, 9, 0}},
      {"7", true, {7, 0, 0, 0}},      {"256", false, {}},              {"1.2.3.4.5", false, {}},
      {"1..2", false, {}},            {"1.", false, {}},               {".1", false, {}},
      {"", false, {}},                {"1.2 beta", false, {}},         {"-1", false, {}},
  };
  for (const auto& c : kCases) {
    uint8_t numbers[4];
    ASSERT_EQ(ParseFileVersion(c.text, numbers), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(memcmp(numbers, c.numbers, 4), 0) << c.text;
    }
  }
}

std::string Utf16(const std::string& text) {
  std::string wide;
  for (char c : text) wide += std::string{c, '\0'};
  return wide;
}

std::string Padded(const std::string& text) { return text + std::string(kVersionFieldLength - text.size(), ' '); }

const std::vector<std::string> kPlaceholders = {"MyOwnCompany", "DESCKavrel",   "F4.7.2", "P4.7.2",
                                                "LLegalNotice", "KKavrel.exe", "F4.7.2"};

// A version block as the runtime's: its length, the key, the fixed information with file version
// 1.0.0.0 (high bytes 0x77 here, which the patch keeps), then the texts in UTF-16. Bytes after the
// block's length belong to the resource but not to the block.
std::string VersionBlock(const std::vector<std::string>& texts, const std::string& after = "") {
  ByteWriter block(std::string(92, '\0'));
  block.PutBytes(6, Utf16(std::string("VS_VERSION_INFO") + '\0'));
  block.PutLittle32(40, 0xFEEF04BD).PutLittle32(48, 0x77017700).PutLittle32(52, 0x77007700);
  for (const std::string& text : texts) block.Append(Utf16(text));
  block.PutLittle16(0, static_cast<uint32_t>(block.Size()));
  return block.Data() + after;
}

std::string VersionSection(const std::string& block) {
  return SectionBuilder().Build({Directory(16, {Directory(1, {Leaf(1033, block)})})});
}

PatchResult PatchVersion(std::string& section, const VersionTexts& texts) {
  VersionPatcher patcher(Bytes(section), static_cast<uint32_t>(section.size()), kSectionAddress);
  return patcher.Patch(texts);
}

const VersionTexts kTexts = {"1.2.3.4", "An application", "app.exe", "1.2", "Its maker",
                             "A text longer than the thirty characters of a field"};

TEST(VersionPatcherTest, TextsReplaceThePlaceholdersAndTheFileVersionItsLowBytes) {
  std::vector<std::string> fields;
  for (const std::string& p : kPlaceholders) fields.push_back(Padded(p));
  std::string block = VersionBlock(fields, "\xEE\xEE");
  std::string section = VersionSection(block);
  VersionPatcher patcher(Bytes(section), static_cast<uint32_t>(section.size()), kSectionAddress);
  ASSERT_EQ(patcher.Patch(kTexts), PatchResult::kPatched);
  std::string patched(reinterpret_cast<const char*>(patcher.FoundData()), patcher.FoundSize());
  EXPECT_EQ(ReadLittle32(Bytes(patched) + 48), 0x77017702u);  // 1.2
  EXPECT_EQ(ReadLittle32(Bytes(patched) + 52), 0x77037704u);  // 3.4
  std::string expected;
  for (const char* text : {"Its maker", "An application", "1.2.3.4", "1.2", "A text longer than the thirty c",
                           "app.exe", "1.2.3.4"})
    expected += Utf16(Padded(std::string(text).substr(0, kVersionFieldLength)));
  EXPECT_EQ(patched.substr(92, expected.size()), expected);
  EXPECT_EQ(patched.substr(patched.size() - 2), "\xEE\xEE");  // past the block: untouched
}

// Blocks of another shape, missing placeholders, and a last field that would run past the block
// are refused, and nothing is written.
TEST(VersionPatcherTest, OtherBlocksAreLeftUnchanged) {
  std::vector<std::string> fields;
  for (const std::string& p : kPlaceholders) fields.push_back(Padded(p));
  auto with = [&](size_t at, const std::string& bytes) {
    std::string block = VersionBlock(fields);
    return block.replace(at, bytes.size(), bytes);
  };
  std::vector<std::string> noLegal = fields;
  noLegal[4] = Padded("Legal notice");
  std::vector<std::string> shortLast = fields;
  shortLast.back() = "F4.7.2";  // the block ends right after the placeholder
  const struct {
    const char* what;
    std::string block;
    PatchResult result;
  } kCases[] = {
      {"an odd length", with(0, std::string("\x91\x01", 2)), PatchResult::kOtherShape},
      {"a length past the resource", with(0, std::string("\xFE\x7F", 2)), PatchResult::kOtherShape},
      {"a length short of the fixed information", with(0, std::string("\x5A\x00", 2)), PatchResult::kOtherShape},
      {"another key", with(6, Utf16("VS_VERSION_INFX")), PatchResult::kOtherShape},
      {"no fixed information", with(40, std::string(4, '\0')), PatchResult::kOtherShape},
      {"a missing placeholder", VersionBlock(noLegal), PatchResult::kNoPlaceholder},
      {"a field past the block", VersionBlock(shortLast, std::string(60, '\0')), PatchResult::kNoPlaceholder},
      {"a block of 91 bytes", VersionBlock({}).substr(0, 91), PatchResult::kOtherShape},
  };
  for (const auto& c : kCases) {
    std::string section = VersionSection(c.block);
    const std::string before = section;
    EXPECT_EQ(PatchVersion(section, kTexts), c.result) << c.what;
    EXPECT_EQ(section, before) << c.what;
  }
  std::string section = VersionSection(VersionBlock(fields));
  VersionTexts badVersion = kTexts;
  badVersion.fileVersion = "1.2.300";
  EXPECT_EQ(PatchVersion(section, badVersion), PatchResult::kBadFileVersion);
  std::string empty = SectionBuilder().Build({Directory(3, {Directory(1, {Leaf(1033, "icon")})})});
  EXPECT_EQ(PatchVersion(empty, kTexts), PatchResult::kNotFound);
}

// A 32 x 32 four-bit icon image: its header (with the given bit count and size), a colour table,
// pixels and mask of recognisable bytes.
std::string IconImage(uint16_t bitCount = 4, uint32_t size = 744) {
  ByteWriter image(std::string(size, '\x5A'));
  image.PutBytes(0, std::string(40, '\0')).PutLittle32(0, 40).PutLittle32(4, 32).PutLittle32(8, 64);
  image.PutU8(12, 1).PutU8(14, bitCount);
  return image.Data();
}

std::string IconSection(const std::string& image) {
  return SectionBuilder().Build({Directory(3, {Directory(1, {Leaf(1033, image)}), Directory(2, {Leaf(1033, "x")})}),
                                 Directory(16, {Directory(1, {Leaf(1033, "version")})})});
}

// Mac pixels (x + 3y) mod 16, row y top down; the mask is set left of the diagonal.
std::string MacColourIcon() {
  std::string icon(kColourIconSize, '\0');
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x += 2)
      icon[y * 16 + x / 2] = static_cast<char>(((x + 3 * y) % 16) << 4 | ((x + 1 + 3 * y) % 16));
  return icon;
}

bool MacMaskSet(int x, int y) { return x <= y; }

std::string MacIconList() {
  std::string list(kIconListSize, '\0');
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++)
      if (MacMaskSet(x, y)) list[128 + y * 4 + x / 8] |= static_cast<char>(0x80 >> (x % 8));
  return list;
}

TEST(IconPatcherTest, TheMacIconBecomesTheImageBottomRowFirst) {
  std::string section = IconSection(IconImage());
  IconPatcher patcher(Bytes(section), static_cast<uint32_t>(section.size()), kSectionAddress);
  ASSERT_EQ(patcher.Patch(MacColourIcon(), MacIconList()), PatchResult::kPatched);
  const uint8_t* image = patcher.FoundData();
  EXPECT_EQ(ReadLittle32(image), 40u);  // the header stays
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image) + 40, 8), std::string("\xFF\xFF\xFF\0\x05\xF3\xFC\0", 8));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image) + 100, 4), std::string("\0\0\0\0", 4));  // black
  const uint8_t* pixels = image + 104;
  const uint8_t* andMask = pixels + 512;
  for (int row = 0; row < 32; row++) {
    int y = 31 - row;
    for (int x = 0; x < 32; x++) {
      int pixel = x % 2 ? pixels[row * 16 + x / 2] & 0x0F : pixels[row * 16 + x / 2] >> 4;
      bool transparent = (andMask[row * 4 + x / 8] >> (7 - x % 8)) & 1;
      ASSERT_EQ(transparent, !MacMaskSet(x, y)) << x << "," << y;
      ASSERT_EQ(pixel, transparent ? 15 : (x + 3 * y) % 16) << x << "," << y;
    }
  }
}

TEST(IconPatcherTest, OtherIconsAreLeftUnchanged) {
  const struct {
    const char* what;
    std::string image;
    std::string colourIcon, iconList;
  } kCases[] = {
      {"an eight-bit image", IconImage(8, 744), MacColourIcon(), MacIconList()},
      {"a longer image", IconImage(4, 745), MacColourIcon(), MacIconList()},
      {"a shorter image", IconImage(4, 743), MacColourIcon(), MacIconList()},
      {"a Mac icon of 511 bytes", IconImage(), MacColourIcon().substr(1), MacIconList()},
      {"a Mac icon list of 128 bytes", IconImage(), MacColourIcon(), MacIconList().substr(128)},
  };
  for (const auto& c : kCases) {
    std::string section = IconSection(c.image);
    const std::string before = section;
    IconPatcher patcher(Bytes(section), static_cast<uint32_t>(section.size()), kSectionAddress);
    EXPECT_EQ(patcher.Patch(c.colourIcon, c.iconList), PatchResult::kOtherShape) << c.what;
    EXPECT_EQ(section, before) << c.what;
  }
}

}  // namespace
