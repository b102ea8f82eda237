// Playback through WinMM's wave output and recording from its wave input: one sound at a time,
// started and stopped on the main thread; WinMM's done reports only raise atomic flags, which the
// module's idle hook turns into the end of a playback, the next sound of a queue, the recorded
// file and the completion message.
//
// - Sound (services/sound*.{h,cpp}, module `Interfac/Sound`) reaches WinMM only through the table
//   of services/winmm_table.h: the system's entries are loaded at their first call, so a run that
//   plays nothing loads nothing; tests give a table of their own. Each opened wave device gets a
//   fresh instance number, and a done report counts only when it carries the open device's number.
//   The test session (tools/test.sh sets `KAVREL_NULL_SOUND`) gives Wine ALSA's null devices
//   (tools/alsa-null.conf through `ALSA_CONFIG_PATH`); tests/services/no_sound.sh removes Wine's
//   audio drivers for the no-device cases, under one resource lock with the tests that open a
//   device.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>

#include "kernel/heap.h"
#include "kernel/value.h"

constexpr int32_t kWaveNotPlayable = -1;
constexpr int32_t kWaveHeaderNotPrepared = -2;
constexpr int32_t kWaveNotWritten = -3;
constexpr int32_t kNoSound = -204;              // a missing resource or a null handle
constexpr uint32_t kDeviceBusyTicks = 120;     // how long an open is retried while the device is busy

// Plays the WAVE image of a handle, locked meanwhile: 0, a code above, or waveOutOpen's error.
// Synchronous playback pumps events until the sound has ended or was stopped.
int32_t PlayWaveHandle(Handle h, bool background);
// kNoSound for a null handle; else the handle's sound played synchronously.
int32_t PlaySoundHandle(Handle h);
// Plays sound values (resource or handle values) one after the other in the background: the first
// now, each next one once the previous has ended. 0, or the code of the first that would not play:
// a list of several is asked whole first, and then nothing plays.
int32_t PlaySoundsInBackground(Value sounds);
// Stops playback or recording and releases everything; a recording's part already made is written
// and its completion sent.
void StopAllSounds();
bool IsPlaying();
bool IsRecording();

// Starts recording `milliseconds` of 22050 Hz mono 16-bit sound into a WAVE file at `file`; once
// written, `selector` is sent to the current object. False when the device or memory fails.
bool StartRecording(Value file, int64_t milliseconds, Value selector);
// The recording buffer's size for a duration: 44100 bytes a second, 2 more, rounded down to even.
int64_t RecordingBufferSize(int64_t milliseconds);

// The module's hooks.
void SoundIdle();
void MarkSoundRoots();
void InternSoundQueue();

// WinMM's done reports, on its own thread.
void WaveOutDone(HWAVEOUT device, UINT message, DWORD_PTR instance, DWORD_PTR header, DWORD_PTR) noexcept;
void WaveInDone(HWAVEIN device, UINT message, DWORD_PTR instance, DWORD_PTR header, DWORD_PTR) noexcept;
