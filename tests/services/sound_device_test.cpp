// Playback, recording and volume over a WinMM table of the test's own, which records every call
// and gives what a real device will not on demand: a busy device, done reports early, late or
// twice, a partly filled input buffer, a mixer whose volume the user changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/callback_guard.h"
#include "kernel/kprocess.h"
#include "kernel/kstring.h"
#include "kernel/list.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/pointer_arguments.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "services/sound_device.h"
#include "services/sound_formats.h"
#include "services/sound_mixer.h"
#include "services/winmm_table.h"
#include "tests/support/bytes.h"
#include "tests/support/kernel_fixture.h"
#include "tests/support/resource_support.h"
#include "tests/support/scratch_folder.h"
#include "windows/event.h"

namespace {

// --- the fake device ---

struct Fake {
  // Calls are kept in order, with waveInAddBuffer followed by its buffer size. The device count,
  // the mixer's line and control lookups and the reads and writes of the volume leave no entry
  // here.
  std::vector<std::string> calls;
  UINT devices = 1;
  // Both waveOutOpen and waveInOpen answer with this; a format query and the mixer have results of
  // their own, so a test can fail one step and let the others pass.
  MMRESULT openResult = MMSYSERR_NOERROR;
  MMRESULT queryResult = MMSYSERR_NOERROR;  // the answer to a format query
  MMRESULT mixerResult = MMSYSERR_NOERROR;
  bool doneOnWrite = false;  // an unpaced device: the done report comes inside the write
  UINT partialOnReset = 0;   // bytes the input reset reports as recorded, when not 0
  DWORD_PTR outputInstance = 0, inputInstance = 0;
  DWORD_PTR outputCallback = 0, inputCallback = 0;
  WAVEFORMATEX outputFormat{};
  std::vector<std::string> played;  // the samples of every header written
  // Null until waveInAddBuffer has been called, so ReportInputData may run only after a recording
  // has started.
  WAVEHDR* inputHeader = nullptr;
  int openDevices = 0, mostOpenDevices = 0;
  DWORD volume = 65535;
} fake;

// Made-up handles, which the fake hands out but never looks behind. Input and output differ so
// that one cannot pass for the other.
HWAVEOUT OutHandle() { return reinterpret_cast<HWAVEOUT>(static_cast<uintptr_t>(0x5000)); }
HWAVEIN InHandle() { return reinterpret_cast<HWAVEIN>(static_cast<uintptr_t>(0x6000)); }

// Counts a successful open and keeps the highest number open at once. A refused open must not come
// here, or the balance checked in TearDown would never return to 0.
void Opened() {
  fake.openDevices++;
  if (fake.openDevices > fake.mostOpenDevices) fake.mostOpenDevices = fake.openDevices;
}

// Calls the done callback directly on the test's own thread, as the device would on one of its
// own. The instance is a parameter so that a test can also report for a device opened earlier.
void ReportOutputDone(DWORD_PTR instance) { ThreadSideCallback<WaveOutDone>(OutHandle(), MM_WOM_DONE, instance, 0, 0); }
// Fills the queued header with a pattern that RecordedSamples can rebuild, then reports it as the
// device would. The byte count must not exceed the buffer's length, as nothing here checks it.
void ReportInputData(UINT bytes) {
  fake.inputHeader->dwBytesRecorded = bytes;
  for (UINT i = 0; i < bytes; i++) fake.inputHeader->lpData[i] = static_cast<char>(i * 7);
  ThreadSideCallback<WaveInDone>(InHandle(), MM_WIM_DATA, fake.inputInstance, 0, 0);
}

// The entries are matched to the members of WinMMTable by position, so their order must follow
// that struct's. The lambdas capture nothing; all they remember is in the global fake.
const WinMMTable kFakeTable = {
    [] { return fake.devices; },
    [](LPHWAVEOUT device, UINT, LPCWAVEFORMATEX format, DWORD_PTR callback, DWORD_PTR instance, DWORD flags) -> MMRESULT {
      // A query asks only whether the format would do. It hands out no handle and does not count
      // as an open device, so it needs no close.
      if (flags & WAVE_FORMAT_QUERY) {
        fake.calls.push_back("waveOutQuery");
        return fake.queryResult;
      }
      fake.calls.push_back("waveOutOpen");
      // A refused open leaves the handle, the instance and the count of open devices as they were,
      // so the caller has nothing to close.
      if (fake.openResult) return fake.openResult;
      *device = OutHandle();
      fake.outputFormat = *format;
      fake.outputCallback = callback;
      fake.outputInstance = instance;
      Opened();
      return MMSYSERR_NOERROR;
    },
    [](HWAVEOUT, LPWAVEHDR, UINT) -> MMRESULT { return fake.calls.push_back("waveOutPrepareHeader"), 0; },
    [](HWAVEOUT, LPWAVEHDR, UINT) -> MMRESULT { return fake.calls.push_back("waveOutUnprepareHeader"), 0; },
    [](HWAVEOUT, LPWAVEHDR header, UINT) -> MMRESULT {
      fake.calls.push_back("waveOutWrite");
      // The samples are copied at the write, so a test can compare them after the sound's own
      // memory has gone.
      fake.played.emplace_back(header->lpData, header->dwBufferLength);
      // With doneOnWrite the report arrives before the write has returned, the earliest a done
      // report can come.
      if (fake.doneOnWrite) ReportOutputDone(fake.outputInstance);
      return 0;
    },
    [](HWAVEOUT) -> MMRESULT {
      fake.calls.push_back("waveOutReset");
      // This reports done even if the write already did, so a sound played with doneOnWrite gets
      // two reports for the same instance.
      ReportOutputDone(fake.outputInstance);  // the reset header comes back done
      return 0;
    },
    [](HWAVEOUT) -> MMRESULT {
      fake.calls.push_back("waveOutClose");
      fake.openDevices--;
      return 0;
    },
    [](LPHWAVEIN device, UINT, LPCWAVEFORMATEX, DWORD_PTR callback, DWORD_PTR instance, DWORD) -> MMRESULT {
      fake.calls.push_back("waveInOpen");
      if (fake.openResult) return fake.openResult;
      *device = InHandle();
      fake.inputCallback = callback;
      fake.inputInstance = instance;
      Opened();
      return MMSYSERR_NOERROR;
    },
    [](HWAVEIN, LPWAVEHDR, UINT) -> MMRESULT { return fake.calls.push_back("waveInPrepareHeader"), 0; },
    [](HWAVEIN, LPWAVEHDR, UINT) -> MMRESULT { return fake.calls.push_back("waveInUnprepareHeader"), 0; },
    [](HWAVEIN, LPWAVEHDR header, UINT) -> MMRESULT {
      fake.calls.push_back("waveInAddBuffer " + std::to_string(header->dwBufferLength));
      fake.inputHeader = header;
      return 0;
    },
    [](HWAVEIN) -> MMRESULT { return fake.calls.push_back("waveInStart"), 0; },
    [](HWAVEIN) -> MMRESULT {
      fake.calls.push_back("waveInReset");
      // Stands for a real device handing back a partly filled buffer when it is reset. The count
      // is cleared afterwards, so a second reset reports nothing more.
      if (fake.partialOnReset) ReportInputData(fake.partialOnReset);
      fake.partialOnReset = 0;
      return 0;
    },
    [](HWAVEIN) -> MMRESULT {
      fake.calls.push_back("waveInClose");
      fake.openDevices--;
      return 0;
    },
    [](LPHMIXER mixer, UINT, DWORD_PTR, DWORD_PTR, DWORD) -> MMRESULT {
      fake.calls.push_back("mixerOpen");
      *mixer = reinterpret_cast<HMIXER>(static_cast<uintptr_t>(0x7000));
      // The handle is filled in even when the result is an error, so the caller has to go by the
      // result and not by the handle.
      return fake.mixerResult;
    },
    [](HMIXEROBJ, LPMIXERLINEA line, DWORD) -> MMRESULT { return line->dwLineID = 3, 0; },
    [](HMIXEROBJ, LPMIXERLINECONTROLSA controls, DWORD) -> MMRESULT {
      return controls->pamxctrl->dwControlID = 9, 0;
    },
    [](HMIXEROBJ, LPMIXERCONTROLDETAILS details, DWORD) -> MMRESULT {
      // Reading and setting share one value, which a test may also change directly to play the
      // part of the user at the system's mixer.
      static_cast<MIXERCONTROLDETAILS_UNSIGNED*>(details->paDetails)->dwValue = fake.volume;
      return 0;
    },
    [](HMIXEROBJ, LPMIXERCONTROLDETAILS details, DWORD) -> MMRESULT {
      fake.volume = static_cast<MIXERCONTROLDETAILS_UNSIGNED*>(details->paDetails)->dwValue;
      return 0;
    },
    [](HMIXER) -> MMRESULT { return fake.calls.push_back("mixerClose"), 0; },
};

// --- sounds ---

std::string WaveSound(uint32_t channels, uint32_t rate, uint32_t bits, const std::string& samples) {
  // The header states the exact length of the samples, and no pad byte is added after an odd
  // number of them; a case that wants one appends it itself.
  SoundBytes header = WaveHeader(channels, rate, bits, static_cast<uint32_t>(samples.size()));
  return std::string(header.begin(), header.end()) + samples;
}

uint64_t clockMilliseconds = 0;
// Each reading moves the time on, so a loop that waits on this clock comes to its end without any
// real waiting.
uint64_t SteppingClock() { return clockMilliseconds += 20; }  // 20 ms at each reading

class SoundDevice : public KernelTest {
 protected:
  void SetUp() override {
    // The fresh fake and its table go in before the kernel starts, so that any device call made
    // during start-up is recorded too. QuietRun relies on this.
    fake = Fake();
    SetWinMMTable(&kFakeTable);
    KernelTest::SetUp();
    SetSymbolValue(InternSymbol("record-file"), NewStringCopy(scratch.File("recorded.wav").c_str()));
    // The selector handed to a recording adds 1 here each time it is sent, so a test can tell once
    // from twice or never.
    EvalText("(define completions 0)");
    EvalText("(define (recorded) (set! completions (+ completions 1)))");
  }
  void TearDown() override {
    // The kernel shuts down while the fake table is still in place, so devices closed at exit are
    // closed on the fake. Only after that does a count of 0 show that each open had its close.
    KernelTest::TearDown();
    SetWinMMTable(nullptr);
    // One test installs the stepping clock and leaves it in place; it is taken out here for the
    // tests that follow.
    SetMillisecondClock(nullptr);
    EXPECT_EQ(fake.openDevices, 0) << "a device left open";
  }
  Value Eval(const char* text) { return EvalText(text); }
  int32_t Number(const char* text) { return ValueToLong(EvalText(text)); }
  // Binds the bytes, in a handle, to a global name, so that the text a test evaluates can refer to
  // the sound.
  Value Sound(const char* name, const std::string& bytes) {
    Value v = NewHandleValue(HandleWith(bytes));
    SetSymbolValue(InternSymbol(name), v);
    return v;
  }
  // Matches the whole entry, so a waveInAddBuffer has to be asked for together with its size.
  int Count(const std::string& call) {
    int n = 0;
    for (const std::string& c : fake.calls) n += c == call;
    return n;
  }
  ScratchFolder scratch;
};

// An image with its RIFF size set.
std::string WithRiffSize(std::string image, uint32_t size) {
  // The size field is the four little-endian bytes at offset 4 and counts what follows it: an
  // image of 48 bytes holds 40.
  return ByteWriter(image).PutLittle32(4, size).Data();
}

TEST_F(SoundDevice, ImagesThatAreNotPlayableMakeNoDeviceCall) {
  const std::string wave = WaveSound(1, 11025, 8, "abcd");
  // The whole fmt chunk: 8 bytes of name and size, then 16 of format, at offsets 12 to 35.
  const std::string fmt = wave.substr(12, 24);
  // Each image breaks one rule and keeps the rest consistent. The second fmt chunk, for example,
  // raises the RIFF size to 36 + 24 + 4 = 64, which is right for its 72 bytes, so the size cannot
  // be what gets it refused.
  struct Case {
    const char* what;
    std::string image;
  } cases[] = {
      {"21 bytes", WaveSound(1, 11025, 8, "abcd").substr(0, 21)},
      {"two fmt chunks", WithRiffSize(wave.substr(0, 36) + fmt + wave.substr(36), 36 + 24 + 4)},
      {"a padded chunk past the RIFF size", WithRiffSize(WaveSound(1, 11025, 8, "abc") + '\0', 36 + 3)},
      {"nine channels", WaveSound(9, 11025, 8, std::string(9, 'x'))},
      {"a block align of 3 for mono 8-bit", wave.substr(0, 32) + '\3' + wave.substr(33)},
  };
  for (const Case& c : cases) {
    Sound("bad", c.image);
    EXPECT_EQ(Number("(play-sound bad)"), kWaveNotPlayable) << c.what;
  }
  // The list is not cleared between cases, so this covers them all: the images are refused before
  // the device is even asked about the format.
  EXPECT_TRUE(fake.calls.empty());
}

TEST_F(SoundDevice, EightBitStereoPlaysAndTheDeviceClosesAtItsDoneReport) {
  // The sound is done before its write returns, so play-sound has nothing left to wait for. The
  // fake's reset then reports done again, and the device must still be closed just once.
  fake.doneOnWrite = true;
  Sound("stereo", WaveSound(2, 11025, 8, "LRLR"));
  EXPECT_EQ(Number("(play-sound stereo)"), 0);
  EXPECT_EQ(fake.outputFormat.nChannels, 2);
  EXPECT_EQ(fake.outputFormat.nSamplesPerSec, 11025u);
  EXPECT_EQ(fake.outputFormat.wBitsPerSample, 8);
  // Two channels of one byte each make a frame of 2 bytes.
  EXPECT_EQ(fake.outputFormat.nBlockAlign, 2);
  EXPECT_EQ(fake.outputCallback, reinterpret_cast<DWORD_PTR>(ThreadSideCallback<WaveOutDone>));
  EXPECT_EQ(fake.played, std::vector<std::string>{"LRLR"});
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"waveOutQuery", "waveOutOpen", "waveOutPrepareHeader", "waveOutWrite",
                                                  "waveOutReset", "waveOutUnprepareHeader", "waveOutClose"}));
  EXPECT_EQ(Eval("(sound-playing?)"), NIL);
}

