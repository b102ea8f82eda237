// The sound layouts as bytes: WAVE, AIFF and 'snd ' header readers over one checked cursor, the
// AIFF rate keys, and the conversions of whole images.
#include "services/sound_formats.h"

#include <algorithm>
#include <utility>

#include "kernel/byte_cursor.h"
#include "kernel/byte_order.h"

namespace {

constexpr uint32_t kRiffChunksStart = 12;   // after "RIFF", the RIFF size and "WAVE"
constexpr uint32_t kChunkHeader = 8;        // id and size
constexpr uint32_t kFmtBodyMinimum = 16;
constexpr uint16_t kPcmTag = 1;
constexpr uint32_t kCommBodyMinimum = 18;   // channels, frames, bits, the first 8 bytes of the rate
constexpr uint32_t kSsndPrefix = 8;         // offset and block size before the samples
constexpr uint16_t kSndFormat = 1;
constexpr uint16_t kSampledSynth = 5;
constexpr uint16_t kBufferCommand = 0x8051;  // bufferCmd with the data-offset bit
constexpr uint32_t kSoundHeaderOffset = 20;
constexpr int64_t kSynthInitSize = 4;
constexpr int64_t kCommandParam1Size = 2;
constexpr int64_t kLoopPointsSize = 8;
constexpr int64_t kExtendedBeforeSampleSize = 22;  // 80-bit rate, marker, instrument and AES pointers
constexpr uint8_t kStandardEncoding = 0;
constexpr uint8_t kExtendedEncoding = 0xFF;
constexpr uint8_t kBaseFrequency = 60;       // middle C
constexpr uint32_t kMonoInit = 0x80, kStereoInit = 0xC0;
constexpr uint32_t kMaxSndRate = 0xFFFF;     // the integer part of a 16.16 rate

struct RateKey {
  uint32_t key;
  uint32_t rate;
};
// The first four bytes of the 80-bit rate: sign and exponent, then the mantissa's top 16 bits.
constexpr RateKey kRateKeys[] = {
    {0x400BE7D1, 7418},  {0x400CAC44, 11025}, {0x400DAC44, 22050}, {0x400DADDC, 22255},
    {0x400DADDD, 22255}, {0x400EAC44, 44100}, {0x400EBB80, 48000},
};

int64_t Padded(uint32_t size) { return (int64_t{size} + 1) / 2 * 2; }

// The 'fmt ' body at `body`, in the order of its fields.
WaveFormat ReadFormat(const ByteCursor& r, int64_t body) {
  ByteCursor in(r.At(body, kFmtBodyMinimum), kFmtBodyMinimum);
  WaveFormat format;
  format.formatTag = in.Little16();
  format.channels = in.Little16();
  format.samplesPerSecond = in.Little32();
  in.Skip(4);  // the byte rate
  format.blockAlign = in.Little16();
  format.bits = in.Little16();
  format.averageBytesPerSecond = format.samplesPerSecond * format.blockAlign;
  return format;
}

// Where a chunk's body lies and its size.
struct Chunk {
  int64_t body = -1;  // -1 while none is found
  uint32_t size = 0;
  bool Found() const { return body >= 0; }
};

// How a chunk list is walked.
struct ChunkWalk {
  bool bigEndian;       // IFF sizes (AIFF); RIFF's (WAVE) are little-endian
  int64_t end;          // no chunk header starts at or after this
  bool wholeList;       // every header and chunk lies before `end`, and the walk goes on to it; else
                        // the walk stops once both are found or a header leaves the data
  bool repeatIsDamage;  // a second chunk of either name is damage; else the later one counts
};

// Finds the two chunks named in the list after the 12-byte file header; false for a damaged list.
// Chunks are padded to an even length, the pad byte outside their size.
bool FindTwoChunks(const ByteCursor& r, const ChunkWalk& walk, const char (&firstId)[5], Chunk* first,
                   const char (&secondId)[5], Chunk* second) {
  for (int64_t position = kRiffChunksStart;;) {
    const bool header = walk.wholeList ? position + kChunkHeader <= walk.end
                                       : position < walk.end && r.Holds(position, kChunkHeader);
    if (!header || (!walk.wholeList && first->Found() && second->Found())) return true;
    const uint32_t size = walk.bigEndian ? r.U32At(position + 4) : r.Little32At(position + 4);
    const int64_t chunk = Padded(size) + kChunkHeader;
    if (walk.wholeList && position + chunk > walk.end) return false;
    Chunk* found = r.IsCodeAt(position, firstId) ? first : r.IsCodeAt(position, secondId) ? second : nullptr;
    if (found) {
      if (walk.repeatIsDamage && found->Found()) return false;
      *found = Chunk{position + kChunkHeader, size};
    }
    position += chunk;
  }
}

// The byte rate a file names is not read: writers round it their own way (sox writes 44509 for
// 22254.5454 Hz in 16-bit mono, whose rate field holds 22254), and the device is handed rate ×
// block align in its place.
bool IsPlayableFormat(const WaveFormat& format) {
  return format.formatTag == kPcmTag && IsDeviceFormat(format.channels, format.bits, format.samplesPerSecond) &&
         format.blockAlign == format.channels * BytesPerSample(format.bits);
}

void PutCode(SoundBytes& b, uint32_t at, const char* code) {
  for (int i = 0; i < 4; i++) b[at + i] = static_cast<uint8_t>(code[i]);
}

// How the samples change between layouts.
enum class SampleChange { kCopy, kFlipSign, kSwapBytes };

void AppendSamples(SoundBytes& out, const uint8_t* samples, uint32_t count, SampleChange change) {
  size_t start = out.size();
  out.insert(out.end(), samples, samples + count);
  uint8_t* p = out.data() + start;
  if (change == SampleChange::kFlipSign) {
    for (uint32_t i = 0; i < count; i++) p[i] ^= 0x80;
  } else if (change == SampleChange::kSwapBytes) {
    for (uint32_t i = 0; i + 1 < count; i += 2) std::swap(p[i], p[i + 1]);
  }
}

// A WAVE image of the program's header and samples; an odd sample count gets the pad byte that
// RIFF chunks end with, counted by the RIFF size.
SoundBytes WaveImageOf(uint32_t channels, uint32_t rate, uint32_t bits, const uint8_t* samples, uint32_t count,
                       SampleChange change) {
  SoundBytes out = WaveHeader(channels, rate, bits, count);
  out.reserve(out.size() + count + 1);
  AppendSamples(out, samples, count, change);
  if (count & 1) out.push_back(0);
  return out;
}

// A 'snd ' resource header: standard for mono 8-bit sound, extended otherwise.
SoundBytes SndHeader(uint32_t channels, uint32_t frames, uint32_t bits, uint32_t fixedRate, uint32_t key) {
  const bool standard = channels == 1 && bits == 8;
  SoundBytes b(standard ? kSndStandardHeader : kSndExtendedHeader, 0);
  WriteBig16(&b[0], kSndFormat);
  WriteBig16(&b[2], 1);
  WriteBig16(&b[4], kSampledSynth);
  WriteBig32(&b[6], channels == 1 ? kMonoInit : kStereoInit);
  WriteBig16(&b[10], 1);
  WriteBig16(&b[12], kBufferCommand);
  WriteBig32(&b[16], kSoundHeaderOffset);
  WriteBig32(&b[24], standard ? frames : channels);
  WriteBig32(&b[28], fixedRate);
  b[40] = standard ? kStandardEncoding : kExtendedEncoding;
  b[41] = kBaseFrequency;
  if (!standard) {
    WriteBig32(&b[42], frames);
    WriteBig32(&b[46], key);
    WriteBig16(&b[68], static_cast<uint16_t>(bits));
  }
  return b;
}

}  // namespace

