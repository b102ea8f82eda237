// The sound layouts as bytes: WAVE, AIFF and 'snd ' header readers over one checked cursor, the
// AIFF rate keys, and the conversions of whole images.
#include "services/sound_formats.h"

#include <utility>

#include "kernel/byte_order.h"
#include "services/sound_reader.h"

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

WaveFormat ReadFormat(const SoundReader& r, int64_t body) {
  return WaveFormat{r.Little16(body),      r.Little16(body + 2),  r.Little32(body + 4),
                    r.Little32(body + 8),  r.Little16(body + 12), r.Little16(body + 14)};
}

bool IsPlayableFormat(const WaveFormat& format) {
  if (format.formatTag != kPcmTag || !IsDeviceFormat(format.channels, format.bits, format.samplesPerSecond))
    return false;
  const uint32_t blockAlign = format.channels * BytesPerSample(format.bits);
  return format.blockAlign == blockAlign && format.averageBytesPerSecond == format.samplesPerSecond * blockAlign;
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
    SoundReader r(image, length);
    if (length < kMinWaveImage || !r.IsCode(0, "RIFF") || !r.IsCode(8, "WAVE")) return std::nullopt;
    const uint32_t riffSize = r.Little32(4);
    if (int64_t{riffSize} + 8 > length) return std::nullopt;
    int64_t position = kRiffChunksStart, remaining = int64_t{riffSize} - 4;
    int64_t fmt = -1, data = -1;
    uint32_t fmtSize = 0, dataSize = 0;
    while (remaining >= kChunkHeader) {
      const uint32_t size = r.Little32(position + 4);
      const int64_t chunk = Padded(size) + kChunkHeader;
      if (chunk > remaining) return std::nullopt;
      if (r.IsCode(position, "fmt ")) {
        if (fmt >= 0) return std::nullopt;
        fmt = position + kChunkHeader;
        fmtSize = size;
      } else if (r.IsCode(position, "data")) {
        if (data >= 0) return std::nullopt;
        data = position + kChunkHeader;
        dataSize = size;
      }
      position += chunk;
      remaining -= chunk;
    }
    if (fmt < 0 || data < 0 || fmtSize < kFmtBodyMinimum) return std::nullopt;
    const WaveFormat format = ReadFormat(r, fmt);
    if (!IsPlayableFormat(format)) return std::nullopt;
    return WaveImage{format, static_cast<uint32_t>(data), dataSize};
  } catch (const SoundDataEnd&) {
    return std::nullopt;
  }
}

std::optional<SoundInfo> ReadWaveInfo(const uint8_t* buffer, uint32_t length) {
  try {
    SoundReader r(buffer, length);
    if (!r.IsCode(0, "RIFF") || !r.IsCode(8, "WAVE")) return std::nullopt;
    int64_t position = kRiffChunksStart, fmt = -1;
    uint32_t fmtSize = 0, dataSize = 0;
    bool data = false;
    while ((fmt < 0 || !data) && r.Holds(position, kChunkHeader)) {
      const uint32_t size = r.Little32(position + 4);
      if (r.IsCode(position, "fmt ")) {
        if (fmt >= 0) return std::nullopt;
        fmt = position + kChunkHeader;
        fmtSize = size;
      } else if (r.IsCode(position, "data")) {
        if (data) return std::nullopt;
        data = true;
        dataSize = size;
      }
      position += Padded(size) + kChunkHeader;
    }
    if (fmt < 0 || !data || fmtSize < kFmtBodyMinimum) return std::nullopt;
    const WaveFormat format = ReadFormat(r, fmt);
    if (!IsPlayableFormat(format)) return std::nullopt;
    const uint64_t frames = uint64_t{dataSize} * 8 / (uint64_t{format.channels} * format.bits);
    return SoundInfo{format.channels, frames, format.bits, format.samplesPerSecond};
  } catch (const SoundDataEnd&) {
    return std::nullopt;
  }
}