// sox writes 44509 bytes a second for 22254.5454 Hz in 16-bit mono, whose rate field holds 22254.
TEST_F(SoundDevice, TheDeviceIsGivenRateTimesBlockAlignWhateverByteRateTheFileNames) {
  fake.doneOnWrite = true;
  std::string wave = WaveSound(1, 22254, 16, "abcd");
  // The byte rate is the little-endian field at offset 28: DD AD 00 00 is 0xADDD, or 44509.
  wave.replace(28, 4, std::string("\xDD\xAD\x00\x00", 4));
  Sound("mac", wave);
  EXPECT_EQ(Number("(play-sound mac)"), 0);
  EXPECT_EQ(fake.outputFormat.nSamplesPerSec, 22254u);
  // 22254 frames of 2 bytes are 44508, one less than the file says.
  EXPECT_EQ(fake.outputFormat.nAvgBytesPerSec, 44508u);
  EXPECT_EQ(fake.played, std::vector<std::string>{"abcd"});
}

TEST_F(SoundDevice, AFormatTheDeviceRefusesIsNeverOpened) {
  fake.queryResult = WAVERR_BADFORMAT;
  Sound("tone", WaveSound(1, 11025, 8, "abcd"));
  EXPECT_EQ(Number("(play-sound tone)"), WAVERR_BADFORMAT);
  EXPECT_EQ(Number("(play-sound-background tone)"), WAVERR_BADFORMAT);
  // One query for each of the two calls; the refusal comes back as the answer, with no open tried.
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"waveOutQuery", "waveOutQuery"}));
}

