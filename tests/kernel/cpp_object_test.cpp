// Native peers: kind predicates, the default stream operations, binding, and the end of a peer.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kernel/cpp_object.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/exceptions.h"
#include "kernel/frame.h"
#include "kernel/memory.h"
#include "kernel/number.h"
#include "kernel/pointer_type.h"
#include "kernel/symbol.h"
#include "storage/settings.h"
#include "tests/support/dialog_driver.h"

namespace {

// Checks the base class of native peers: what it answers when nothing is overridden, and how its
// default stream operations build on the few that a subclass provides. The small peers below
// override just enough to show this and record what reaches them. The first tests run without
// kernel memory, so the paths they take must not need it; the fixture sets it up for the tests
// that raise errors, intern symbols or wrap a peer in a Value.
typedef bool (CppObject::*Predicate)() const;

// Every predicate but IsCppObject, in table order.
const Predicate kOtherPredicates[] = {
    &CppObject::IsBhvDrag,          &CppObject::IsBhvDragAndDrop,    &CppObject::IsBhvGrow,
    &CppObject::IsStream,           &CppObject::IsInputStream,       &CppObject::IsSpareKind6,
    &CppObject::IsOutputStream,     &CppObject::IsObjFile,           &CppObject::IsSpareKind9,
    &CppObject::IsObjInputHandle,   &CppObject::IsInputStreamString, &CppObject::IsObjOutputHandle,
    &CppObject::IsObjInterface,     &CppObject::IsObjBehavior,       &CppObject::IsGrafPort,
    &CppObject::IsOffscreen,        &CppObject::IsObjWindow,         &CppObject::IsSpareKind18,
    &CppObject::IsObjChoice,        &CppObject::IsObjCheckbox,       &CppObject::IsObjTable,
    &CppObject::IsObjCaption,       &CppObject::IsObjPlainText,      &CppObject::IsObjText,
    &CppObject::IsSpareKind25,      &CppObject::IsObjMovie,          &CppObject::IsObjScrollSystem,
    &CppObject::IsObjPicture,       &CppObject::IsCloneTextWindow,   &CppObject::IsObjMenu,
    &CppObject::IsTextUndo,         &CppObject::IsTextStyle,         &CppObject::IsStyleTableEntry,
    &CppObject::IsLexerHandler,     &CppObject::IsLexer,             &CppObject::IsLexerTrans,
    &CppObject::IsLexerTransChar,   &CppObject::IsLexerTransCharset, &CppObject::IsLexerTransPred,
    &CppObject::IsLexerTransString, &CppObject::IsCharset,           &CppObject::IsLexerState,
    &CppObject::IsSpareKind43,      &CppObject::IsSpareKind44,       &CppObject::IsSpareKind45,
};
// The count is tied to the table at compile time: adding or dropping a row without changing 45
// fails the build.
static_assert(sizeof kOtherPredicates / sizeof kOtherPredicates[0] == 45, "46 predicates with IsCppObject");

// Counts its destruction, so a test sees when a peer ends.
class CountedPeer : public CppObject {
 public:
  explicit CountedPeer(int* destroyed) : destroyed_(destroyed) {}
  ~CountedPeer() override { ++*destroyed_; }

