// Seeded mutants of WAVE, AIFF and 'snd ' images, each given to every header reader and converter
// as the bytes of a handle (with KAVREL_HEAP_GUARD every handle ends at a page that faults when
// read past) and, every tenth, to the primitives as a file and as a handle value. Each answer is
// nothing or a result consistent with its header. KAVREL_MUTANTS sets the count
// (bench/sound_fuzz.sh).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "kernel/heap_blocks.h"
#include "kernel/kstring.h"
#include "kernel/pointer_arguments.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "services/sound_formats.h"
#include "tests/support/kernel_fixture.h"
#include "tests/support/mutation.h"
#include "tests/support/resource_support.h"
#include "tests/support/scratch_folder.h"

namespace {

constexpr int kDefaultMutants = 10000;  // bench/sound_fuzz.sh runs 100,000
constexpr uint32_t kSeed = 41;

typedef std::string Bytes;

Bytes AsBytes(const SoundBytes& b) { return Bytes(b.begin(), b.end()); }

Bytes Samples(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes samples(count, '\0');
  for (char& c : samples) c = static_cast<char>(random());
  return samples;
}

Bytes Wave(uint32_t channels, uint32_t rate, uint32_t bits, const Bytes& samples) {
  return AsBytes(WaveHeader(channels, rate, bits, static_cast<uint32_t>(samples.size()))) + samples +
         (samples.size() % 2 ? Bytes(1, '\0') : "");
}

// An AIFF with a padded 'NAME' chunk before 'COMM'.
Bytes Aiff(uint32_t channels, uint32_t bits, uint32_t key, const Bytes& samples) {
  const uint32_t frames = static_cast<uint32_t>(samples.size() / (channels * (bits / 8)));
  const Bytes chunks = "NAME" + Big32(3) + Bytes("abc", 4) + "COMM" + Big32(18) + Big16(channels) + Big32(frames) +
                       Big16(bits) + Big32(key) + Bytes(6, '\0') + "SSND" + Big32(8 + samples.size()) +
                       Bytes(8, '\0') + samples;
  return "FORM" + Big32(4 + chunks.size()) + "AIFF" + chunks;
}

std::vector<Bytes> Originals() {
  const Bytes wave8 = Wave(1, 11025, 8, Samples(61, 1)), wave16 = Wave(2, 22050, 16, Samples(96, 2));
  return {wave8, wave16, Aiff(2, 16, 0x400EAC44, Samples(64, 3)), Aiff(1, 8, 0x400DADDD, Samples(33, 4)),
          AsBytes(*WaveToSnd(reinterpret_cast<const uint8_t*>(wave8.data()), wave8.size())),
          AsBytes(*WaveToSnd(reinterpret_cast<const uint8_t*>(wave16.data()), wave16.size()))};
}

// One to four changes, most of them among the headers' first 100 bytes: words and long words of
// either byte order at the edges of the fields, four-character codes moved or repeated.
MutationPlan SoundPlan() {
  MutationPlan plan;
  plan.edits = {Edit::kSet, Edit::kFlip, Edit::kValue, Edit::kValue, Edit::kValue, Edit::kResize, Edit::kResize};
  plan.focus = {{0, 100}};
  plan.shortest = 1;  // an empty handle cannot be locked
  plan.values.clear();
  for (uint32_t w : {0u, 1u, 2u, 3u, 8u, 16u, 24u, 0xFFu, 0x7FFFu, 0x8000u, 0xFFFFu}) {
    plan.values.push_back(Big16(w));
    plan.values.push_back(Little16(w));
  }
  for (uint32_t l : {0u, 4u, 18u, 20u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFEu}) {
    plan.values.push_back(Big32(l));
    plan.values.push_back(Little32(l));
  }
  for (const char* code : {"RIFF", "WAVE", "fmt ", "data", "FORM", "AIFF", "COMM", "SSND"}) plan.values.push_back(code);
  // A field of the WAVE format (channels, rate, byte rate, block align, bits) set to an edge of what
  // a device plays.
  plan.own = [](std::string& m, Mutator& mutator) {
    static const uint32_t kFields[][2] = {{22, 2}, {24, 4}, {28, 4}, {32, 2}, {34, 2}};
    static const uint32_t kValues[] = {1, 2, 8, 9, 100, 200, 0xFFFF, 99, 100, 200000, 200001, 4000000000u};
    const uint32_t* field = kFields[mutator.Below(5)];
    const std::string little = Little32(kValues[mutator.Below(12)]);
    if (field[0] + field[1] <= m.size()) m.replace(field[0], field[1], little.substr(0, field[1]));
  };
  return plan;
}

struct Tally {
  int waves = 0, aiffs = 0, snds = 0, converted = 0;
};

// Every reader and converter on the bytes of a handle of exactly the mutant's size.
void ReadAndConvert(Handle h, Tally& tally) {
  HandleLock lock(h);
  const uint8_t* data = static_cast<const uint8_t*>(lock.Address());
  const uint32_t length = static_cast<uint32_t>(GetHandleSize(h));
  if (std::optional<WaveImage> wave = ValidateWave(data, length)) {
    tally.waves++;
    EXPECT_LE(uint64_t{wave->dataOffset} + wave->dataSize, length);
    // Only a format a device plays, laid out as its channels, bits and rate say.
    const WaveFormat& f = wave->format;
    EXPECT_TRUE(IsDeviceFormat(f.channels, f.bits, f.samplesPerSecond));
    EXPECT_EQ(f.blockAlign, f.channels * BytesPerSample(f.bits));
    EXPECT_EQ(f.averageBytesPerSecond, f.samplesPerSecond * f.blockAlign);
  }
  ReadWaveInfo(data, length);
  std::optional<AiffInfo> aiff = ReadAiffInfo(data, length);
  if (aiff) tally.aiffs++;
  std::optional<SndInfo> snd = ReadSndInfo(data, length);
  if (snd) {
    tally.snds++;
    EXPECT_TRUE(IsDeviceFormat(snd->channels, snd->bits, snd->rate));
    EXPECT_LE(uint64_t{snd->samplesOffset} + snd->dataBytes, length);
  }
  if (std::optional<SoundBytes> out = WaveToSnd(data, length)) {
    tally.converted++;
    std::optional<SndInfo> back = ReadSndInfo(out->data(), static_cast<uint32_t>(out->size()));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->samplesOffset + back->dataBytes, out->size());
  }
  if (std::optional<SoundBytes> out = SndToWave(data, length)) {
    tally.converted++;
    std::optional<WaveImage> back = ValidateWave(out->data(), static_cast<uint32_t>(out->size()));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->dataSize, snd->dataBytes);
  }
  for (auto convert : {AiffToWave, AiffToSnd}) {
    if (std::optional<SoundBytes> out = convert(data, length)) {
      tally.converted++;
      ASSERT_TRUE(aiff);
      std::optional<WaveImage> wave = ValidateWave(out->data(), static_cast<uint32_t>(out->size()));
      std::optional<SndInfo> sndOut = ReadSndInfo(out->data(), static_cast<uint32_t>(out->size()));
      ASSERT_TRUE(wave || sndOut);
      EXPECT_EQ(wave ? wave->dataSize : sndOut->dataBytes, aiff->dataBytes);
    }
  }
}