TEST_F(SoundDevice, ABusyDeviceAnswersFourAfter120TicksOfPumping) {
  fake.openResult = MMSYSERR_ALLOCATED;
  // The wait runs on the stepping clock, so the test does not sit through it. More than 10 opens
  // show that the device is tried again during the wait and not just at its start and end.
  SetMillisecondClock(SteppingClock);
  Sound("tone", WaveSound(1, 11025, 8, "abcd"));
  const uint32_t start = TickCount();
  EXPECT_EQ(Number("(play-sound tone)"), MMSYSERR_ALLOCATED);
  EXPECT_GE(TickCount() - start, kDeviceBusyTicks);
  EXPECT_GT(Count("waveOutOpen"), 10);
}

TEST_F(SoundDevice, ABackgroundListPlaysInOrderOneDeviceAtATime) {
  Sound("one", WaveSound(1, 11025, 8, "one!"));
  Sound("two", WaveSound(1, 11025, 8, "two!"));
  Sound("three", WaveSound(1, 11025, 8, "three!"));
  EXPECT_EQ(Number("(play-sound-background (list one two three))"), 0);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(Eval("(sound-playing?)"), T);
    // The instance is read anew in each pass, since opening the device for the next sound may have
    // replaced it. The report and the events processed after it move the list on by one sound.
    ReportOutputDone(fake.outputInstance);
    ProcessEvents(0, 0);
  }
  EXPECT_EQ(Eval("(sound-playing?)"), NIL);
  EXPECT_EQ(fake.played, (std::vector<std::string>{"one!", "two!", "three!"}));
  // The highest count stays at 1 only if each device is closed before the next is opened.
  EXPECT_EQ(fake.mostOpenDevices, 1);
  EXPECT_EQ(Eval("Sound-Queue"), NIL);
  // An empty list plays nothing.
  fake.calls.clear();
  EXPECT_EQ(Number("(play-sound-background nil)"), 0);
  EXPECT_TRUE(fake.calls.empty());
}

