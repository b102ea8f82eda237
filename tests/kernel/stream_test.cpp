// Streams: string and handle streams, the character-set filters, the output binding, the block
// copy, loading from a stream and the output-stream primitives.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/exceptions.h"
#include "kernel/filter_streams.h"
#include "kernel/frame.h"
#include "kernel/handle_streams.h"
#include "kernel/heap.h"
#include "kernel/kstring.h"
#include "kernel/number.h"
#include "kernel/pointer_type.h"
#include "kernel/send.h"
#include "kernel/stream.h"
#include "kernel/string_streams.h"
#include "kernel/symbol.h"
#include "tests/support/kernel_fixture.h"
#include "tests/support/number_support.h"
#include "tests/support/text_support.h"

namespace {

using StreamTest = KernelTest;

// Reads from the current position until ReadChar answers a negative value. Bytes of 0x80 and above
// arrive as positive numbers, so they do not end the loop.
std::string ReadAll(CppObject* stream) {
  std::string text;
  for (int16_t c = stream->ReadChar(); c >= 0; c = stream->ReadChar()) text.push_back(static_cast<char>(c));
  return text;
}

// The handle stays locked until the bytes are copied. The length comes from the handle's size, so
// zero bytes are kept and spare room at the end would show.
std::string HandleText(Handle h) {
  HandleLock lock(h);
  return std::string(static_cast<const char*>(lock.Address()), GetHandleSize(h));
}

// The capacity shows through SetStreamPos, which stops one byte before it.
uint32_t Capacity(ObjOutputHandle& stream) {
  // This moves the stream's position, so callers ask for the capacity last. A stream without
  // storage would answer 1, as its position stays 0.
  stream.SetStreamPos(UINT32_MAX);
  return stream.GetStreamPos() + 1;
}

// The thrown value of a throw to bad-character, caught by a catch frame for that tag. The top
// frame of a chain catches nothing, so the catch frame gets a frame below it.
Value BadCharacterThrown(const std::function<void()>& body) {
  DynamicFrame top;
  top.MakeCurrent();
  CatchFrame frame(BadCharacterTag);
  frame.MakeCurrent();
  try {
    body();
  } catch (const KEr_Thrower& thrown) {
    EXPECT_EQ(thrown.tag, BadCharacterTag);
    return thrown.value;
  }
  // Reached only when body returns normally. The NIL returned then also fails the caller's
  // comparison with a character code.
  ADD_FAILURE() << "no throw to bad-character";
  return NIL;
}

TEST_F(StreamTest, StringOutputCollectsEverythingInOrderAndResets) {
  StringOutputStream stream;
  std::string expected;
  for (int i = 0; i < 2500; i++) {
    char c = static_cast<char>('a' + i % 26);
    stream.WriteChar(static_cast<uint8_t>(c));
    expected.push_back(c);
  }
  EXPECT_EQ(StringText(stream.GetString()), expected);
  EXPECT_EQ(StringText(stream.GetString()), expected);  // the stream keeps its contents
  stream.Reset();
  EXPECT_STREQ(StringText(stream.GetString()), "");
  EXPECT_TRUE(stream.EndOfStream());
}

// The text collected past its first blocks comes back whole after a reset too, and its memory goes
// back at the reset and at the stream's end.
TEST_F(StreamTest, StringOutputGrowsPastItsBlocksAndGivesItsMemoryBack) {
  // Measured before any stream exists, so that the last check also covers what the stream takes
  // while it is being built.
  const int32_t before = FreeMem();
  {
    StringOutputStream stream;
    for (int round = 0; round < 2; round++) {
      std::string expected;
      for (int i = 0; i < 100000; i++) {
        // The second round's letters are shifted by one from the first's, so text left over from
        // before the reset would not pass as new.
        char c = static_cast<char>('a' + (i * 7 + round) % 26);
        stream.WriteChar(static_cast<uint8_t>(c));
        expected.push_back(c);
      }
      EXPECT_EQ(StringText(stream.GetString()), expected);
      stream.Reset();
      EXPECT_EQ(FreeMem(), before);
    }
    // This text is not reset, so the memory it holds can only come back when the stream ends with
    // the block. The check below makes sure that there is something to give back.
    for (int i = 0; i < 3000; i++) stream.WriteChar('x');
    EXPECT_LT(FreeMem(), before);
    EXPECT_EQ(StringLength(stream.GetString()), 3000u);
  }
  EXPECT_EQ(FreeMem(), before);
}

TEST_F(StreamTest, StringInputReadsPeeksAndStopsAtItsEnd) {
  InputStreamString stream;
  stream.FromString(NewStringCopy("abc"));
  EXPECT_EQ(stream.PeekChar(), 'a');
  EXPECT_EQ(stream.ReadChar(), 'a');
  // The length is that of the whole string, not of what is left after the first read.
  EXPECT_EQ(stream.GetStreamLength(), 3u);
  char buffer[8];
  EXPECT_EQ(stream.ReadBlock(buffer, sizeof buffer), 2u);  // fewer left than asked
  EXPECT_EQ(std::string(buffer, 2), "bc");
  EXPECT_EQ(stream.ReadChar(), -1);
  stream.SetStreamPos(1);
  EXPECT_FALSE(stream.EndOfStream());
  // A position past the end is clamped to the length, 3, rather than refused.
  stream.SetStreamPos(100);
  EXPECT_EQ(stream.GetStreamPos(), 3u);
  EXPECT_TRUE(stream.EndOfStream());
}

TEST_F(StreamTest, HandleInputReadsTheHandleAndDisposesItOnlyWhenAsked) {
  for (bool dispose : {false, true}) {
    Handle h = NewHandleOrError(5);
    memcpy(HLock(h), "hello", 5);
    HUnlock(h);
    {
      ObjInputHandle stream;
      stream.FromHandle(h);
      stream.SetDisposeHandle(dispose);
      stream.SetStreamPos(3);
      EXPECT_EQ(ReadAll(&stream), "lo");
      stream.SetStreamPos(99);
      EXPECT_TRUE(stream.EndOfStream());
      stream.SetStreamPos(0);
      char buffer[16];
      EXPECT_EQ(stream.ReadBlock(buffer, sizeof buffer), 5u);
      EXPECT_EQ(stream.ReadChar(), -1);
    }
    EXPECT_EQ(IsLiveHandle(h), !dispose);
    // Without the dispose flag the handle still belongs to the test, which has to free it.
    if (!dispose) DisposeHandle(h);
  }
}

TEST_F(StreamTest, HandleInputOverAnEmptyHandleIsAtItsEnd) {
  Handle h = NewHandleOrError(0);
  ObjInputHandle stream;
  stream.FromHandle(h);
  EXPECT_TRUE(stream.EndOfStream());
  EXPECT_EQ(stream.ReadChar(), -1);
  DisposeHandle(h);
}

TEST_F(StreamTest, HandleOutputGrowsByTheGivenSteps) {
  struct Case {
    int written;
    uint32_t capacity;
  };
  // Pairs such as 1024 and 1025 sit on the two sides of a growth step. The steps are 1024 bytes
  // until a quarter of the old capacity is larger: 4096 grows by 1024 to 5120, and 5120 grows by
  // 1280 to 6400.
  const Case cases[] = {{1, 1024},    {1024, 1024}, {1025, 2048}, {2049, 3072},
                        {3073, 4096}, {4097, 5120}, {5121, 6400}};
  for (const Case& c : cases) {
    ObjOutputHandle stream;
    for (int i = 0; i < c.written; i++) stream.WriteChar('x');
    EXPECT_EQ(Capacity(stream), c.capacity) << c.written;
  }
  ObjOutputHandle block;
  std::vector<char> bytes(5000, 'y');
  block.WriteBlock(bytes.data(), 5000);  // needs 5000: grows by a quarter of that
  EXPECT_EQ(Capacity(block), 6250u);
}

TEST_F(StreamTest, HandleOutputKeepsItsBytesAcrossGrowthAndHandsThemOver) {
  ObjOutputHandle stream;
  std::string expected;
  for (int i = 0; i < 3000; i++) {
    char c = static_cast<char>('0' + i % 10);
    stream.WriteChar(static_cast<uint8_t>(c));
    expected.push_back(c);
  }
  stream.WriteBlock("tail", 4);
  expected += "tail";
  EXPECT_EQ(stream.GetStreamPos(), expected.size());
  // Removing the handle passes its ownership to the caller and leaves the stream without one, so
  // later writes and a second removal raise an error. The handle's size is then 3004, the bytes
  // written, without the unused capacity.
  Handle h = stream.RemoveHandle();
  EXPECT_EQ(HandleText(h), expected);
  ExpectKernelError([&] { stream.WriteChar('z'); }, kErrNotSupported, NIL);
  ExpectKernelError([&] { stream.RemoveHandle(); }, kErrNotSupported, NIL);
  DisposeHandle(h);
}

TEST_F(StreamTest, GetHandleAnswersOneValueThatTheStreamDisposes) {
  auto* stream = new ObjOutputHandle;
  stream->WriteBlock("abc", 3);
  // Asking for the value a second time gives the same one, so there is a single owner of the raw
  // handle. From the first request on, the stream refuses writes.
  Value handle = stream->GetHandleValue();
  EXPECT_EQ(stream->GetHandleValue(), handle);
  Handle h = GetRawHandle(handle);
  EXPECT_EQ(HandleText(h), "abc");
  ExpectKernelError([&] { stream->WriteChar('z'); }, kErrNotSupported, NIL);
  stream->Destroy();
  EXPECT_FALSE(IsLiveHandle(h));
  // The value outlives the stream and must not keep the number of a disposed handle, so its raw
  // handle reads as 0.
  EXPECT_EQ(GetRawHandle(handle), 0);
}

TEST_F(StreamTest, HandleOutputPositionStaysWithinTheCapacity) {
  ObjOutputHandle stream;
  stream.SetStreamPos(10);
  EXPECT_EQ(stream.GetStreamPos(), 0u);  // no capacity yet
  stream.WriteBlock("abcdef", 6);
  // Going back overwrites without inserting: 'X' replaces 'c' at offset 2 and leaves the position
  // at 3. The position is then put back at 6, the end of the text, before the handle is taken.
  stream.SetStreamPos(2);
  stream.WriteChar('X');
  stream.SetStreamPos(6);
  Handle h = stream.RemoveHandle();
  EXPECT_EQ(HandleText(h), "abXdef");
  DisposeHandle(h);
}

TEST_F(StreamTest, CrLfWritingDoublesEveryCarriageReturnOnly) {
  ObjOutputHandle stream;
  // A line feed is added after each carriage return, whatever follows it. The input's last two
  // bytes are already a CR LF pair, and they come out as CR LF LF.
  stream.WriteBlockCrLf("a\rb\r\r\n", 6);
  Handle h = stream.RemoveHandle();
  EXPECT_EQ(HandleText(h), "a\r\nb\r\n\r\n\n");
  DisposeHandle(h);
}

TEST_F(StreamTest, MacStreamConvertsBothWaysAndRefusesWhatItCannotHold) {
  ObjOutputHandle target;
  MacStream mac;
  mac.SetTarget(&target);
  mac.WriteChar(0xE9);                 // Windows e acute is Mac 0x8E
  mac.WriteBlock("a\xE9", 2);
  EXPECT_EQ(BadCharacterThrown([&] { mac.WriteChar(0x80); }), MakeFixnum(128));  // the euro sign
  // The whole block is refused, not just its last byte: the "ok" before the bad byte is missing
  // from the text checked below.
  EXPECT_EQ(BadCharacterThrown([&] { mac.WriteBlock("ok\x80", 3); }), MakeFixnum(128));
  Handle h = target.RemoveHandle();
  // The literal is split because the 'a' would otherwise be taken as another digit of the hex
  // escape.
  EXPECT_EQ(HandleText(h), "\x8E" "a\x8E");
  DisposeHandle(h);

  ObjInputHandle source;
  source.FromPointer("\x8E\xB0", 2);
  mac.SetTarget(&source);
  EXPECT_EQ(mac.PeekChar(), 0xE9);
  EXPECT_EQ(mac.ReadChar(), 0xE9);
  // The unconvertible byte 0xB0 is consumed even though reading it throws, which is why the next
  // read finds the end. The thrown value is the byte as it stands in the source, 176.
  EXPECT_EQ(BadCharacterThrown([&] { mac.ReadChar(); }), MakeFixnum(176));
  EXPECT_EQ(mac.ReadChar(), -1);
  source.SetStreamPos(0);
  uint8_t block[2];
  EXPECT_EQ(BadCharacterThrown([&] { mac.ReadBlock(block, 2); }), MakeFixnum(176));
}

TEST_F(StreamTest, PCStreamPassesWindowsTextUnchangedAndRefusesTheRest) {
  ObjOutputHandle target;
  PCStream pc;
  pc.SetTarget(&target);
  pc.WriteChar(0xE9);
  pc.WriteBlock("xy", 2);
  EXPECT_EQ(BadCharacterThrown([&] { pc.WriteBlock("a\x80", 2); }), MakeFixnum(128));
  // The position is asked of the target, which holds one byte from WriteChar and two from the
  // first block.
  EXPECT_EQ(pc.GetStreamPos(), 3u);  // a refused block writes nothing
  Handle h = target.RemoveHandle();
  EXPECT_EQ(HandleText(h), "\xE9xy");
  DisposeHandle(h);

  ObjInputHandle source;
  source.FromPointer("\xE9\x8E", 2);
  pc.SetTarget(&source);
  EXPECT_EQ(pc.ReadChar(), 0xE9);
  EXPECT_EQ(BadCharacterThrown([&] { pc.ReadChar(); }), MakeFixnum(0x8E));
  // As with the Mac filter, the refused byte has been consumed, so the source is at its end.
  EXPECT_TRUE(pc.EndOfStream());
}

TEST_F(StreamTest, FilterWithoutTargetRaisesError47) {
  MacStream mac;
  // Reading and asking for the position both need the target, so both raise the error instead of
  // answering an end of stream or 0.
  ExpectKernelError([&] { mac.ReadChar(); }, kErrNotSupported, NIL);
  ExpectKernelError([&] { mac.GetStreamPos(); }, kErrNotSupported, NIL);
}

TEST_F(StreamTest, BadCharacterWithoutCatchIsError17) {
  ObjInputHandle source;
  source.FromPointer("\xB0", 1);
  MacStream mac;
  mac.SetTarget(&source);
  // The same refused byte as in the tests above, but with no catch frame set up for the tag. The
  // throw then turns into a kernel error that carries the tag as its argument.
  ExpectKernelError([&] { mac.ReadChar(); }, kErrNoCatch, BadCharacterTag);
}

TEST_F(StreamTest, OutputBindingsNestAndRestoreAlsoWhenAnExceptionPasses) {
  StringOutputStream outer, inner;
  CurrentOutputStream = nullptr;
  WriteOutputChar('x');  // no current output: dropped
  {
    OutputBinding a;
    a.FromStream(&outer);
    WriteOutputChar('1');
    // The exception leaves the block while b is bound, so only b's destructor can put outer back.
    // The '3' written afterwards shows that it did.
    try {
      OutputBinding b;
      b.FromStream(&inner);
      WriteOutputChar('2');
      throw KEr_Quit();
    } catch (const KEr_Quit&) {
    }
    EXPECT_EQ(CurrentOutputStream, &outer);
    WriteOutputChar('3');
  }
  EXPECT_EQ(CurrentOutputStream, nullptr);
  EXPECT_STREQ(StringText(outer.GetString()), "13");
  EXPECT_STREQ(StringText(inner.GetString()), "2");
}

// A language stream that output is bound to, held by nothing else.
struct CountedSink : CppObject {
  // Static, because the count is read after the sinks themselves may be gone.
  static int destroyed;
  bool IsOutputStream() const override { return true; }
  void WriteChar(uint8_t byte) override { text += static_cast<char>(byte); }
  void Destroy() override {
    destroyed++;
    CppObject::Destroy();
  }
  std::string text;
};
int CountedSink::destroyed = 0;

// Kept out of line so that the object's value does not stay in the test's own stack frame, where
// it could keep the object alive and hide a missing root.
__attribute__((noinline)) void BindToFreshObject(OutputBinding& binding, CountedSink* sink) {
  Value object = StreamObject(sink);
  // Gives the native stream its way back to the language object that stands for it.
  sink->boundInstance = object;
  binding.FromValue(object);
}

// The current output stream and the one that a binding will restore are roots: their objects
// live while output may still go to them.
TEST_F(StreamTest, TheStreamsThatOutputIsBoundToOutliveCollections) {
  TopLevelScope top;
  CountedSink::destroyed = 0;
  CountedSink* outer = new CountedSink;
  CountedSink* inner = new CountedSink;
  OutputBinding outerBinding;
  BindToFreshObject(outerBinding, outer);
  {
    OutputBinding innerBinding;
    BindToFreshObject(innerBinding, inner);
    // Clears leftovers of the calls above from the stack, so that the bindings alone account for
    // the survival of both objects. At this point inner is the current stream, and outer is known
    // only as the one innerBinding will restore.
    ScrubStack();
    CollectGarbage(true);
    EXPECT_EQ(CountedSink::destroyed, 0);
    WriteOutputChar('i');
    EXPECT_EQ(inner->text, "i");
  }
  ScrubStack();
  // From here on inner must not be used, as this collection destroys it.
  CollectGarbage(true);
  EXPECT_EQ(CountedSink::destroyed, 1);  // the inner one, no longer bound
  WriteOutputChar('o');
  EXPECT_EQ(outer->text, "o");
}

TEST_F(StreamTest, BindingToNilSelectsTheDefaultOutputStreamWhenOneIsSet) {
  StringOutputStream current, fallback;
  OutputBinding outer;
  outer.FromStream(&current);
  {
    OutputBinding b;
    // With no default set, binding to NIL keeps the current stream; once a default is set, the
    // same call selects that instead.
    b.FromValue(NIL);
    EXPECT_EQ(CurrentOutputStream, &current);
  }
  DefaultOutputStream = &fallback;
  {
    OutputBinding b;
    b.FromValue(NIL);
    EXPECT_EQ(CurrentOutputStream, &fallback);
  }
  // The default points at a local of this test, so it has to be cleared before the test ends.
  DefaultOutputStream = nullptr;
  // A value that is no stream raises an error and leaves the current output as it was.
  ExpectKernelError([] { SetCurrentOutput(MakeFixnum(5)); }, kErrNoNativePeer, MakeFixnum(5));
  EXPECT_EQ(CurrentOutputStream, &current);
}

TEST_F(StreamTest, CopyMovesTheBytesInChunksAndReportsAShortRead) {
  std::vector<uint8_t> bytes(600000);
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<uint8_t>(i * 7);
  ObjInputHandle source;
  source.FromPointer(bytes.data(), static_cast<uint32_t>(bytes.size()));
  ObjOutputHandle destination;
  // Static so that the callback, which captures nothing, can reach them; they therefore need
  // setting to 0 by hand.
  static uint32_t chunks, total;
  chunks = total = 0;
  CopyStreamBytes(&source, &destination, 599999, [](uint8_t*, uint32_t n) {
    chunks++;
    total += n;
  });
  // Two calls for 599999 bytes mean that the copy works in large pieces and that the callback
  // hears of each, the shorter last one included.
  EXPECT_EQ(chunks, 2u);
  EXPECT_EQ(total, 599999u);
  Handle h = destination.RemoveHandle();
  EXPECT_EQ(HandleText(h), std::string(bytes.begin(), bytes.end() - 1));
  DisposeHandle(h);
  ObjOutputHandle more;
  // The first copy left one byte of the 600000 in the source, so asking for two comes up short and
  // raises the error with -1.
  ExpectKernelError([&] { CopyStreamBytes(&source, &more, 2); }, kErrInputOutput, MakeFixnum(-1));
}

TEST_F(StreamTest, LoadFromStreamEvaluatesEachFormAndRefusesAStrayClose) {
  Value a = InternSymbolValue("load-test-a", NIL);
  // The input ends in a comment after the last form, which counts as a clean end.
  BytesInput forms("(set! load-test-a 7) 1 ;done\n");
  LoadFromStream(forms.Stream());
  EXPECT_EQ(GetSymbolValue(a), MakeFixnum(7));
  EXPECT_EQ(CurrentSelf, ROOT_CLASS);

  BytesInput stray("(set! load-test-a 2) )");
  ExpectKernelError([&] { LoadFromStream(stray.Stream()); }, kErrEndOfInput, NIL);
  // The form before the stray parenthesis has already taken effect: forms are evaluated as they
  // are read, and an error does not undo the earlier ones.
  EXPECT_EQ(GetSymbolValue(a), MakeFixnum(2));
  BytesInput open("(set! load-test-a");
  ExpectKernelError([&] { LoadFromStream(open.Stream()); }, kErrEndOfInput, NIL);
}

TEST_F(StreamTest, WithOutputToStreamRebindsTheDefaultForTheCall) {
  auto* peer = new StringOutputStream;
  Value stream = StreamObject(peer);
  Value seen = InternSymbolValue("seen-default", NIL);
  // The function leaves a mark in seen-default to show that it ran, and its result, 5, must come
  // back through with-output-to-stream.
  Value fn = Eval(BytesInput("(lambda () (set! seen-default 1) 5)").Read());
  Value with = GetSymbolValue(InternSymbol("with-output-to-stream"));
  EXPECT_EQ(CallFunction(with, stream, fn, END), MakeFixnum(5));
  EXPECT_EQ(GetSymbolValue(seen), MakeFixnum(1));
  EXPECT_EQ(DefaultOutputStream, nullptr);
  CallFunction(GetSymbolValue(InternSymbol("set-default-output-stream")), stream, END);
  EXPECT_EQ(DefaultOutputStream, peer);
  // Cleared before EndStreamObject below, so that the default does not go on naming a stream that
  // has ended.
  DefaultOutputStream = nullptr;
  // NIL is refused here, unlike in a binding from NIL, which falls back to the default or the
  // current stream.
  ExpectKernelError([&] { CallFunction(with, NIL, fn, END); }, kErrNoNativePeer, NIL);
  ExpectKernelError([&] { CallFunction(with, MakeFixnum(1), fn, END); }, kErrNoNativePeer, MakeFixnum(1));
  EndStreamObject(stream);
}

}  // namespace
