// Playback and recording through WinMM's wave devices. WinMM's thread only stores atomic flags;
// everything else (devices, memory, files, language values) is touched on the main thread.
#include "services/sound_device.h"

#include <atomic>

#include "kernel/callback_guard.h"
#include "kernel/collector.h"
#include "kernel/four_char_code.h"
#include "kernel/frame.h"
#include "kernel/list.h"
#include "kernel/number.h"
#include "kernel/pin_table.h"
#include "kernel/pointer_arguments.h"
#include "kernel/pointer_type.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "services/sound_formats.h"
#include "services/winmm_table.h"
#include "storage/file_spec.h"
#include "storage/obj_file.h"
#include "storage/resource_access.h"
#include "windows/event.h"

namespace {

constexpr uint32_t kRecordRate = 22050;  // recorded sound: 22050 Hz, mono, 16-bit PCM
constexpr uint16_t kRecordBits = 16;
constexpr int64_t kRecordBytesPerSecond = 44100;
constexpr int64_t kLargestBuffer = 0x7FFFFFF0;  // a NewPtr block holds at most 2 GB less its header

// Written on WinMM's thread, read and cleared on the main thread.
std::atomic<bool> playbackDone{false};
std::atomic<bool> recordingDone{false};
// Raised while a recording target is set: the input callback reads this, never the target.
std::atomic<bool> recordingArmed{false};
// The instance number given to the open device, 0 when none: a report of a device closed since
// (late, or sent by its reset) carries another number and is ignored.
std::atomic<DWORD_PTR> outputInstance{0};
std::atomic<DWORD_PTR> inputInstance{0};

struct SoundState {
  DWORD_PTR lastInstance = 0;
  HWAVEOUT output = nullptr;
  WAVEHDR* outputHeader = nullptr;
  HWAVEIN input = nullptr;
  WAVEHDR* inputHeader = nullptr;  // its data buffer is a NewPtr block of its own
  Value target = NIL;              // the recording's pathname
  Value receiver = NIL;
  Value selector = NIL;
  Value pending = NIL;      // background sounds still to play after the current one
  uint32_t playingPin = 0;  // the background sound playing, its handle locked until its stop
  Value soundQueue = NIL;   // the symbol Sound-Queue
} state;

DWORD_PTR NextInstance() {
  if (++state.lastInstance == 0) ++state.lastInstance;
  return state.lastInstance;
}

// An open retried, pumping events, while the device is busy, for up to 120 ticks.
template <typename Open>
MMRESULT OpenRetrying(Open open) {
  const uint32_t start = TickCount();
  MMRESULT result = open();
  while (result == MMSYSERR_ALLOCATED && TickCount() - start < kDeviceBusyTicks) {
    ProcessEvents(0, 0);
    result = open();
  }
  return result;
}

WAVEFORMATEX FormatOf(const WaveFormat& f) {
  return WAVEFORMATEX{f.formatTag, f.channels, f.samplesPerSecond, f.averageBytesPerSecond, f.blockAlign, f.bits, 0};
}

void CloseOutput() {
  HWAVEOUT device = state.output;
  WAVEHDR* header = state.outputHeader;
  state.output = nullptr;
  state.outputHeader = nullptr;
  outputInstance = 0;
  if (!device) return;
  WinMM().waveOutReset(device);
  WinMM().waveOutUnprepareHeader(device, header, sizeof(WAVEHDR));
  WinMM().waveOutClose(device);
  DisposePtr(header);
}

void CloseInput() {
  HWAVEIN device = state.input;
  WAVEHDR* header = state.inputHeader;
  state.input = nullptr;
  state.inputHeader = nullptr;
  inputInstance = 0;
  if (!device) return;
  WinMM().waveInUnprepareHeader(device, header, sizeof(WAVEHDR));
  WinMM().waveInClose(device);
  DisposePtr(header->lpData);
  DisposePtr(header);
}

void ClearTarget() {
  recordingArmed = false;
  state.target = NIL;
}

// The background sound playing gives its handle back: unlocked, purgeable again when a resource.
void ReleasePlayingSound() {
  if (!state.playingPin) return;
  Value sound = PinnedValue(state.playingPin);
  UnpinValue(state.playingPin);
  state.playingPin = 0;
  Handle h = GetRawHandle(sound);
  if (!IsLiveHandle(h)) return;
  HUnlock(h);
  if (PointerTypeOf(sound).Index() == kResourceType) HPurge(h);
}

void ReleaseQueue() {
  ReleasePlayingSound();
  state.pending = NIL;
  SetSymbolValue(state.soundQueue, NIL);
}

// What playing a background sound would answer before it plays: kNoSound for a dead handle,
// kWaveNotPlayable for data that is no playable WAVE image, the device's code for a format it
// refuses; else 0. A device busy meanwhile says nothing of the format: that sound's open waits.
int32_t BackgroundSoundCode(Value sound) {
  Handle h = GetRawHandle(sound);
  if (!IsLiveHandle(h)) return kNoSound;
  if (!ReloadPurgedHandle(h) || GetHandleSize(h) == 0) return kWaveNotPlayable;
  HandleLock lock(h);
  const std::optional<WaveImage> wave =
      ValidateWave(static_cast<const uint8_t*>(lock.Address()), static_cast<uint32_t>(GetHandleSize(h)));
  if (!wave) return kWaveNotPlayable;
  const WAVEFORMATEX format = FormatOf(wave->format);
  const MMRESULT taken = WinMM().waveOutOpen(nullptr, WAVE_MAPPER, &format, 0, 0, WAVE_FORMAT_QUERY);
  return taken == MMSYSERR_ALLOCATED ? 0 : static_cast<int32_t>(taken);
}

// One sound of a background queue: its handle locked and the value pinned until its stop.
int32_t PlayInBackground(Value sound) {
  Handle h = GetRawHandle(sound);
  if (!IsLiveHandle(h)) return kNoSound;
  if (!ReloadPurgedHandle(h) || GetHandleSize(h) == 0) return kWaveNotPlayable;
  HLock(h);
  state.playingPin = PinValue(sound);
  return PlayWaveHandle(h, true);
}

// The 44-byte header and the bytes recorded so far go to the target, which is then no target.
void WriteRecording() {
  Value file = state.target;
  ClearTarget();
  const WAVEHDR* header = state.inputHeader;
  uint32_t count = header ? header->dwBytesRecorded : 0;
  if (header && count > header->dwBufferLength) count = header->dwBufferLength;
  count &= ~1u;  // whole 16-bit samples
  ObjFile out;
  out.FromFileSpec(FileSpec::FromValue(file), OpenMode::kReplace, RaiseMode::kRaise, ObjFileKind::kPlain);
  const SoundBytes head = WaveHeader(1, kRecordRate, kRecordBits, count);
  out.WriteOrFail(head.data(), static_cast<uint32_t>(head.size()));
  if (count) out.WriteOrFail(header->lpData, count);
}

// The completion message, sent once; receiver and selector are cleared first, so a throw from it
// passes on with nothing left to send.
void SendCompletion() {
  recordingDone = false;
  Value receiver = state.receiver, selector = state.selector;
  state.receiver = NIL;
  state.selector = NIL;
  Send(receiver, selector, END);
}

}  // namespace