 private:
  // Not owned; the counter must outlive the peer, since the destructor writes through it.
  int* destroyed_;
};

// A stream of a fixed length that provides only the operations a stream must.
class TenByteStream : public CppObject {
 public:
  bool IsInputStream() const override { return true; }
  void SetStreamPos(uint32_t p) override { position = p; }
  uint32_t GetStreamPos() override { return position; }
  uint32_t GetStreamLength() override { return 10; }
  // The byte at position p is 'a' + p. At position 10 the result is -1 and the position stays, so
  // further reads keep reporting the end.
  int16_t ReadChar() override { return position < 10 ? static_cast<int16_t>('a' + position++) : -1; }
  uint32_t position = 0;
};

// Records each WriteBlock as one piece.
class BlockRecorder : public CppObject {
 public:
  bool IsOutputStream() const override { return true; }
  // Keeping the calls apart shows how the caller cut its text, not just the joined result.
  void WriteBlock(const void* buffer, uint32_t count) override {
    pieces.emplace_back(static_cast<const char*>(buffer), count);
  }
  std::vector<std::string> pieces;
};

// Takes single characters only.
class CharSink : public CppObject {
 public:
  // With WriteBlock left at its default, a block can reach this sink only byte by byte.
  void WriteChar(uint8_t byte) override { text += static_cast<char>(byte); }
  std::string text;
};

TEST(CppObjectTest, APlainPeerIsOnlyACppObject) {
  int destroyed = 0;
  CppObject* peer = new CountedPeer(&destroyed);
  EXPECT_TRUE(peer->IsCppObject());
  for (size_t i = 0; i < sizeof kOtherPredicates / sizeof kOtherPredicates[0]; i++) {
    // The trace number counts IsCppObject as 0, so a failure at 6 means IsSpareKind6.
    SCOPED_TRACE(i + 1);
    EXPECT_FALSE((peer->*kOtherPredicates[i])());
  }
  EXPECT_EQ(peer->name, NIL);
  EXPECT_EQ(peer->boundInstance, NIL);
  peer->Destroy();
  EXPECT_EQ(destroyed, 1);
}

TEST(CppObjectTest, AnInputOrOutputStreamIsAStream) {
  TenByteStream input;
  BlockRecorder output;
  EXPECT_TRUE(input.IsStream());
  EXPECT_TRUE(output.IsStream());
}

TEST(CppObjectTest, DefaultOperationsRestOnTheProvidedOnes) {
  TenByteStream s;
  s.SetStreamPos(4);
  // Each step moves the position: at 4, 10 - 4 = 6 bytes remain; back 2 gives 2, skipping c gives
  // 3, reading d gives 4, and the block from e to h ends at 8, so the request for 8 bytes gets the
  // last 2.
  EXPECT_EQ(s.GetStreamRemaining(), 6u);
  s.MoveStreamPos(-2);
  EXPECT_EQ(s.GetStreamPos(), 2u);
  s.SkipChar();
  EXPECT_EQ(s.ReadChar(), 'd');
  char buffer[10] = {};
  EXPECT_EQ(s.ReadBlock(buffer, 4), 4u);
  EXPECT_EQ(std::string(buffer), "efgh");
  EXPECT_EQ(s.ReadBlock(buffer, 8), 2u);  // stops at the end
  EXPECT_EQ(std::string(buffer, 2), "ij");
  s.FlushStream();
}

TEST(CppObjectTest, WriteBlockCrLfWritesEachCarriageReturnAsAPair) {
  BlockRecorder r;
  r.WriteBlockCrLf("A\r\rB", 4);
  // Each carriage return goes out as one block with its line feed, and no empty block is written
  // between two of them. A line feed already in the text passes unchanged within its run, as the
  // second call shows.
  EXPECT_EQ(r.pieces, (std::vector<std::string>{"A", "\r\n", "\r\n", "B"}));
  r.pieces.clear();
  r.WriteBlockCrLf("\rxy\n", 4);
  EXPECT_EQ(r.pieces, (std::vector<std::string>{"\r\n", "xy\n"}));
  CharSink sink;
  sink.WriteBlockCrLf("a\rb", 3);
  EXPECT_EQ(sink.text, "a\r\nb");
}

class CppObjectKernelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    InitMemory();
  }
  void TearDown() override { DisposeMemory(); }
};

TEST_F(CppObjectKernelTest, MissingStreamOperationsRaiseError47) {
  CppObject* peer = new CppObject;
  // GetStreamRemaining and SkipChar fail here too, because their defaults rest on operations that
  // the plain peer lacks.
  const std::function<void()> operations[] = {
      [&] { peer->SetStreamPos(0); }, [&] { peer->GetStreamPos(); },    [&] { peer->EndOfStream(); },
      [&] { peer->ReadChar(); },      [&] { peer->PeekChar(); },        [&] { peer->GetStreamLength(); },
      [&] { peer->WriteChar('x'); },  [&] { peer->GetStreamRemaining(); }, [&] { peer->SkipChar(); },
  };
  for (const auto& operation : operations) {
    // The driver must be in place before the call, since the error's dialog waits for an answer.
    DialogDriver driver(IDOK);
    EXPECT_THROW(operation(), KEr_Quit);
    driver.Wait();
    EXPECT_EQ(LastError.code, kErrNotSupported);
    EXPECT_EQ(LastError.culprit, NIL);
  }
  peer->Destroy();
}

TEST_F(CppObjectKernelTest, OpenBindsThePeerToTheCurrentObject) {
  Value name = MakeFixnum(12);
  // Open takes the peer's name from the value of this symbol, so the value must be set before Open
  // runs.
  InternSymbolValue("name", name);
  CppObject* peer = new CppObject;
  peer->Open();
  EXPECT_EQ(peer->name, name);
  EXPECT_EQ(peer->boundInstance, CurrentSelf);
  peer->DestroyC();
}

TEST_F(CppObjectKernelTest, TheCollectorsEndDestroysThePeerOnce) {
  int destroyed = 0;
  Value v = NewCppObjectValue(new CountedPeer(&destroyed));
  EXPECT_EQ(PointerTypeOf(v).Index(), kCppObjectType);
  EXPECT_NE(CppObjectOf(v), nullptr);
  // The first call ends the peer and leaves CppObjectOf answering null, so the second finds
  // nothing to destroy. The test must not call Destroy itself, because the finalizer does the
  // ending.
  FinalizeForeignPointer(v);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(CppObjectOf(v), nullptr);
  FinalizeForeignPointer(v);
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