bool IsDeviceFormat(uint32_t channels, uint32_t bits, uint32_t rate) {
  return channels >= 1 && channels <= kMaxDeviceChannels && bits >= 1 && bits <= kMaxDeviceBits &&
         rate >= kMinDeviceRate && rate <= kMaxDeviceRate;
}

uint32_t AiffRateFromKey(uint32_t key) {
  for (const RateKey& entry : kRateKeys)
    if (entry.key == key) return entry.rate;
  return 0;
}

uint32_t AiffKeyFromRate(uint32_t rate) {
  if (rate == kAiffRate22255) return 0x400DADDD;
  for (const RateKey& entry : kRateKeys)
    if (entry.rate == rate) return entry.key;
  return 0;
}

std::optional<WaveImage> ValidateWave(const uint8_t* image, uint32_t length) {
  try {
    ByteCursor r(image, length);
    if (length < kMinWaveImage || !r.IsCodeAt(0, "RIFF") || !r.IsCodeAt(8, "WAVE")) return std::nullopt;
    const uint32_t riffSize = r.Little32At(4);
    if (int64_t{riffSize} + 8 > length) return std::nullopt;
    Chunk fmt, data;
    if (!FindTwoChunks(r, ChunkWalk{false, int64_t{riffSize} + 8, true, true}, "fmt ", &fmt, "data", &data) ||
        !fmt.Found() || !data.Found() || fmt.size < kFmtBodyMinimum)
      return std::nullopt;
    const WaveFormat format = ReadFormat(r, fmt.body);
    if (!IsPlayableFormat(format)) return std::nullopt;
    return WaveImage{format, static_cast<uint32_t>(data.body), data.size};
  } catch (const ByteDataEnd&) {
    return std::nullopt;
  }
}

