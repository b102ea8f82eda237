// The sound layouts over bytes built here: the WAVE checks of playback, the WAVE, AIFF and 'snd '
// header readers, the rate keys, and conversions whose headers and samples are compared byte for
// byte with images written out by hand.
#include <gtest/gtest.h>

#include <string>

#include "services/sound_formats.h"
#include "tests/support/bytes.h"

namespace {

typedef std::string Bytes;


// The pointer borrows the string's own buffer, so the string must outlive every read through it;
// the tests keep each image in a named variable or a loop reference for that reason.
const uint8_t* Data(const Bytes& b) { return reinterpret_cast<const uint8_t*>(b.data()); }
uint32_t Size(const Bytes& b) { return static_cast<uint32_t>(b.size()); }
Bytes AsBytes(const SoundBytes& b) { return Bytes(b.begin(), b.end()); }

// The size field counts the body without its pad byte: "abc" gives a size of 3 and 12 bytes in
// all. With pad false the same chunk is 11 bytes, which leaves an odd chunk with nothing after it.
Bytes Chunk(const char* id, const Bytes& body, bool pad = true) {
  return Bytes(id, 4) + Little32(Size(body)) + body + (pad && body.size() % 2 ? Bytes(1, '\0') : "");
}
// Builds the 16-byte format body. Bits are rounded up to whole bytes for the block align, so
// 24-bit mono gives 3, and 0 bits gives a block align and byte rate of 0.
Bytes Fmt(uint32_t channels, uint32_t rate, uint32_t bits, uint32_t tag = 1) {
  uint32_t align = channels * ((bits + 7) / 8);
  return Little16(tag) + Little16(channels) + Little32(rate) + Little32(rate * align) + Little16(align) + Little16(bits);
}
// The RIFF size covers "WAVE" and the chunks but not the first 8 bytes. Wave(1, 11025, 8, "abcd")
// has 24 + 12 bytes of chunks, so the field says 40 and the image is 48 bytes long.
Bytes Riff(const Bytes& chunks) { return "RIFF" + Little32(Size(chunks) + 4) + "WAVE" + chunks; }
Bytes Wave(uint32_t channels, uint32_t rate, uint32_t bits, const Bytes& samples) {
  return Riff(Chunk("fmt ", Fmt(channels, rate, bits)) + Chunk("data", samples));
}

// Same shape as Chunk, but the size is big-endian and the pad byte is not optional.
Bytes AiffChunk(const char* id, const Bytes& body) {
  return Bytes(id, 4) + Big32(Size(body)) + body + (body.size() % 2 ? Bytes(1, '\0') : "");
}
// An 18-byte body. The key is the first four bytes of the 80-bit extended sample rate, and the
// other six are zero. In 0x400EAC44 the exponent part 0x400E scales 0xAC44 by one, giving 44100
// Hz; 0x400D halves it to 22050 and 0x400C quarters it to 11025.
Bytes Comm(uint32_t channels, uint32_t frames, uint32_t bits, uint32_t key) {
  return Big16(channels) + Big32(frames) + Big16(bits) + Big32(key) + Bytes(6, '\0');
}
Bytes Aiff(const Bytes& chunks) { return "FORM" + Big32(Size(chunks) + 4) + "AIFF" + chunks; }
// The 8 zero bytes are the offset and block size fields that open an SSND body, so the samples
// start 8 bytes into it and the chunk size is 8 more than the sample bytes.
Bytes SimpleAiff(uint32_t channels, uint32_t frames, uint32_t bits, uint32_t key, const Bytes& samples) {
  return Aiff(AiffChunk("COMM", Comm(channels, frames, bits, key)) + AiffChunk("SSND", Bytes(8, '\0') + samples));
}

// The 42-byte standard 'snd ' header of mono 8-bit sound, by hand.
Bytes StandardSnd(uint32_t frames, uint32_t fixedRate, uint8_t encoding = 0) {
  // The fields up to Big32(20) take exactly 20 bytes, and that value is the offset of the sound
  // header that follows them. The rate is 16.16 fixed point, so callers pass hertz shifted left by
  // 16.
  return Big16(1) + Big16(1) + Big16(5) + Big32(0x80) + Big16(1) + Big16(0x8051) + Big16(0) + Big32(20) + Big32(0) +
         Big32(frames) + Big32(fixedRate) + Big32(0) + Big32(0) + Bytes{static_cast<char>(encoding), 60};
}
// The 84-byte extended header.
Bytes ExtendedSnd(uint32_t channels, uint32_t frames, uint32_t bits, uint32_t fixedRate, uint32_t key) {
  // Differs from the standard header in that the channel count sits where the frame count was,
  // encoding 0xFF marks the extended form, and the frame count comes after the first 42 bytes.
  return Big16(1) + Big16(1) + Big16(5) + Big32(channels == 1 ? 0x80 : 0xC0) + Big16(1) + Big16(0x8051) + Big16(0) +
         Big32(20) + Big32(0) + Big32(channels) + Big32(fixedRate) + Big32(0) + Big32(0) + Bytes{'\xFF', 60} +
         Big32(frames) + Big32(key) + Bytes(6, '\0') + Bytes(12, '\0') + Big16(bits) + Bytes(14, '\0');
}

TEST(SoundFormats, ValidateWaveTakesOnePcmFormatAndOneDataChunkWithinTheRiffSize) {
  const Bytes fmt = Chunk("fmt ", Fmt(1, 11025, 8)), data = Chunk("data", "abcd");
  // Each refused image departs from a valid one in a single respect. In the unpadded case the RIFF
  // size is 4 + 24 + 11 = 39, while the data chunk with its pad byte would need 40.
  struct Case {
    const char* what;
    Bytes image;
    bool valid;
  } cases[] = {
      {"the program's own layout", Wave(1, 11025, 8, "abcd"), true},
      {"an odd chunk and its pad byte first", Riff(Chunk("LIST", "xyz") + fmt + data), true},
      {"data before fmt", Riff(data + fmt), true},
      {"21 bytes", Wave(1, 11025, 8, "abcd").substr(0, 21), false},
      {"two fmt chunks", Riff(fmt + fmt + data), false},
      {"two data chunks", Riff(fmt + data + data), false},
      {"no data chunk", Riff(fmt + Chunk("LIST", "ab")), false},
      {"a padded chunk past the RIFF size", Riff(fmt + Chunk("data", "abc", false)), false},
      {"shorter than its RIFF size", Wave(1, 11025, 8, "abcd").substr(0, 40), false},
      {"a 14-byte fmt", Riff(Chunk("fmt ", Fmt(1, 11025, 8).substr(0, 14)) + data), false},
      {"not PCM", Riff(Chunk("fmt ", Fmt(1, 11025, 8, 3)) + data), false},
      {"no channels", Wave(0, 11025, 8, "abcd"), false},
      {"no bits", Wave(1, 11025, 0, "abcd"), false},
      {"RIFX", "RIFX" + Wave(1, 11025, 8, "abcd").substr(4), false},
  };
  for (const Case& c : cases) {
    std::optional<WaveImage> image = ValidateWave(Data(c.image), Size(c.image));
    EXPECT_EQ(image.has_value(), c.valid) << c.what;
    // A wrongly refused image has no value to read and a wrongly accepted one has no expected
    // samples, so the contents are compared only when both agree. The offset must find "abcd"
    // whichever chunk comes first.
    if (image && c.valid) {
      EXPECT_EQ(c.image.substr(image->dataOffset, image->dataSize), "abcd") << c.what;
    }
  }
}

TEST(SoundFormats, ReadWaveInfoAnswersFramesFromTheDataSizeAndRefusesEmptyFormats) {
  // The file's head only: the data chunk's samples are not there.
  const Bytes head = Wave(2, 44100, 16, Bytes(4000, 'x')).substr(0, 100);
  std::optional<SoundInfo> info = ReadWaveInfo(Data(head), Size(head));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->channels, 2u);
  // 4000 data bytes over a block of 2 channels times 2 bytes make 1000 frames, although only 56
  // sample bytes are present in the head.
  EXPECT_EQ(info->frames, 1000u);
  EXPECT_EQ(info->bits, 16u);
  EXPECT_EQ(info->rate, 44100u);
  for (const Bytes& refused : {Wave(0, 44100, 16, "ab"), Wave(1, 44100, 0, "ab"), Riff(Chunk("fmt ", Fmt(1, 8000, 8)))})
    EXPECT_FALSE(ReadWaveInfo(Data(refused), Size(refused)));
}