using SoundMutation = KernelTest;

TEST_F(SoundMutation, MutantsEndInNothingOrConsistentResults) {
  ScratchFolder scratch;
  const std::vector<Bytes> originals = Originals();
  const Value file = NewStringCopy(scratch.File("mutant.snd").c_str());
  SetSymbolValue(InternSymbol("mutant-file"), file);
  SetSymbolValue(InternSymbol("out-file"), NewStringCopy(scratch.File("out.wav").c_str()));
  Mutator mutator(kSeed);
  const MutationPlan plan = SoundPlan();
  Tally tally;
  const int mutants = MutantCount(kDefaultMutants);
  auto start = std::chrono::steady_clock::now();
  for (int n = 0; n < mutants && !HasFailure() && !MutationBudgetSpent("the sound loop", n, mutants); n++) {
    const Bytes mutant = mutator.Mutate(originals[n % originals.size()], plan);
    Handle h = HandleWith(mutant);
    ReadAndConvert(h, tally);
    if (n % 10 == 0) {
      TopLevelScope top;
      SetSymbolValue(InternSymbol("mutant"), NewHandleValue(h));
      h = 0;  // the value owns it now
      EvalText("(resource-header mutant)");
      EvalText("(convert-resource-to-wave mutant)");
      EvalText("(convert-wave-to-resource mutant)");
      WriteWholeFile(scratch.File("mutant.snd"), mutant);
      EvalText("(sound-file-header mutant-file)");
      EvalText("(convert-aiff-to-resource mutant-file)");
      EvalText("(convert-aiff-to-wave mutant-file out-file)");
    }
    DisposeHandle(h);
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  printf("%d mutants (seed %u) in %.1f s: %d WAVE, %d AIFF, %d 'snd ' accepted, %d converted; guard %s\n", mutants,
         kSeed, seconds, tally.waves, tally.aiffs, tally.snds, tally.converted, HeapGuardMode() ? "on" : "off");
}

}  // namespace