// A list whose later sound would not play answers that sound's code with nothing played, as one
// whose first sound fails does; the sounds before it in the list do not hide it.
TEST_F(SoundDevice, ABackgroundListWithASoundThatWouldNotPlayAnswersItsCode) {
  const std::string good = WaveSound(1, 11025, 8, "good");
  Sound("one", good);
  Sound("two", WaveSound(1, 11025, 8, "two!"));
  // `cut` names a method of the view classes, which the fixture does not bind as a global.
  Sound("cut-short", good.substr(0, good.size() - 2));  // the data chunk runs past the end
  Sound("bad-header", ByteWriter(good).PutLittle16(20, 0x4711).Data());  // a format tag that is not PCM
  Sound("empty", "");
  struct Case {
    const char* list;
    int32_t code;
  } cases[] = {
      {"(list one cut-short)", kWaveNotPlayable},
      {"(list one two bad-header)", kWaveNotPlayable},
      {"(list one empty two)", kWaveNotPlayable},
      {"(list cut-short one)", kWaveNotPlayable},
  };
  for (const Case& c : cases) {
    fake.calls.clear();
    EXPECT_EQ(Number((std::string("(play-sound-background ") + c.list + ")").c_str()), c.code) << c.list;
    // Only opens are counted, not all calls: the good sounds ahead of the bad one may have been
    // put to the device as a format query.
    EXPECT_EQ(Count("waveOutOpen"), 0) << c.list;
    EXPECT_EQ(Eval("(sound-playing?)"), NIL) << c.list;
    EXPECT_EQ(Eval("Sound-Queue"), NIL) << c.list;
  }
  // A format the device refuses, asked of every sound of the list before any plays.
  fake.queryResult = WAVERR_BADFORMAT;
  fake.calls.clear();
  EXPECT_EQ(Number("(play-sound-background (list one two))"), WAVERR_BADFORMAT);
  EXPECT_EQ(Count("waveOutOpen"), 0);
  // Sounds that all play still play in turn, the first at once.
  fake.queryResult = MMSYSERR_NOERROR;
  fake.played.clear();
  EXPECT_EQ(Number("(play-sound-background (list one two))"), 0);
  ReportOutputDone(fake.outputInstance);
  ProcessEvents(0, 0);
  ReportOutputDone(fake.outputInstance);
  ProcessEvents(0, 0);
  EXPECT_EQ(fake.played, (std::vector<std::string>{"good", "two!"}));
  EXPECT_EQ(Eval("(sound-playing?)"), NIL);
}