TEST(SoundFormats, RateKeysGoBothWays) {
  // 0xADDC halves to 22254 and 0xADDD to 22254.5, and both are answered as 22255. An answer of 0
  // means that the key is not accepted.
  EXPECT_EQ(AiffRateFromKey(0x400DADDC), 22255u);
  EXPECT_EQ(AiffRateFromKey(0x400DADDD), 22255u);
  EXPECT_EQ(AiffRateFromKey(0x400DADDE), 0u);  // 22255 Hz exactly
  EXPECT_EQ(AiffRateFromKey(0x400DFA00), 0u);  // 32000 Hz
  // The key for 22255 is the one for 22254.5, not the exact 22255 key, which the reader refuses;
  // otherwise this rate would not survive the round trip.
  EXPECT_EQ(AiffKeyFromRate(22255), 0x400DADDDu);
  for (uint32_t rate : {7418u, 11025u, 22050u, 44100u, 48000u}) EXPECT_EQ(AiffRateFromKey(AiffKeyFromRate(rate)), rate);
  EXPECT_EQ(AiffKeyFromRate(8000), 0u);
}

TEST(SoundFormats, ReadAiffInfoChecksTheCommonChunkAndTheSoundDataSize) {
  const Bytes samples = "\x01\x02\x03\x04";
  // The 24-bit and three-channel cases hold 3 bytes per frame, within the 4 given, so the size
  // check cannot be what refuses them. Three 16-bit frames need 6 bytes and fail on size alone.
  // The short COMM keeps its whole key and is refused for its length.
  struct Case {
    const char* what;
    Bytes aiff;
    bool valid;
  } cases[] = {
      {"mono 16-bit at 22254.5454 Hz", SimpleAiff(1, 2, 16, 0x400DADDD, samples), true},
      {"a padded 3-byte NAME chunk first", Aiff(AiffChunk("NAME", "abc") + SimpleAiff(1, 2, 16, 0x400DADDD, samples).substr(12)), true},
      {"22255 Hz exactly", SimpleAiff(1, 2, 16, 0x400DADDE, samples), false},
      {"32000 Hz", SimpleAiff(1, 2, 16, 0x400DFA00, samples), false},
      {"24 bits", SimpleAiff(1, 1, 24, 0x400EAC44, samples), false},
      {"three channels", SimpleAiff(3, 1, 8, 0x400EAC44, samples), false},
      {"more frames than the sound data holds", SimpleAiff(1, 3, 16, 0x400EAC44, samples), false},
      {"a short COMM", Aiff(AiffChunk("COMM", Comm(1, 2, 16, 0x400EAC44).substr(0, 12)) + AiffChunk("SSND", Bytes(8, 0) + samples)), false},
      {"no SSND", Aiff(AiffChunk("COMM", Comm(1, 2, 16, 0x400EAC44))), false},
      {"cut inside COMM", SimpleAiff(1, 2, 16, 0x400EAC44, samples).substr(0, 24), false},
  };
  for (const Case& c : cases) {
    std::optional<AiffInfo> info = ReadAiffInfo(Data(c.aiff), Size(c.aiff));
    EXPECT_EQ(info.has_value(), c.valid) << c.what;
    if (info && c.valid) {
      EXPECT_EQ(info->rate, 22255u) << c.what;
      EXPECT_EQ(c.aiff.substr(info->samplesOffset, info->dataBytes), samples) << c.what;
    }
  }
}

