// The WinMM table: the system's entries, each loaded from winmm.dll at its first call (answering
// "no driver", or no devices, when the library or the entry is missing), or a test's table.
#include "services/winmm_table.h"

#include "kernel/system_library.h"

namespace {

// A function of the table's type calling the system's entry of that name.
#define WINMM_ENTRY(name, missing)                                                              \
  [](auto... args) {                                                                            \
    static const auto entry = SystemLibraryFunction<decltype(&::name)>("winmm.dll", #name);    \
    return entry ? entry(args...) : (missing);                                                  \
  }

const WinMMTable kSystemTable = {
    WINMM_ENTRY(waveOutGetNumDevs, 0u),
    WINMM_ENTRY(waveOutOpen, MMSYSERR_NODRIVER),
    WINMM_ENTRY(waveOutPrepareHeader, MMSYSERR_NODRIVER),
    WINMM_ENTRY(waveOutUnprepareHeader, MMSYSERR_NODRIVER),
    WINMM_ENTRY(waveOutWrite, MMSYSERR_NODRIVER),
    WINMM_ENTRY(waveOutReset, MMSYSERR_NODRIVER),
    WINMM_ENTRY(waveOutClose, MMSYSERR_NODRIVER),
    WINMM_ENTRY(waveInOpen, MMSYSERR_NODRIVER),
    WINMM_ENTRY(waveInPrepareHeader, MMSYSERR_NODRIVER),
    WINMM_ENTRY(waveInUnprepareHeader, MMSYSERR_NODRIVER),
    WINMM_ENTRY(waveInAddBuffer, MMSYSERR_NODRIVER),
    WINMM_ENTRY(waveInStart, MMSYSERR_NODRIVER),
    WINMM_ENTRY(waveInReset, MMSYSERR_NODRIVER),
    WINMM_ENTRY(waveInClose, MMSYSERR_NODRIVER),
    WINMM_ENTRY(mixerOpen, MMSYSERR_NODRIVER),
    WINMM_ENTRY(mixerGetLineInfoA, MMSYSERR_NODRIVER),
    WINMM_ENTRY(mixerGetLineControlsA, MMSYSERR_NODRIVER),
    WINMM_ENTRY(mixerGetControlDetailsA, MMSYSERR_NODRIVER),
    WINMM_ENTRY(mixerSetControlDetails, MMSYSERR_NODRIVER),
    WINMM_ENTRY(mixerClose, MMSYSERR_NODRIVER),
};

#undef WINMM_ENTRY

const WinMMTable* table = &kSystemTable;

}  // namespace

const WinMMTable& WinMM() { return *table; }

void SetWinMMTable(const WinMMTable* replacement) { table = replacement ? replacement : &kSystemTable; }

const WinMMTable& SystemWinMMTable() { return kSystemTable; }