TEST_F(SoundDevice, ALateOrRepeatedDoneReportLeavesTheNextSoundPlaying) {
  Sound("first", WaveSound(1, 11025, 8, "1111"));
  Sound("second", WaveSound(1, 11025, 8, "2222"));
  EXPECT_EQ(Number("(play-sound-background first)"), 0);
  // Kept because the second sound's open overwrites it in the fake. The two reports below carry
  // this old instance, and must be told apart from the second sound's by it.
  const DWORD_PTR firstInstance = fake.outputInstance;
  Eval("(stop-sounds)");
  EXPECT_EQ(Number("(play-sound-background second)"), 0);
  ReportOutputDone(firstInstance);
  ReportOutputDone(firstInstance);
  ProcessEvents(0, 0);
  EXPECT_EQ(Eval("(sound-playing?)"), T);
  ReportOutputDone(fake.outputInstance);
  ProcessEvents(0, 0);
  EXPECT_EQ(Eval("(sound-playing?)"), NIL);
}

std::string RecordedSamples(UINT count) {
  std::string samples(count, '\0');
  // The same pattern as ReportInputData writes, wrapping at 256: byte 37 is 259 - 256 = 3.
  for (UINT i = 0; i < count; i++) samples[i] = static_cast<char>(i * 7);
  return samples;
}

