// Base64 streams over memory: seeded random data round trips at several line lengths, with the
// line layout checked and the texts left for the host's own decoder (base64_host.sh); a stream
// that the collector ends finishes its text on a target that died with it.
#include <windows.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kernel/collector.h"
#include "kernel/handle_streams.h"
#include "storage/encoding.h"
#include "tests/support/kernel_fixture.h"
#include "tests/support/scratch_folder.h"

namespace {

class Base64Test : public KernelTest {};

std::string Encode(const std::string& bytes, int16_t lineLength) {
  ObjOutputHandle out;
  Base64Stream* encoder = new Base64Stream;
  encoder->SetTarget(&out, lineLength);
  for (char c : bytes) encoder->WriteChar(static_cast<uint8_t>(c));
  encoder->Destroy();
  Handle h = out.RemoveHandle();
  std::string text(static_cast<size_t>(GetHandleSize(h)), '\0');
  if (!text.empty()) {
    HandleLock lock(h);
    text.assign(static_cast<const char*>(lock.Address()), text.size());
  }
  DisposeHandle(h);
  return text;
}

// Lines of L characters when L is a positive multiple of 4 (the last may be shorter), the text
// ended by CR LF when L is positive, no CR or LF otherwise.
void ExpectLayout(const std::string& text, int16_t lineLength) {
  bool breaks = lineLength > 0 && lineLength % 4 == 0;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    bool last = end + 2 == text.size();
    if (breaks && !last) {
      EXPECT_EQ(end - start, static_cast<size_t>(lineLength));
    }
    if (!breaks) {
      EXPECT_TRUE(last);
    }
  }
  EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=\r\n"),
            std::string::npos);
}

// Reads the whole text back, then a byte at each of a few positions.
void ExpectDecodes(const std::string& text, int16_t lineLength, const std::string& bytes) {
  ObjInputHandle in;
  in.FromPointer(text.data(), static_cast<uint32_t>(text.size()));
  Base64Stream* decoder = new Base64Stream;
  decoder->SetTarget(&in, lineLength);
  EXPECT_EQ(decoder->GetStreamLength(), bytes.size());
  std::string read;
  for (int16_t c; (c = decoder->ReadChar()) >= 0;) read += static_cast<char>(c);
  EXPECT_EQ(read, bytes);
  EXPECT_TRUE(decoder->EndOfStream());
  for (size_t p : {size_t{0}, bytes.size() / 2, bytes.size() - 1}) {
    if (p >= bytes.size()) continue;
    decoder->SetStreamPos(static_cast<uint32_t>(p));
    EXPECT_EQ(decoder->PeekChar(), static_cast<uint8_t>(bytes[p])) << p;
    EXPECT_EQ(decoder->GetStreamPos(), p);
  }
  decoder->Destroy();
}

// The texts of 5000 random bytes stay in the current folder, for the host's decoder.
TEST_F(Base64Test, RandomDataRoundTripsAtEachLineLength) {
  std::mt19937 random(21);
  for (int16_t lineLength : {76, 0, 10, 8, 5, -4}) {
    for (size_t size : {0, 1, 2, 3, 56, 57, 58, 1000, 5000}) {
      SCOPED_TRACE(std::to_string(lineLength) + " " + std::to_string(size));
      std::string bytes(size, '\0');
      for (char& c : bytes) c = static_cast<char>(random());
      std::string text = Encode(bytes, lineLength);
      EXPECT_EQ(text.size() - text.find_last_not_of("\r\n") - 1, lineLength > 0 && size ? 2u : 0u);
      ExpectLayout(text, lineLength);
      ExpectDecodes(text, lineLength, bytes);
      if (size == 5000) {
        std::string name = "random" + std::to_string(lineLength);
        WriteWholeFile(name + ".bin", bytes);
        WriteWholeFile(name + ".b64", text);
      }
    }
  }
}

__attribute__((noinline)) void WriteThroughStreamsNobodyKeeps() {
  EvalText("(let ((_e (encoder (open-file)))) (prin \"abcd\" _e) nil)");
}

// Both the stream and its target file die in one collection: the text is ended before the file
// is closed.
TEST_F(Base64Test, AStreamTheCollectorEndsFinishesItsText) {
  EvalText("(define b64 (new-class 'b64 Base64-Stream))");
  EvalText("(b64 (defslot stream :default nil))");
  EvalText("(b64 (defslot line-length :default 76))");
  EvalText("(define (encoder _target) (let ((_o (make-instance b64))) (_o (set 'stream _target) (link-object) (open)) _o))");
  EvalText("(define file-class (new-class 'file-class obj-file))");
  EvalText("(file-class (defslot mode :default 'output))");
  EvalText("(file-class (defslot pathname :default \"collected.b64\"))");
  EvalText("(define (open-file) (let ((_f (make-instance file-class))) (_f (link-object) (open)) _f))");
  WriteThroughStreamsNobodyKeeps();
  ScrubStack();
  CollectGarbage(true);
  CollectGarbage(true);
  EXPECT_EQ(ReadWholeFile("collected.b64"), "YWJjZA==\r\n");
  DeleteFileA("collected.b64");
}

}  // namespace