// --- WinMM's thread ---

void WaveOutDone(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR, DWORD_PTR) noexcept {
  if (message == MM_WOM_DONE && instance != 0 && instance == outputInstance.load()) playbackDone = true;
}

void WaveInDone(HWAVEIN, UINT message, DWORD_PTR instance, DWORD_PTR, DWORD_PTR) noexcept {
  if (message == MM_WIM_DATA && instance != 0 && instance == inputInstance.load() && recordingArmed.load())
    recordingDone = true;
}

// --- playback ---

int32_t PlayWaveHandle(Handle h, bool background) {
  HandleLock lock(h);
  const uint8_t* image = static_cast<const uint8_t*>(lock.Address());
  const std::optional<WaveImage> wave = ValidateWave(image, static_cast<uint32_t>(GetHandleSize(h)));
  if (!wave) return kWaveNotPlayable;
  const WAVEFORMATEX format = FormatOf(wave->format);
  const DWORD_PTR instance = NextInstance();
  playbackDone = false;
  outputInstance = instance;
  HWAVEOUT device = nullptr;
  // The device is asked first whether it takes the format: a driver may open a format it cannot
  // play and fail later.
  const MMRESULT opened = OpenRetrying([&] {
    const MMRESULT taken = WinMM().waveOutOpen(nullptr, WAVE_MAPPER, &format, 0, 0, WAVE_FORMAT_QUERY);
    if (taken != MMSYSERR_NOERROR) return taken;
    return WinMM().waveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(ThreadSideCallback<WaveOutDone>),
                               instance, CALLBACK_FUNCTION);
  });
  if (opened != MMSYSERR_NOERROR) {
    if (outputInstance == instance) outputInstance = 0;
    return static_cast<int32_t>(opened);
  }
  auto* header = static_cast<WAVEHDR*>(NewPtr(sizeof(WAVEHDR)));
  int32_t code = 0;
  if (header) {
    *header = WAVEHDR{};
    header->lpData = reinterpret_cast<LPSTR>(const_cast<uint8_t*>(image + wave->dataOffset));
    header->dwBufferLength = wave->dataSize;
  }
  if (!header || WinMM().waveOutPrepareHeader(device, header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
    code = kWaveHeaderNotPrepared;
  } else if (WinMM().waveOutWrite(device, header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
    WinMM().waveOutUnprepareHeader(device, header, sizeof(WAVEHDR));
    code = kWaveNotWritten;
  }
  if (code) {
    WinMM().waveOutClose(device);
    if (header) DisposePtr(header);
    if (outputInstance == instance) outputInstance = 0;
    return code;
  }
  state.output = device;
  state.outputHeader = header;
  if (!background) {
    // The idle hook closes the device once the sound has ended; a throw stops it here, since the
    // handle is unlocked on the way out.
    try {
      while (state.output == device && outputInstance == instance) ProcessEvents(0, 0);
    } catch (...) {
      if (outputInstance == instance) CloseOutput();
      throw;
    }
  }
  return 0;
}

int32_t PlaySoundHandle(Handle h) { return h ? PlayWaveHandle(h, false) : kNoSound; }

int32_t PlaySoundsInBackground(Value sounds) {
  StopAllSounds();
  // Every sound is found first, so a missing id plays nothing. The sounds after the first play
  // from the idle hook, where a failure can answer no one: in a list of several, each is asked in
  // its turn whether it would play, and the first that would not is answered, nothing played.
  Value head = NIL, tail = NIL;
  Value given = sounds == NIL || IsPair(sounds) ? sounds : Cons(sounds, NIL);
  const bool several = IsPair(given) && IsPair(Cdr(given));
  for (Value rest = given; IsPair(rest); rest = Cdr(rest)) {
    Value sound = Car(rest);
    if (IsFixnum(sound)) {
      Handle h = GetResource(FourCharCode("snd "), static_cast<int16_t>(GetFixnum(sound)));
      if (!h) return kNoSound;
      sound = PointerTypeAt(kResourceType).NewHandlePointer(h);
    } else {
      PointerArgument(sound);
    }
    if (several)
      if (const int32_t code = BackgroundSoundCode(sound)) return code;
    Value cell = Cons(sound, NIL);
    if (tail == NIL) head = cell;
    else SetCdr(tail, cell);
    tail = cell;
  }
  if (head == NIL) return 0;
  SetSymbolValue(state.soundQueue, head);
  state.pending = Cdr(head);
  const int32_t code = PlayInBackground(Car(head));
  if (code) StopAllSounds();
  return code;
}

void StopAllSounds() {
  playbackDone = false;
  if (state.output) {
    CloseOutput();
    ReleaseQueue();
    ProcessEvents(0, 0);
    return;
  }
  if (state.input) {
    HWAVEIN device = state.input;
    WinMM().waveInReset(device);  // the driver gives back the buffer, partly filled
    ProcessEvents(0, 0);
    if (state.input != device) return;  // stopped meanwhile by a handler
    if (recordingDone && state.target != NIL) WriteRecording();
    CloseInput();
    ProcessEvents(0, 0);
    ClearTarget();
    if (recordingDone && state.selector != NIL) SendCompletion();
    // Closed before its buffer came back: no completion will come.
    state.receiver = NIL;
    state.selector = NIL;
  }
  ReleaseQueue();
}

bool IsPlaying() { return state.output != nullptr; }

bool IsRecording() { return state.target != NIL; }

// --- recording ---

int64_t RecordingBufferSize(int64_t milliseconds) {
  return (milliseconds * kRecordBytesPerSecond / 1000 + 2) & ~int64_t{1};
}

bool StartRecording(Value file, int64_t milliseconds, Value selector) {
  StopAllSounds();
  const int64_t size = RecordingBufferSize(milliseconds);
  if (size < 2 || size > kLargestBuffer) return false;
  const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, kRecordRate, kRecordRate * 2, 2, kRecordBits, 0};
  const DWORD_PTR instance = NextInstance();
  recordingDone = false;
  inputInstance = instance;
  HWAVEIN device = nullptr;
  const MMRESULT opened = OpenRetrying([&] {
    return WinMM().waveInOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(ThreadSideCallback<WaveInDone>),
                              instance, CALLBACK_FUNCTION);
  });
  if (opened != MMSYSERR_NOERROR) {
    if (inputInstance == instance) inputInstance = 0;
    return false;
  }
  auto* header = static_cast<WAVEHDR*>(NewPtr(sizeof(WAVEHDR)));
  void* buffer = header ? NewPtr(static_cast<int32_t>(size)) : nullptr;
  if (!buffer) {
    if (header) DisposePtr(header);
    WinMM().waveInClose(device);
    if (inputInstance == instance) inputInstance = 0;
    return false;
  }
  *header = WAVEHDR{};
  header->lpData = static_cast<LPSTR>(buffer);
  header->dwBufferLength = static_cast<DWORD>(size);
  state.input = device;
  state.inputHeader = header;
  if (WinMM().waveInPrepareHeader(device, header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR ||
      WinMM().waveInAddBuffer(device, header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
    CloseInput();
    return false;
  }
  state.target = file;
  recordingArmed = true;
  if (WinMM().waveInStart(device) != MMSYSERR_NOERROR) {
    ClearTarget();
    WinMM().waveInReset(device);
    CloseInput();
    return false;
  }
  state.receiver = CurrentSelf;
  state.selector = selector;
  return true;
}

// --- the module's hooks ---

void SoundIdle() {
  if (recordingDone && state.target != NIL) WriteRecording();
  if (recordingDone && state.selector != NIL) {
    SendCompletion();
    return;
  }
  if (!playbackDone) return;
  if (state.output && state.pending != NIL) {
    CloseOutput();
    ReleasePlayingSound();
    Value next = Car(state.pending);
    state.pending = Cdr(state.pending);
    if (PlayInBackground(next) != 0) StopAllSounds();
    return;
  }
  StopAllSounds();
}

void MarkSoundRoots() {
  MarkValue(state.target);
  MarkValue(state.receiver);
  MarkValue(state.selector);
  MarkValue(state.pending);
}

void InternSoundQueue() { state.soundQueue = InternSymbolValue("Sound-Queue", NIL); }