TEST_F(SoundDevice, ARecordingIsWrittenThenItsSelectorSentOnce) {
  EXPECT_EQ(Eval("(start-sound-recording record-file nil 500 'recorded)"), T);
  EXPECT_EQ(Count("waveInAddBuffer 22052"), 1);
  EXPECT_EQ(Eval("(sound-recording?)"), T);
  ReportInputData(22052);
  ProcessEvents(0, 0);
  // Events are processed a second time to show that the selector is not sent again.
  ProcessEvents(0, 0);
  EXPECT_EQ(Eval("(sound-recording?)"), NIL);
  EXPECT_EQ(Number("completions"), 1);
  const std::string file = ReadWholeFile(scratch.File("recorded.wav"));
  const SoundBytes header = WaveHeader(1, 22050, 16, 22052);
  EXPECT_TRUE(file == std::string(header.begin(), header.end()) + RecordedSamples(22052));
  // The input device stays open until the next stop, which sends nothing more.
  EXPECT_EQ(Count("waveInClose"), 0);
  Eval("(stop-sounds)");
  EXPECT_EQ(Count("waveInClose"), 1);
  EXPECT_EQ(Number("completions"), 1);
}

TEST_F(SoundDevice, StoppingMidRecordingWritesThePartMade) {
  EXPECT_EQ(Eval("(start-sound-recording record-file nil 500 'recorded)"), T);
  // Set once the recording is under way, so that the reset made by the stop hands back 1,000 of
  // the 22,052 bytes.
  fake.partialOnReset = 1000;
  Eval("(stop-sounds)");
  // The test processes no events in between: the stop itself has written the file and sent the
  // selector by the time it returns.
  EXPECT_EQ(Number("completions"), 1);
  EXPECT_EQ(Eval("(sound-recording?)"), NIL);
  const std::string file = ReadWholeFile(scratch.File("recorded.wav"));
  // An ASSERT, because substr below would throw on a file shorter than the header.
  ASSERT_EQ(file.size(), kWaveHeaderSize + 1000);
  EXPECT_TRUE(file.substr(kWaveHeaderSize) == RecordedSamples(1000));
}

TEST_F(SoundDevice, AThrowingSelectorPassesItsThrowOnAndIsCleared) {
  Eval("(define (throwing) (throw 'oops 5))");
  EXPECT_EQ(Eval("(start-sound-recording record-file nil 500 'throwing)"), T);
  ReportInputData(22052);
  // The catch answers 5 if the selector's throw comes through process-events, and 0 if
  // process-events simply returns.
  EXPECT_EQ(Number("(catch 'oops (process-events 0 nil nil) 0)"), 5);
  // A second report finds no selector to send.
  ReportInputData(22052);
  EXPECT_EQ(Number("(catch 'oops (process-events 0 nil nil) 0)"), 0);
  EXPECT_EQ(Eval("(sound-recording?)"), NIL);
}

TEST_F(SoundDevice, RecordingBufferSizesIn64Bits) {
  // Mono 16-bit at 22050 Hz is 44,100 bytes a second, so 500 ms take 22,050 bytes; the buffer has
  // 2 more, one sample.
  EXPECT_EQ(RecordingBufferSize(500), 22052);
  EXPECT_EQ(RecordingBufferSize(50000), 2205002);
  EXPECT_EQ(RecordingBufferSize(60000), 2646002);  // past 48.7 s, where 32 bits overflowed
  EXPECT_EQ(Eval("(start-sound-recording record-file nil 50000 'recorded)"), T);
  EXPECT_EQ(Count("waveInAddBuffer 2205002"), 1);
  Eval("(stop-sounds)");
  // A buffer no block can hold: nil, and no device opened.
  fake.calls.clear();
  // 50,000,000 ms would take about 2,205,000,000 bytes, more than the 2,147,483,647 a signed
  // 32-bit size can hold.
  EXPECT_EQ(Eval("(start-sound-recording record-file nil 50000000 'recorded)"), NIL);
  EXPECT_TRUE(fake.calls.empty());
}

