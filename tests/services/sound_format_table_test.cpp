// WAVE headers of every channel count, rate and inconsistent layout through play-sound,
// play-sound-background, convert-wave-to-resource and resource-header on the session's null sound
// device: each plays, or is refused with -1 and nil, and the device and the process go on. Run with
// every handle ending at a no-access page (KAVREL_HEAP_GUARD).
#include <gtest/gtest.h>

#include <string>

#include "kernel/heap.h"
#include "kernel/kstring.h"
#include "kernel/pointer_arguments.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "services/sound_device.h"
#include "tests/support/bytes.h"
#include "tests/support/kernel_fixture.h"
#include "tests/support/resource_support.h"

namespace {

typedef std::string Bytes;

struct Format {
  uint32_t channels, rate, bits;
  int64_t blockAlign = -1, byteRate = -1;  // -1: what follows from channels, bits and rate
};

// A WAVE image of the format's header and four frames of silence.
Bytes Wave(const Format& f) {
  const uint32_t frameBytes = f.channels * ((f.bits + 7) / 8);
  const uint32_t blockAlign = f.blockAlign < 0 ? frameBytes : static_cast<uint32_t>(f.blockAlign);
  const uint32_t byteRate = f.byteRate < 0 ? f.rate * blockAlign : static_cast<uint32_t>(f.byteRate);
  const Bytes data(4 * frameBytes, f.bits == 8 ? '\x80' : '\0');
  const Bytes fmt = Little16(1) + Little16(f.channels) + Little32(f.rate) + Little32(byteRate) + Little16(blockAlign) +
                    Little16(f.bits);
  const Bytes chunks = "fmt " + Little32(16) + fmt + "data" + Little32(static_cast<uint32_t>(data.size())) + data;
  return "RIFF" + Little32(static_cast<uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

// An extended 'snd ' resource of the format and four frames of silence.
Bytes ExtendedSnd(const Format& f) {
  const uint32_t fixedRate = f.rate > 0xFFFF ? 0xFFFF0000 : f.rate << 16;
  return Big16(1) + Big16(1) + Big16(5) + Big32(0xC0) + Big16(1) + Big16(0x8051) + Big16(0) + Big32(20) + Big32(0) +
         Big32(f.channels) + Big32(fixedRate) + Big32(0) + Big32(0) + Bytes{'\xFF', 60} + Big32(4) + Big32(0) +
         Bytes(18, '\0') + Big16(f.bits) + Bytes(14, '\0') + Bytes(4 * f.channels * (f.bits / 8), '\0');
}

class SoundFormatTable : public KernelTest {
 protected:
  Value Eval(const std::string& form) { return EvalText(form.c_str()); }
  void Sound(const Bytes& bytes) { SetSymbolValue(InternSymbol("sound"), NewHandleValue(HandleWith(bytes))); }
  std::string Text(const std::string& form) { return ValueToText(Eval(form)); }
};

TEST_F(SoundFormatTable, EachFormatPlaysOrIsRefusedAndTheDeviceGoesOn) {
  struct Case {
    const char* what;
    Format format;
    bool plays;
  } cases[] = {
      {"mono 8-bit", {1, 11025, 8}, true},
      {"stereo 16-bit", {2, 22050, 16}, true},
      {"8 channels", {8, 44100, 16}, true},
      {"100 channels", {100, 11025, 8}, false},
      {"200 channels", {200, 11025, 8}, false},
      {"65,535 channels", {65535, 11025, 8}, false},
      {"a block align one short", {2, 11025, 16, 3}, false},
      {"a block align of 0", {1, 11025, 8, 0}, false},
      {"a block align of a frame and more", {1, 11025, 8, 2, 22050}, false},
      // The byte rate is not read: the device is given rate × block align.
      {"a byte rate one short", {2, 22050, 16, -1, 88199}, true},
      {"a byte rate of 0", {1, 11025, 8, -1, 0}, true},
      {"1 Hz", {1, 1, 8}, false},
      {"4 GHz", {1, 4000000000u, 8}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Format& f = c.format;
    Sound(Wave(f));
    const std::string info = "(" + std::to_string(f.channels) + " 4 " + std::to_string(f.bits) + " " +
                             std::to_string(f.rate) + ")";
    EXPECT_EQ(Text("(play-sound sound)"), c.plays ? "0" : "-1");
    EXPECT_EQ(Text("(play-sound-background sound)"), c.plays ? "0" : "-1");
    Eval("(stop-sounds)");
    Eval("(define converted (convert-wave-to-resource sound))");
    EXPECT_EQ(Text("(and converted (resource-header converted))"), c.plays ? info : "()");
    if (f.blockAlign < 0 && f.byteRate < 0 && f.rate <= 0xFFFF) {
      Sound(ExtendedSnd(f));
      EXPECT_EQ(Text("(resource-header sound)"), c.plays ? info : "()");
    }
  }
  // The device still takes a sound after all of them.
  Sound(Wave({1, 11025, 8}));
  EXPECT_EQ(Text("(play-sound sound)"), "0");
}

}  // namespace