TEST(SoundFormats, WaveToSndAndBack) {
  // 8-bit mono: the standard header and the samples as they are.
  const Bytes wave8 = Wave(1, 11025, 8, "\x80\x01\xFF\x7F");
  std::optional<SoundBytes> snd8 = WaveToSnd(Data(wave8), Size(wave8));
  ASSERT_TRUE(snd8);
  // 8-bit samples are unsigned in both layouts, so only the header changes.
  EXPECT_EQ(AsBytes(*snd8), StandardSnd(4, 11025u << 16) + "\x80\x01\xFF\x7F");
  std::optional<SoundBytes> back8 = SndToWave(snd8->data(), static_cast<uint32_t>(snd8->size()));
  ASSERT_TRUE(back8);
  EXPECT_EQ(AsBytes(*back8), wave8);

  // 16-bit mono: the extended header and every sample byte-swapped.
  const Bytes wave16 = Wave(1, 22050, 16, "\x01\x02\x03\x04");
  std::optional<SoundBytes> snd16 = WaveToSnd(Data(wave16), Size(wave16));
  ASSERT_TRUE(snd16);
  // The rate is stored twice, as 16.16 fixed point and as the AIFF key for 22050 Hz.
  EXPECT_EQ(AsBytes(*snd16), ExtendedSnd(1, 2, 16, 22050u << 16, 0x400DAC44) + "\x02\x01\x04\x03");
  std::optional<SoundBytes> back16 = SndToWave(snd16->data(), static_cast<uint32_t>(snd16->size()));
  ASSERT_TRUE(back16);
  EXPECT_EQ(AsBytes(*back16), wave16);

  // Refused: no channels, no bits, 24 bits, and a rate beyond the 16.16 field.
  for (const Bytes& refused : {Wave(0, 11025, 8, "ab"), Wave(1, 11025, 0, "ab"), Wave(1, 11025, 24, "abc"),
                               Wave(1, 70000, 16, "ab")})
    EXPECT_FALSE(WaveToSnd(Data(refused), Size(refused)));
}