std::optional<SoundInfo> ReadWaveInfo(const uint8_t* buffer, uint32_t length) {
  try {
    ByteCursor r(buffer, length);
    if (!r.IsCodeAt(0, "RIFF") || !r.IsCodeAt(8, "WAVE")) return std::nullopt;
    Chunk fmt, data;
    if (!FindTwoChunks(r, ChunkWalk{false, length, false, true}, "fmt ", &fmt, "data", &data) || !fmt.Found() ||
        !data.Found() || fmt.size < kFmtBodyMinimum)
      return std::nullopt;
    const WaveFormat format = ReadFormat(r, fmt.body);
    if (!IsPlayableFormat(format)) return std::nullopt;
    const uint64_t frames = uint64_t{data.size} * 8 / (uint64_t{format.channels} * format.bits);
    return SoundInfo{format.channels, frames, format.bits, format.samplesPerSecond};
  } catch (const ByteDataEnd&) {
    return std::nullopt;
  }
}

std::optional<AiffInfo> ReadAiffInfo(const uint8_t* buffer, uint32_t length) {
  try {
    ByteCursor r(buffer, length);
    if (!r.IsCodeAt(0, "FORM") || !r.IsCodeAt(8, "AIFF")) return std::nullopt;
    // Chunks are looked for in the form and in the head of the file that sound-file-header reads.
    const int64_t end = std::min<int64_t>(int64_t{r.U32At(4)} + 8, kSoundFileHeadBytes);
    Chunk comm, ssnd;
    FindTwoChunks(r, ChunkWalk{true, end, false, false}, "COMM", &comm, "SSND", &ssnd);
    if (!comm.Found() || !ssnd.Found() || comm.size < kCommBodyMinimum || ssnd.size < kSsndPrefix) return std::nullopt;
    ByteCursor common(buffer, length, comm.body);
    AiffInfo info{};
    info.channels = common.U16();
    info.frames = common.U32();
    info.bits = common.U16();
    info.key = common.U32();
    info.rate = AiffRateFromKey(info.key);
    if ((info.channels != 1 && info.channels != 2) || (info.bits != 8 && info.bits != 16) || info.rate == 0)
      return std::nullopt;
    const uint64_t dataBytes = info.channels * info.frames * BytesPerSample(info.bits);
    if (dataBytes > ssnd.size - kSsndPrefix) return std::nullopt;
    info.dataBytes = static_cast<uint32_t>(dataBytes);
    info.samplesOffset = static_cast<uint32_t>(ssnd.body + kSsndPrefix);
    return info;
  } catch (const ByteDataEnd&) {
    return std::nullopt;
  }
}

// A 'snd ' resource of format 1: one sampled-sound synthesizer, one buffer command whose second
// parameter is the offset of the sound header that follows it.
std::optional<SndInfo> ReadSndInfo(const uint8_t* resource, uint32_t length) {
  try {
    ByteCursor r(resource, length);
    const uint16_t format = r.U16(), synthesizers = r.U16(), synthesizer = r.U16();
    r.Skip(kSynthInitSize);
    const uint16_t commands = r.U16(), command = r.U16();
    r.Skip(kCommandParam1Size);
    const uint32_t headerOffset = r.U32(), samplePointer = r.U32();
    if (format != kSndFormat || synthesizers != 1 || synthesizer != kSampledSynth || commands != 1 ||
        command != kBufferCommand || headerOffset != kSoundHeaderOffset || samplePointer != 0)
      return std::nullopt;
    SndInfo info{};
    const uint32_t framesOrChannels = r.U32();
    info.rate = r.U32() >> 16;
    r.Skip(kLoopPointsSize);
    const uint8_t encoding = r.U8();
    r.Skip(1);  // the base frequency
    if (encoding == kStandardEncoding) {
      info.channels = 1;
      info.bits = 8;
      info.frames = framesOrChannels;
      info.samplesOffset = kSndStandardHeader;
    } else if (encoding == kExtendedEncoding) {
      info.channels = framesOrChannels;
      info.frames = r.U32();
      r.Skip(kExtendedBeforeSampleSize);
      info.bits = r.U16();
      info.samplesOffset = kSndExtendedHeader;
    } else {
      return std::nullopt;
    }
    if ((info.bits != 8 && info.bits != 16) || !IsDeviceFormat(info.channels, info.bits, info.rate))
      return std::nullopt;
    const uint64_t dataBytes = info.channels * info.frames * BytesPerSample(info.bits);
    if (!ByteCursor(resource, length).Holds(info.samplesOffset, static_cast<int64_t>(dataBytes))) return std::nullopt;
    info.dataBytes = static_cast<uint32_t>(dataBytes);
    return info;
  } catch (const ByteDataEnd&) {
    return std::nullopt;
  }
}

