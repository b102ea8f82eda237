// The sound module: playback of WAVE data through WinMM's wave output, recording from the wave
// input into a WAVE file, the output volume through the mixer, and the format primitives.
#include "kernel/module.h"
#include "kernel/module_list.h"
#include "services/sound_format_primitives.h"

namespace {

// --- module ---

class SoundModule : public Module {
 public:
  SoundModule() : Module("Interfac/Sound") {}
  void Init() override {
    Module::Init();
    DefineSoundFormatPrimitives(*this);
  }
};

}  // namespace

static SoundModule module;
Module& InterfacSoundModule = module;