TEST(SoundFormats, SndHeadersAreCheckedAgainstTheirLayoutAndTheirLength) {
  // 44100 shifted left by 16 is 2890137600, past the largest signed 32-bit value, so this rate is
  // read correctly only as an unsigned field.
  const Bytes at44100 = StandardSnd(3, 44100u << 16) + "abc";
  std::optional<SndInfo> info = ReadSndInfo(Data(at44100), Size(at44100));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->rate, 44100u);
  EXPECT_EQ(info->channels, 1u);
  EXPECT_EQ(info->bits, 8u);
  EXPECT_EQ(info->frames, 3u);

  Bytes secondCommand = at44100;
  // Byte 11 is the low byte of the command count, which the header builders set to 1.
  secondCommand[11] = 2;
  // The length cases are one byte or one frame short: 4 mono frames over 3 samples, and 2 stereo
  // 16-bit frames, which need 8 bytes, over 7.
  for (const Bytes& refused : {StandardSnd(3, 44100u << 16, 0xFE) + "abc", StandardSnd(4, 44100u << 16) + "abc",
                               ExtendedSnd(2, 2, 16, 22050u << 16, 0) + Bytes(7, 'x'),
                               ExtendedSnd(0, 2, 16, 22050u << 16, 0) + Bytes(8, 'x'),
                               ExtendedSnd(1, 2, 12, 22050u << 16, 0) + Bytes(8, 'x'), secondCommand,
                               at44100.substr(0, 41)}) {
    EXPECT_FALSE(ReadSndInfo(Data(refused), Size(refused)));
    EXPECT_FALSE(SndToWave(Data(refused), Size(refused)));
  }
}

TEST(SoundFormats, AiffConversions) {
  // 8-bit mono at 11025 Hz: the standard header, every sample less 128.
  const Bytes mono8 = SimpleAiff(1, 3, 8, 0x400CAC44, Bytes("\x00\x7F\x80", 3));
  std::optional<SoundBytes> snd = AiffToSnd(Data(mono8), Size(mono8));
  ASSERT_TRUE(snd);
  // AIFF holds 8-bit samples as signed and 'snd ' holds them as unsigned, so 0x00 becomes the
  // midpoint 0x80, 0x7F the top 0xFF and 0x80 the bottom 0x00.
  EXPECT_EQ(AsBytes(*snd), StandardSnd(3, 11025u << 16) + Bytes("\x80\xFF\x00", 3));
  // To WAVE: the same samples, and the pad byte after an odd count, counted by the RIFF size.
  std::optional<SoundBytes> wave = AiffToWave(Data(mono8), Size(mono8));
  ASSERT_TRUE(wave);
  EXPECT_EQ(AsBytes(*wave), Wave(1, 11025, 8, Bytes("\x80\xFF\x00", 3)));
  // 44 header bytes, 3 samples and 1 pad byte.
  EXPECT_EQ(wave->size(), 48u);

  // 16-bit stereo at 22254.5454 Hz: the Mac's 16.16 rate in the 'snd ', 22255 in the WAVE.
  const Bytes stereo16 = SimpleAiff(2, 1, 16, 0x400DADDD, "\x01\x02\x03\x04");
  std::optional<SoundBytes> snd16 = AiffToSnd(Data(stereo16), Size(stereo16));
  ASSERT_TRUE(snd16);
  // 0x56EE is 22254 and 0x8BA3 / 65536 is about 0.5454, so the fraction is kept here. Both layouts
  // are big-endian, so the 16-bit samples pass through unswapped.
  EXPECT_EQ(AsBytes(*snd16), ExtendedSnd(2, 1, 16, 0x56EE8BA3, 0x400DADDD) + "\x01\x02\x03\x04");
  std::optional<SoundBytes> wave16 = AiffToWave(Data(stereo16), Size(stereo16));
  ASSERT_TRUE(wave16);
  // WAVE is little-endian, so the two bytes of each sample change places while the left and right
  // order stays.
  EXPECT_EQ(AsBytes(*wave16), Wave(2, 22255, 16, "\x02\x01\x04\x03"));

  // The samples the header promises must be in the file, not only within the chunk's size.
  const Bytes cut = stereo16.substr(0, stereo16.size() - 1);
  EXPECT_FALSE(AiffToWave(Data(cut), Size(cut)));
  EXPECT_FALSE(AiffToSnd(Data(cut), Size(cut)));
}

}  // namespace
