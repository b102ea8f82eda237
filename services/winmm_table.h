// The WinMM entries the sound module calls, as one table of function pointers: the system's
// (winmm.dll loaded at the first call, so a run that plays nothing loads nothing) or a test's.
#pragma once

#include <windows.h>
#include <mmsystem.h>

struct WinMMTable {
  UINT (*waveOutGetNumDevs)();
  MMRESULT (*waveOutOpen)(LPHWAVEOUT, UINT, LPCWAVEFORMATEX, DWORD_PTR, DWORD_PTR, DWORD);
  MMRESULT (*waveOutPrepareHeader)(HWAVEOUT, LPWAVEHDR, UINT);
  MMRESULT (*waveOutUnprepareHeader)(HWAVEOUT, LPWAVEHDR, UINT);
  MMRESULT (*waveOutWrite)(HWAVEOUT, LPWAVEHDR, UINT);
  MMRESULT (*waveOutReset)(HWAVEOUT);
  MMRESULT (*waveOutClose)(HWAVEOUT);
  MMRESULT (*waveInOpen)(LPHWAVEIN, UINT, LPCWAVEFORMATEX, DWORD_PTR, DWORD_PTR, DWORD);
  MMRESULT (*waveInPrepareHeader)(HWAVEIN, LPWAVEHDR, UINT);
  MMRESULT (*waveInUnprepareHeader)(HWAVEIN, LPWAVEHDR, UINT);
  MMRESULT (*waveInAddBuffer)(HWAVEIN, LPWAVEHDR, UINT);
  MMRESULT (*waveInStart)(HWAVEIN);
  MMRESULT (*waveInReset)(HWAVEIN);
  MMRESULT (*waveInClose)(HWAVEIN);
  MMRESULT (*mixerOpen)(LPHMIXER, UINT, DWORD_PTR, DWORD_PTR, DWORD);
  MMRESULT (*mixerGetLineInfoA)(HMIXEROBJ, LPMIXERLINEA, DWORD);
  MMRESULT (*mixerGetLineControlsA)(HMIXEROBJ, LPMIXERLINECONTROLSA, DWORD);
  MMRESULT (*mixerGetControlDetailsA)(HMIXEROBJ, LPMIXERCONTROLDETAILS, DWORD);
  MMRESULT (*mixerSetControlDetails)(HMIXEROBJ, LPMIXERCONTROLDETAILS, DWORD);
  MMRESULT (*mixerClose)(HMIXER);
};

// The table in use.
const WinMMTable& WinMM();
// Tests give a table of their own; null puts the system's back.
void SetWinMMTable(const WinMMTable* table);
// The system's table.
const WinMMTable& SystemWinMMTable();
