// The output volume through the mixer's speaker line: one volume control of one channel.
#include "services/sound_mixer.h"

#include "services/winmm_table.h"

namespace {

// Keeps one mixer handle, one control and two volumes in a single static state that the functions
// below share. OpenMixer must succeed first, since reads and writes address the control through
// the handle and ID it stores. Deactivating and activating then swap the two volumes on the
// device, and closing resets the whole state.
struct MixerState {
  HMIXER mixer = nullptr;
  MIXERCONTROLA control{};
  uint32_t systemVolume = 0;  // read when the mixer was opened
  uint32_t applicationVolume = 0;
} mixer;

HMIXEROBJ MixerObject() { return reinterpret_cast<HMIXEROBJ>(mixer.mixer); }

// The result keeps the pointer, so the caller's value must outlive the mixer call that uses it.
MIXERCONTROLDETAILS OneChannel(MIXERCONTROLDETAILS_UNSIGNED* value) {
  MIXERCONTROLDETAILS details{};
  details.cbStruct = sizeof details;
  details.dwControlID = mixer.control.dwControlID;
  details.cChannels = 1;
  details.cbDetails = sizeof *value;
  details.paDetails = value;
  return details;
}

}  // namespace

bool IsMixerOpen() { return mixer.mixer != nullptr; }

bool OpenMixer() {
  if (mixer.mixer) return true;
  if (WinMM().mixerOpen(&mixer.mixer, 0, 0, 0, MIXER_OBJECTF_MIXER) != MMSYSERR_NOERROR) {
    mixer.mixer = nullptr;
    return false;
  }
  MIXERLINEA line{};
  line.cbStruct = sizeof line;
  line.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
  MIXERLINECONTROLSA controls{};
  controls.cbStruct = sizeof controls;
  controls.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
  controls.cControls = 1;
  controls.cbmxctrl = sizeof mixer.control;
  controls.pamxctrl = &mixer.control;
  bool found = WinMM().mixerGetLineInfoA(MixerObject(), &line, MIXER_GETLINEINFOF_COMPONENTTYPE) == MMSYSERR_NOERROR;
  if (found) {
    controls.dwLineID = line.dwLineID;
    found = WinMM().mixerGetLineControlsA(MixerObject(), &controls, MIXER_GETLINECONTROLSF_ONEBYTYPE) == MMSYSERR_NOERROR;
  }
  // Reading needs the control ID just fetched; a control that cannot be read counts as not found.
  const int32_t volume = found ? GetVolume() : -1;
  if (volume < 0) {
    CloseMixer();
    return false;
  }
  mixer.systemVolume = mixer.applicationVolume = static_cast<uint32_t>(volume);
  return true;
}

int32_t GetVolume() {
  MIXERCONTROLDETAILS_UNSIGNED value{};
  MIXERCONTROLDETAILS details = OneChannel(&value);
  if (WinMM().mixerGetControlDetailsA(MixerObject(), &details, MIXER_GETCONTROLDETAILSF_VALUE) != MMSYSERR_NOERROR)
    return -1;
  // Clearing the top bit keeps a successful reading from being negative, which callers take as
  // failure.
  return static_cast<int32_t>(value.dwValue & 0x7FFFFFFF);
}

bool SetVolume(uint32_t volume) {
  MIXERCONTROLDETAILS_UNSIGNED value{volume};
  MIXERCONTROLDETAILS details = OneChannel(&value);
  return WinMM().mixerSetControlDetails(MixerObject(), &details, MIXER_SETCONTROLDETAILSF_VALUE) == MMSYSERR_NOERROR;
}

void CloseMixer() {
  if (mixer.mixer) WinMM().mixerClose(mixer.mixer);
  mixer = MixerState();
}

bool SetApplicationVolume(uint32_t volume) {
  if (!SetVolume(volume)) return false;
  mixer.applicationVolume = volume;
  return true;
}

void MixerDeactivate() {
  if (!mixer.mixer) return;
  // Read before the system volume overwrites it, so a change made while in front is kept; a failed
  // reading leaves the stored value.
  const int32_t volume = GetVolume();
  if (volume >= 0) mixer.applicationVolume = static_cast<uint32_t>(volume);
  SetVolume(mixer.systemVolume);
}

void MixerActivate() {
  if (!mixer.mixer) return;
  const int32_t volume = GetVolume();
  // With system 100 and application 300, a reading of 200 makes both 200; a reading of 100 brings
  // back 300.
  if (volume >= 0 && static_cast<uint32_t>(volume) != mixer.systemVolume)
    mixer.systemVolume = mixer.applicationVolume = static_cast<uint32_t>(volume);
  SetVolume(mixer.applicationVolume);
}

void MixerExit() {
  if (!mixer.mixer) return;
  // Must precede closing, which clears the handle and both volumes.
  SetVolume(mixer.systemVolume);
  CloseMixer();
}
