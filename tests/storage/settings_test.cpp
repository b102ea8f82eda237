// The settings block and the memory budget taken from their stored big-endian forms.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "storage/settings.h"

namespace {

// Every byte not set here stays zero, which also ends the title; numbers of several bytes are
// stored high byte first.
std::vector<uint8_t> DefaultPref() {
  std::vector<uint8_t> bytes(kPrefSize, 0);
  const uint8_t symbols[] = {0x00, 0x00, 0x1F, 0xF6};  // 8182 symbol entries
  memcpy(bytes.data(), symbols, 4);
  // 0x03 * 256 + 0x20 = 800.
  bytes[44] = 0x03;  // width 800
  bytes[45] = 0x20;
  bytes[48] = kSpanish;
  bytes[49] = kFrameMenuBar | kFrameQuickTime;
  // Ten bytes: the nine letters and their ending zero.
  memcpy(bytes.data() + 51, "Portraits", 10);
  return bytes;
}

TEST(Settings, PrefResourceIsTakenFromBigEndian) {
  ResetSettings();
  std::vector<uint8_t> pref = DefaultPref();
  ASSERT_TRUE(ApplyPrefResource(pref.data(), pref.size()));
  EXPECT_EQ(PrefSettings.symbolEntries, 8182);
  EXPECT_EQ(PrefSettings.frameWidth, 800);
  EXPECT_EQ(PrefSettings.language, kSpanish);
  EXPECT_EQ(PrefSettings.frameFlags, kFrameMenuBar | kFrameQuickTime);
  EXPECT_STREQ(PrefSettings.title, "Portraits");
  ResetSettings();
}

TEST(Settings, SizeResourceGivesTheBudget) {
  ResetSettings();
  // Bytes 2 to 5 hold 0x0186A000, which is 25600000.
  const uint8_t size[] = {0x58, 0xC0, 0x01, 0x86, 0xA0, 0x00, 0x01, 0x86, 0xA0, 0x00};
  ASSERT_TRUE(ApplySizeResource(size, sizeof size));
  EXPECT_EQ(MemoryBudget, 25600000);
  ResetSettings();
}

TEST(Settings, ShortOrUnterminatedResourcesChangeNothing) {
  ResetSettings();
  std::vector<uint8_t> pref = DefaultPref();
  EXPECT_FALSE(ApplyPrefResource(pref.data(), pref.size() - 1));
  // The title field is bytes 51 to 91; filled throughout, it makes a block of the right size fail
  // too.
  memset(pref.data() + 51, 'x', 41);  // a title without its ending zero
  EXPECT_FALSE(ApplyPrefResource(pref.data(), pref.size()));
  const uint8_t size[] = {0, 0, 1, 2, 3};
  EXPECT_FALSE(ApplySizeResource(size, sizeof size));
  // These are the values ResetSettings gives; the refused block held 8182, so a partly applied one
  // would show here.
  EXPECT_EQ(PrefSettings.symbolEntries, 22000);
  EXPECT_EQ(MemoryBudget, 30000000);
}

}  // namespace
