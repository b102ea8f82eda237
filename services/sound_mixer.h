// The output volume through WinMM's mixer: the speakers' volume control, opened at its first use
// and kept for the run, with the system's volume and the application's kept apart, so that the
// application's volume holds only while it is in front.
#pragma once

#include <cstdint>

// Opens the mixer and finds the control once; false when there is no mixer or control.
bool OpenMixer();
// The control's value (one channel), or -1.
int32_t GetVolume();
bool SetVolume(uint32_t volume);
void CloseMixer();
bool IsMixerOpen();

// set-sound-volume: the value set becomes the application's volume.
bool SetApplicationVolume(uint32_t volume);
// The application leaves the front: the system's volume comes back.
void MixerDeactivate();
// The application comes to the front: a system volume the user changed meanwhile is adopted as
// both volumes; then the application's volume is set.
void MixerActivate();
// At exit: the system's volume is set and the mixer closed.
void MixerExit();