std::optional<AiffInfo> ReadAiffInfo(const uint8_t* buffer, uint32_t length) {
  try {
    SoundReader r(buffer, length);
    if (!r.IsCode(0, "FORM") || !r.IsCode(8, "AIFF")) return std::nullopt;
    const int64_t formSize = r.Big32(4);
    int64_t position = kRiffChunksStart, comm = -1, ssnd = -1;
    uint32_t commSize = 0, ssndSize = 0;
    // Chunks are padded to an even length, the pad byte outside their size.
    while ((comm < 0 || ssnd < 0) && position - 8 < formSize && position < kSoundFileHeadBytes &&
           r.Holds(position, kChunkHeader)) {
      const uint32_t size = r.Big32(position + 4);
      if (r.IsCode(position, "COMM")) {
        comm = position + kChunkHeader;
        commSize = size;
      } else if (r.IsCode(position, "SSND")) {
        ssnd = position + kChunkHeader;
        ssndSize = size;
      }
      position += Padded(size) + kChunkHeader;
    }
    if (comm < 0 || ssnd < 0 || commSize < kCommBodyMinimum || ssndSize < kSsndPrefix) return std::nullopt;
    AiffInfo info{};
    info.channels = r.Big16(comm);
    info.frames = r.Big32(comm + 2);
    info.bits = r.Big16(comm + 6);
    info.key = r.Big32(comm + 8);
    info.rate = AiffRateFromKey(info.key);
    if ((info.channels != 1 && info.channels != 2) || (info.bits != 8 && info.bits != 16) || info.rate == 0)
      return std::nullopt;
    const uint64_t dataBytes = info.channels * info.frames * BytesPerSample(info.bits);
    if (dataBytes > ssndSize - kSsndPrefix) return std::nullopt;
    info.dataBytes = static_cast<uint32_t>(dataBytes);
    info.samplesOffset = static_cast<uint32_t>(ssnd + kSsndPrefix);
    return info;
  } catch (const SoundDataEnd&) {
    return std::nullopt;
  }
}

std::optional<SndInfo> ReadSndInfo(const uint8_t* resource, uint32_t length) {
  try {
    SoundReader r(resource, length);
    if (r.Big16(0) != kSndFormat || r.Big16(2) != 1 || r.Big16(4) != kSampledSynth || r.Big16(10) != 1 ||
        r.Big16(12) != kBufferCommand || r.Big32(16) != kSoundHeaderOffset || r.Big32(20) != 0)
      return std::nullopt;
    SndInfo info{};
    info.rate = r.Big32(28) >> 16;
    const uint8_t encoding = r.U8(40);
    if (encoding == kStandardEncoding) {
      info.channels = 1;
      info.bits = 8;
      info.frames = r.Big32(24);
      info.samplesOffset = kSndStandardHeader;
    } else if (encoding == kExtendedEncoding) {
      info.channels = r.Big32(24);
      info.frames = r.Big32(42);
      info.bits = r.Big16(68);
      info.samplesOffset = kSndExtendedHeader;
    } else {
      return std::nullopt;
    }
    if ((info.bits != 8 && info.bits != 16) || !IsDeviceFormat(info.channels, info.bits, info.rate))
      return std::nullopt;
    const uint64_t dataBytes = info.channels * info.frames * BytesPerSample(info.bits);
    if (!r.Holds(info.samplesOffset, static_cast<int64_t>(dataBytes))) return std::nullopt;
    info.dataBytes = static_cast<uint32_t>(dataBytes);
    return info;
  } catch (const SoundDataEnd&) {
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
  if (!info || !SoundReader(aiff, length).Holds(info->samplesOffset, info->dataBytes)) return std::nullopt;
  return WaveImageOf(info->channels, info->rate, info->bits, aiff + info->samplesOffset, info->dataBytes,
                     info->bits == 8 ? SampleChange::kFlipSign : SampleChange::kSwapBytes);
}

std::optional<SoundBytes> AiffToSnd(const uint8_t* aiff, uint32_t length) {
  std::optional<AiffInfo> info = ReadAiffInfo(aiff, length);
  if (!info || !SoundReader(aiff, length).Holds(info->samplesOffset, info->dataBytes)) return std::nullopt;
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
