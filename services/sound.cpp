// The sound module: playback of WAVE data through WinMM's wave output, recording from the wave
// input into a WAVE file, the output volume through the mixer, and the format primitives.
#include <windows.h>

#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/four_char_code.h"
#include "kernel/list.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/pointer_arguments.h"
#include "services/sound_device.h"
#include "services/sound_format_primitives.h"
#include "services/sound_mixer.h"
#include "services/winmm_table.h"
#include "storage/resource_access.h"

namespace {

// Top of the volume range; higher requests are clamped to it.
constexpr uint32_t kLoudest = 65535;

// --- primitives ---

Value PrimSysBeep() {
  MessageBeep(0xFFFFFFFF);
  return NO_VALUE;
}

// A resource fetched by its id is made purgeable once played.
Value PrimPlaySound(Value sound) {
  // Must come first: starting a sound overwrites the record of the open output device without
  // closing it.
  StopAllSounds();
  if (!IsFixnum(sound)) return MakeFixnum(PlaySoundHandle(HandleArgument(sound)));
  // The id keeps only its low 16 bits, so 65537 asks for resource 1. A missing resource gives a
  // null handle, which PlaySoundHandle answers with kNoSound.
  Handle h = GetResource(FourCharCode("snd "), static_cast<int16_t>(GetFixnum(sound)));
  const int32_t code = PlaySoundHandle(h);
  if (h) HPurge(h);
  return MakeFixnum(code);
}

Value PrimPlaySoundBackground(Value sounds) { return MakeFixnum(PlaySoundsInBackground(sounds)); }

Value PrimRecordSound(Value, Value) { RaiseError(kErrNotSupported, NIL); }

// The second argument is ignored. Success only means that recording has begun; the file and the
// selector's message come later, from the idle hook or a stop.
Value PrimStartSoundRecording(Value file, Value, Value milliseconds, Value selector) {
  return StartRecording(file, ValueToLong(milliseconds), selector) ? T : NIL;
}

Value PrimSoundRecording() { return IsRecording() ? T : NIL; }

Value PrimStopSounds() {
  StopAllSounds();
  return NO_VALUE;
}

Value PrimCanPlaySound() { return WinMM().waveOutGetNumDevs() != 0 ? T : NIL; }

// Stays true after the last sample until the idle hook closes the device.
Value PrimSoundPlaying() { return IsPlaying() ? T : NIL; }

Value PrimGetSoundVolume() {
  // -1 stands for a mixer that did not open, so that case and a negative volume both answer NIL.
  const int32_t volume = OpenMixer() ? GetVolume() : -1;
  return volume < 0 ? NIL : Cons(Int64ToValue(volume), NIL);
}

// The first number of a list (left right) is set; the second is read and not applied.
Value PrimSetSoundVolume(Value volume) {
  const int32_t wanted = ValueToLong(IsPair(volume) ? Car(volume) : volume);
  if (IsPair(volume) && IsPair(Cdr(volume))) ValueToLong(Car(Cdr(volume)));
  if (!OpenMixer()) return NIL;
  // The sign is tested before the cast: -5 gives 0, whereas cast first it would become 4294967291
  // and clamp to the loudest. 70000 gives 65535.
  const uint32_t level = wanted < 0 ? 0 : static_cast<uint32_t>(wanted) > kLoudest ? kLoudest : static_cast<uint32_t>(wanted);
  return SetApplicationVolume(level) ? T : NIL;
}

// --- module ---

class SoundModule : public Module {
 public:
  SoundModule() : Module("Interfac/Sound") {}
  void Init() override {
    Module::Init();
    // Needed before any stop, since releasing the queue sets this symbol's value.
    InternSoundQueue();
    DefinePrimitive0("sysbeep", PrimSysBeep);
    DefinePrimitive1("play-sound", PrimPlaySound);
    DefinePrimitive1("play-sound-background", PrimPlaySoundBackground);
    DefinePrimitive2("record-sound", PrimRecordSound);
    DefinePrimitive4("start-sound-recording", PrimStartSoundRecording);
    DefinePrimitive0("sound-recording?", PrimSoundRecording);
    DefinePrimitive0("stop-sounds", PrimStopSounds);
    DefinePrimitive0("can-play-sound?", PrimCanPlaySound);
    DefinePrimitive0("sound-playing?", PrimSoundPlaying);
    DefinePrimitive0("get-sound-volume", PrimGetSoundVolume);
    DefinePrimitive1("set-sound-volume", PrimSetSoundVolume);
    DefineSoundFormatPrimitives(*this);
  }
  void Exit() override {
    // Stopping can still write a partial recording and send its completion message, so it precedes
    // the base class's exit.
    StopAllSounds();
    MixerExit();
    Module::Exit();
  }
  void MarkRoots() override { MarkSoundRoots(); }
  // Synchronous playback depends on this too: its wait loop ends when the idle hook closes the
  // finished device.
  void Idle() override { SoundIdle(); }
  void Deactivate() override { MixerDeactivate(); }
  void Activate() override { MixerActivate(); }
};

}  // namespace

static SoundModule module;
Module& InterfacSoundModule = module;
