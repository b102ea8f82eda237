// The sound primitives on files sox made (tests/services/sound_fixtures.sh runs this program in
// their folder): sound-file-header against soxi's reading, or refused where the key table or the
// sample size has no place for the file; the conversions against sox's own conversions.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "kernel/kstring.h"
#include "kernel/list.h"
#include "kernel/number.h"
#include "kernel/pointer_arguments.h"
#include "kernel/pointer_type.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "services/sound_formats.h"
#include "tests/support/kernel_fixture.h"
#include "tests/support/resource_support.h"
#include "tests/support/scratch_folder.h"

namespace {

// soxi's reading of each file: "channels samples bits rate", or "unread".
std::map<std::string, std::string> SoxiReadings() {
  std::map<std::string, std::string> readings;
  std::ifstream list("soxi.list");
  std::string line;
  while (std::getline(list, line)) {
    size_t space = line.find(' ');
    readings[line.substr(0, space)] = line.substr(space + 1);
  }
  return readings;
}

std::string AsString(const SoundBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string Numbers(Value list) {
  if (list == NIL) return "nil";
  std::ostringstream text;
  for (; IsPair(list); list = Cdr(list)) text << (text.tellp() ? " " : "") << ValueToLong(Car(list));
  return text.str();
}

class SoundFixtures : public KernelTest {
 protected:
  Value Call(const std::string& form) { return EvalText(form.c_str()); }
  std::string Header(const std::string& file) { return Numbers(Call("(sound-file-header \"" + file + "\")")); }
};

TEST_F(SoundFixtures, HeadersAsSoxiReadsThemOrRefused) {
  std::map<std::string, std::string> soxi = SoxiReadings();
  ASSERT_FALSE(soxi.empty()) << "no soxi.list: run through sound_fixtures.sh";
  struct Case {
    const char* file;
    const char* expected;  // "soxi", or the answer
  } cases[] = {
      {"s16.aiff", "soxi"},
      {"m8.aiff", "soxi"},
      {"s8.wav", "soxi"},
      {"s16.wav", "soxi"},
      {"mac.wav", "soxi"},             // its byte rate is not rate × block align
      {"named.aiff", "soxi"},          // a padded odd-sized chunk before 'COMM'
      {"mac.aiff", "1 445 16 22255"},  // soxi says 22254.5: the key table rounds it
      {"exact22255.aiff", "nil"},      // key 0x400DADDE
      {"r32000.aiff", "nil"},
      {"b24.aiff", "nil"},
  };
  for (const Case& c : cases) {
    TopLevelScope top;
    std::string expected = c.expected == std::string("soxi") ? soxi[c.file] : c.expected;
    EXPECT_EQ(Header(c.file), expected) << c.file;
  }
  EXPECT_EQ(SoxiReadings()["named.aiff"], SoxiReadings()["s16.aiff"]);
}

TEST_F(SoundFixtures, AiffToWaveGivesSoxsSamples) {
  TopLevelScope top;
  EXPECT_EQ(Call("(convert-aiff-to-wave \"s16.aiff\" \"ours.wav\")"), T);
  const std::string ours = ReadWholeFile("ours.wav"), sox = ReadWholeFile("s16.wav");
  std::optional<WaveImage> ourImage = ValidateWave(reinterpret_cast<const uint8_t*>(ours.data()), ours.size());
  std::optional<WaveImage> soxImage = ValidateWave(reinterpret_cast<const uint8_t*>(sox.data()), sox.size());
  ASSERT_TRUE(ourImage && soxImage);
  EXPECT_EQ(ourImage->dataOffset, kWaveHeaderSize);
  EXPECT_EQ(ours.size(), kWaveHeaderSize + ourImage->dataSize);
  EXPECT_EQ(ourImage->format.channels, 2);
  EXPECT_EQ(ourImage->format.samplesPerSecond, 44100u);
  EXPECT_EQ(ourImage->format.blockAlign, 4);
  EXPECT_EQ(ourImage->format.averageBytesPerSecond, 176400u);
  EXPECT_TRUE(ours.substr(ourImage->dataOffset, ourImage->dataSize) == sox.substr(soxImage->dataOffset, soxImage->dataSize));
  // The named copy converts to the same file; the refused ones write nothing.
  EXPECT_EQ(Call("(convert-aiff-to-wave \"named.aiff\" \"named.wav\")"), T);
  EXPECT_TRUE(ReadWholeFile("named.wav") == ours);
  EXPECT_EQ(Call("(convert-aiff-to-wave \"b24.aiff\" \"b24.wav\")"), NIL);
  EXPECT_FALSE(PathExists("b24.wav"));
}

TEST_F(SoundFixtures, AiffToResourceKeepsTheRateAndFlipsEightBitSamples) {
  TopLevelScope top;
  // 8-bit mono: the standard header, then each sample less 128, as sox writes unsigned bytes.
  std::string snd = HandleBytes(GetRawHandle(Call("(convert-aiff-to-resource \"m8.aiff\")")));
  ASSERT_GE(snd.size(), kSndStandardHeader);
  EXPECT_EQ(static_cast<uint8_t>(snd[40]), 0);  // standard header
  EXPECT_TRUE(snd.substr(kSndStandardHeader) == ReadWholeFile("m8.u8"));
  Value back = Call("(resource-header (convert-aiff-to-resource \"m8.aiff\"))");
  EXPECT_EQ(Numbers(back), "1 220 8 11025");

  // 22254.5454 Hz: the Mac's 16.16 rate.
  std::string mac = HandleBytes(GetRawHandle(Call("(convert-aiff-to-resource \"mac.aiff\")")));
  ASSERT_GE(mac.size(), kSndExtendedHeader);
  EXPECT_EQ(mac.substr(28, 4), std::string("\x56\xEE\x8B\xA3", 4));
  EXPECT_EQ(Numbers(Call("(resource-header (convert-aiff-to-resource \"mac.aiff\"))")), "1 445 16 22254");
  EXPECT_EQ(Call("(convert-aiff-to-resource \"r32000.aiff\")"), NIL);
}

TEST_F(SoundFixtures, SoxWaveToResourceAndBack) {
  TopLevelScope top;
  const std::string wave = ReadWholeFile("s8.wav");
  Handle h = HandleWith(wave);
  SetSymbolValue(InternSymbol("sox-wave"), NewHandleValue(h));
  Value again = Call("(convert-resource-to-wave (convert-wave-to-resource sox-wave))");
  std::string back = HandleBytes(GetRawHandle(again));
  std::optional<WaveImage> image = ValidateWave(reinterpret_cast<const uint8_t*>(wave.data()), wave.size());
  ASSERT_TRUE(image);
  EXPECT_TRUE(back == AsString(WaveHeader(2, 11025, 8, image->dataSize)) + wave.substr(image->dataOffset, image->dataSize));
}

// The Mac's 22 kHz rate in a WAVE of sox's, whose byte rate is 44509 where rate × block align is
// 44508: it converts, and back to the same samples.
TEST_F(SoundFixtures, SoxWaveOfAByteRateOfItsOwnConverts) {
  TopLevelScope top;
  const std::string wave = ReadWholeFile("mac.wav");
  ASSERT_GE(wave.size(), kWaveHeaderSize);
  ASSERT_EQ(wave.substr(28, 4), std::string("\xDD\xAD\x00\x00", 4));
  SetSymbolValue(InternSymbol("sox-wave"), NewHandleValue(HandleWith(wave)));
  EXPECT_EQ(Numbers(Call("(resource-header (convert-wave-to-resource sox-wave))")), "1 445 16 22254");
  std::string back = HandleBytes(GetRawHandle(Call("(convert-resource-to-wave (convert-wave-to-resource sox-wave))")));
  std::optional<WaveImage> image = ValidateWave(reinterpret_cast<const uint8_t*>(wave.data()), wave.size());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->format.averageBytesPerSecond, 44508u);
  EXPECT_TRUE(back == AsString(WaveHeader(1, 22254, 16, image->dataSize)) + wave.substr(image->dataOffset, image->dataSize));
}

}  // namespace