SoundBytes WaveHeader(uint32_t channels, uint32_t rate, uint32_t bits, uint32_t dataSize) {
  SoundBytes b(kWaveHeaderSize, 0);
  const uint32_t blockAlign = channels * BytesPerSample(bits);
  PutCode(b, 0, "RIFF");
  WriteLittle32(&b[4], dataSize + (dataSize & 1) + kWaveHeaderSize - 8);
  PutCode(b, 8, "WAVE");
  PutCode(b, 12, "fmt ");
  WriteLittle32(&b[16], kFmtBodyMinimum);
  WriteLittle16(&b[20], static_cast<uint16_t>(kPcmTag));
  WriteLittle16(&b[22], static_cast<uint16_t>(channels));
  WriteLittle32(&b[24], rate);
  WriteLittle32(&b[28], rate * blockAlign);
  WriteLittle16(&b[32], static_cast<uint16_t>(blockAlign));
  WriteLittle16(&b[34], static_cast<uint16_t>(bits));
  PutCode(b, 36, "data");
  WriteLittle32(&b[40], dataSize);
  return b;
}

std::optional<SoundBytes> AiffToWave(const uint8_t* aiff, uint32_t length) {
  std::optional<AiffInfo> info = ReadAiffInfo(aiff, length);
  if (!info || !ByteCursor(aiff, length).Holds(info->samplesOffset, info->dataBytes)) return std::nullopt;
  return WaveImageOf(info->channels, info->rate, info->bits, aiff + info->samplesOffset, info->dataBytes,
                     info->bits == 8 ? SampleChange::kFlipSign : SampleChange::kSwapBytes);
}

std::optional<SoundBytes> AiffToSnd(const uint8_t* aiff, uint32_t length) {
  std::optional<AiffInfo> info = ReadAiffInfo(aiff, length);
  if (!info || !ByteCursor(aiff, length).Holds(info->samplesOffset, info->dataBytes)) return std::nullopt;
  const uint32_t fixedRate = info->rate == kAiffRate22255 ? kSnd22255Rate : info->rate << 16;
  SoundBytes out = SndHeader(info->channels, static_cast<uint32_t>(info->frames), info->bits, fixedRate,
                             AiffKeyFromRate(info->rate));
  AppendSamples(out, aiff + info->samplesOffset, info->dataBytes,
                info->bits == 8 ? SampleChange::kFlipSign : SampleChange::kCopy);
  return out;
}

std::optional<SoundBytes> SndToWave(const uint8_t* snd, uint32_t length) {
  std::optional<SndInfo> info = ReadSndInfo(snd, length);
  if (!info) return std::nullopt;
  return WaveImageOf(info->channels, info->rate, info->bits, snd + info->samplesOffset, info->dataBytes,
                     info->bits == 8 ? SampleChange::kCopy : SampleChange::kSwapBytes);
}

std::optional<SoundBytes> WaveToSnd(const uint8_t* wave, uint32_t length) {
  std::optional<WaveImage> image = ValidateWave(wave, length);
  if (!image) return std::nullopt;
  const WaveFormat& format = image->format;
  // Samples of other sizes have no 'snd ' conversion; the 16.16 rate holds at most 65535 Hz.
  if ((format.bits != 8 && format.bits != 16) || format.samplesPerSecond > kMaxSndRate) return std::nullopt;
  const uint32_t frameBytes = format.channels * BytesPerSample(format.bits);
  const uint32_t frames = image->dataSize / frameBytes;
  SoundBytes out = SndHeader(format.channels, frames, format.bits, format.samplesPerSecond << 16,
                             AiffKeyFromRate(format.samplesPerSecond));
  AppendSamples(out, wave + image->dataOffset, frames * frameBytes,
                format.bits == 8 ? SampleChange::kCopy : SampleChange::kSwapBytes);
  return out;
}
