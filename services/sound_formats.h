// The sound layouts as bytes: RIFF WAVE images, AIFF files and 'snd ' resources of format 1, their
// header readers, the AIFF sample-rate keys, and the conversions between them. Every reader checks
// each read against the bytes present and answers nothing for damaged data.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

typedef std::vector<uint8_t> SoundBytes;

constexpr uint32_t kWaveHeaderSize = 44;      // RIFF header, a 16-byte 'fmt ' chunk, the 'data' header
constexpr uint32_t kMinWaveImage = 22;        // RIFF header and one chunk header with a little body
constexpr uint32_t kSoundFileHeadBytes = 1024;  // what sound-file-header reads of a file
constexpr uint32_t kSndStandardHeader = 42;   // 'snd ' resource with the standard sound header
constexpr uint32_t kSndExtendedHeader = 84;   // 'snd ' resource with the extended sound header
constexpr uint32_t kAiffRate22255 = 22255;
constexpr uint32_t kSnd22255Rate = 0x56EE8BA3;  // 22254.5454 Hz in 16.16, the Mac's 22 kHz rate

// What the headers of a sound say.
struct SoundInfo {
  uint32_t channels;
  uint64_t frames;  // a WAVE's data size × 8 / (channels × bits) may pass 32 bits
  uint32_t bits;
  uint32_t rate;
};

// The 16 bytes of a 'fmt ' body, as played: the bytes per second are rate × block align.
struct WaveFormat {
  uint16_t formatTag;
  uint16_t channels;
  uint32_t samplesPerSecond;
  uint32_t averageBytesPerSecond;
  uint16_t blockAlign;
  uint16_t bits;
};

// A checked WAVE image: its format and where its samples lie.
struct WaveImage {
  WaveFormat format;
  uint32_t dataOffset;
  uint32_t dataSize;
};

struct AiffInfo : SoundInfo {
  uint32_t samplesOffset;  // 8 bytes into the 'SSND' body
  uint32_t dataBytes;      // channels × frames × bytes per sample, within the 'SSND' chunk
  uint32_t key;
};

struct SndInfo : SoundInfo {
  uint32_t samplesOffset;  // 42 or 84
  uint32_t dataBytes;      // within the resource
};

inline uint32_t BytesPerSample(uint32_t bits) { return (bits + 7) / 8; }

// What sound devices play: up to 8 channels (7.1 sound), up to 32 bits a sample, 100 to 200,000
// frames a second (the frequencies Windows lets a sound buffer take). Other formats are refused by
// every reader, so that no driver is handed one.
constexpr uint32_t kMaxDeviceChannels = 8;
constexpr uint32_t kMaxDeviceBits = 32;
constexpr uint32_t kMinDeviceRate = 100;
constexpr uint32_t kMaxDeviceRate = 200000;
bool IsDeviceFormat(uint32_t channels, uint32_t bits, uint32_t rate);

// A RIFF WAVE image to play or convert: one 'fmt ' chunk of at least 16 bytes, PCM, of a device
// format whose block align follows from its channels and bits, and one 'data' chunk, every chunk
// within the RIFF size and the image. Its format's bytes per second are rate × block align,
// whatever the file says.
std::optional<WaveImage> ValidateWave(const uint8_t* image, uint32_t length);
// The headers of a WAVE file from its first bytes (the samples need not be there).
std::optional<SoundInfo> ReadWaveInfo(const uint8_t* buffer, uint32_t length);
// The headers of an AIFF file: 1 or 2 channels of 8 or 16 bits at a rate of the key table, with
// the frames within the 'SSND' chunk's size (not necessarily within the buffer).
std::optional<AiffInfo> ReadAiffInfo(const uint8_t* buffer, uint32_t length);
// A 'snd ' resource of format 1 with one sampled-sound command of a device format, its samples
// within the resource.
std::optional<SndInfo> ReadSndInfo(const uint8_t* resource, uint32_t length);

// The rate of a key of the table, or 0; the key of a rate, or 0.
uint32_t AiffRateFromKey(uint32_t key);
uint32_t AiffKeyFromRate(uint32_t rate);

// The 44-byte header the program writes before PCM samples.
SoundBytes WaveHeader(uint32_t channels, uint32_t rate, uint32_t bits, uint32_t dataSize);

// Whole images converted; nothing when the source is refused.
std::optional<SoundBytes> AiffToWave(const uint8_t* aiff, uint32_t length);
std::optional<SoundBytes> AiffToSnd(const uint8_t* aiff, uint32_t length);
std::optional<SoundBytes> SndToWave(const uint8_t* snd, uint32_t length);
std::optional<SoundBytes> WaveToSnd(const uint8_t* wave, uint32_t length);