TEST_F(SoundDevice, TheApplicationsVolumeHoldsWhileItIsInFront) {
  EXPECT_EQ(Eval("(set-sound-volume 30000)"), T);
  EXPECT_EQ(Number("(car (get-sound-volume))"), 30000);
  EXPECT_EQ(Eval("(set-sound-volume '(70000 5))"), T);
  // A volume above the range is held to 65535. The fake keeps only the first value it is given, so
  // the 5 is not looked at.
  EXPECT_EQ(fake.volume, 65535u);
  EXPECT_EQ(Eval("(set-sound-volume 30000)"), T);
  // Going behind gives the system back the volume it had before the application set its own;
  // coming to the front sets the 30000 again.
  BroadcastDeactivate();
  EXPECT_EQ(fake.volume, 65535u);
  BroadcastActivate();
  EXPECT_EQ(fake.volume, 30000u);
  // The user changes the system's volume while the application is behind: it is adopted.
  BroadcastDeactivate();
  fake.volume = 40000;
  // The volume found is 40000 and not the 65535 left behind, which is how a change by the user
  // shows. The application's 30000 is then not put back.
  BroadcastActivate();
  EXPECT_EQ(fake.volume, 40000u);
  EXPECT_EQ(Eval("(set-sound-volume 30000)"), T);
  MixerExit();
  // Exit restores the 40000 adopted from the user, not the 65535 the test began with.
  EXPECT_EQ(fake.volume, 40000u);
  EXPECT_EQ(Count("mixerClose"), 1);
}

TEST_F(SoundDevice, WithoutADeviceNothingPlaysRecordsOrSetsTheVolume) {
  // The format query still succeeds here, so the code play-sound answers comes from the failed
  // open.
  fake.devices = 0;
  fake.openResult = MMSYSERR_BADDEVICEID;
  fake.mixerResult = MMSYSERR_BADDEVICEID;
  Sound("tone", WaveSound(1, 11025, 8, "abcd"));
  EXPECT_EQ(Eval("(can-play-sound?)"), NIL);
  EXPECT_EQ(Number("(play-sound tone)"), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(Eval("(start-sound-recording record-file nil 500 'recorded)"), NIL);
  EXPECT_EQ(Eval("(get-sound-volume)"), NIL);
  EXPECT_EQ(Eval("(set-sound-volume 30000)"), NIL);
}

// A run that plays nothing calls nothing of WinMM, at start-up or exit.
class QuietRun : public SoundDevice {
 protected:
  void TearDown() override {
    // The fixture's own teardown goes first, so that calls made while the kernel exits are in the
    // list when it is checked.
    SoundDevice::TearDown();
    EXPECT_TRUE(fake.calls.empty());
  }
};

TEST_F(QuietRun, NoDeviceCallAtStartUpOrExit) { EXPECT_EQ(Eval("(sound-playing?)"), NIL); }

}  // namespace

// --- the system's own WinMM without any audio driver ---

// tests/services/no_sound.sh empties Wine's list of audio drivers and sets KAVREL_NO_SOUND.
class NoSoundDevice : public KernelTest {};

TEST_F(NoSoundDevice, NothingPlaysRecordsOrSetsTheVolume) {
  // Where there is an audio driver these expectations would not hold, so the test runs only when
  // the script has set the variable. The skip also leaves the test body at once.
  if (!getenv("KAVREL_NO_SOUND")) GTEST_SKIP() << "run by tests/services/no_sound.sh";
  ScratchFolder scratch;
  SetSymbolValue(InternSymbol("record-file"), NewStringCopy(scratch.File("recorded.wav").c_str()));
  SetSymbolValue(InternSymbol("tone"), NewHandleValue(HandleWith(WaveSound(1, 11025, 8, "abcd"))));
  EXPECT_EQ(EvalText("(can-play-sound?)"), NIL);
  EXPECT_EQ(ValueToLong(EvalText("(play-sound tone)")), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(ValueToLong(EvalText("(play-sound-background tone)")), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(EvalText("(start-sound-recording record-file nil 500 'recorded)"), NIL);
  EXPECT_EQ(EvalText("(get-sound-volume)"), NIL);
  EXPECT_EQ(EvalText("(set-sound-volume 30000)"), NIL);
  // A recording that could not start must not leave a file behind, not even an empty one.
  EXPECT_FALSE(PathExists(scratch.File("recorded.wav")));
}
