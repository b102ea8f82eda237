// The string primitives, and the buffer primitives given a string, at the far end of a long string:
// each reads the characters it works on and the string's block end, never the text before them.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "kernel/collector.h"
#include "kernel/eval.h"
#include "kernel/kstring.h"
#include "kernel/number.h"
#include "kernel/printer.h"
#include "kernel/symbol.h"
#include "tests/support/kernel_fixture.h"

namespace {

using StringFarEndTest = KernelTest;

constexpr uint32_t kLength = 1 << 20;
constexpr uint32_t kTailLength = 128;  // the bytes at the end left readable, beyond the calls' ranges

// Letters, and at the end a tail that the searches find: "END" at kLength - 20, a byte above
// 0x7F at kLength - 10.
std::string FarText() {
  std::string text(kLength, ' ');
  for (uint32_t i = 0; i < kLength; i++) text[i] = static_cast<char>('a' + i % 26);
  text.replace(kLength - 20, 3, "END");
  text[kLength - 10] = static_cast<char>(0xE9);
  return text;
}

// The whole pages of [from, to) no-access while it lives: a read there faults.
class NoAccessPages {
 public:
  NoAccessPages(const uint8_t* from, const uint8_t* to) {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const uintptr_t page = system.dwPageSize;
    first_ = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(from) + page - 1) & ~(page - 1));
    size_ = ((reinterpret_cast<uintptr_t>(to) & ~(page - 1)) - reinterpret_cast<uintptr_t>(first_));
    DWORD old;
    protected_ = VirtualProtect(first_, size_, PAGE_NOACCESS, &old) != 0;
  }
  ~NoAccessPages() {
    DWORD old;
    if (protected_) VirtualProtect(first_, size_, PAGE_READWRITE, &old);
  }
  NoAccessPages(const NoAccessPages&) = delete;
  NoAccessPages& operator=(const NoAccessPages&) = delete;
  bool Protected() const { return protected_; }

 private:
  uint8_t* first_;
  size_t size_;
  bool protected_;
};

struct FarCase {
  std::string form;      // `L` stands for kLength
  std::string expected;  // the printed answer, or "error N culprit"
};

std::string WithLength(std::string form) {
  for (size_t at; (at = form.find('L')) != std::string::npos;) form.replace(at, 1, std::to_string(kLength));
  return form;
}

// Each form is read before the text is made no-access (reading allocates), evaluated while it is
// (a collection would read every block: the heap is made roomy first, and none may run), and its
// answer printed once the pages are readable again.
TEST_F(StringFarEndTest, PrimitivesReadOnlyTheEndOfALongString) {
  if (Collector.torture) GTEST_SKIP() << "every allocation collects, which reads the whole text";
  TopLevelScope top;
  const std::vector<FarCase> cases = {
      {"(string-length far)", "1048576"},
      {"(empty-string? far)", "()"},
      {"(string-ref far (- L 1))", "118"},
      {"(string-ref far L)", "error 2 1048576"},
      {"(string-ref far (+ L 1))", "error 2 1048577"},
      {"(string-set! far (- L 2) 65)", "65"},
      {"(string-ref far (- L 2))", "65"},
      {"(string-set! far L 65)", "error 2 1048576"},
      {"(substring far (- L 5) L)", "rstAv"},
      {"(substring far (- L 5) (+ L 100))", "rstAv"},
      {"(substring far -5)", "rstAv"},
      {"(substring far (- L 5) nil)", "rstAv"},
      {"(substring far L (+ L 5))", ""},
      {"(string-position 69 far nil nil (- L 30))", "1048556"},
      {"(string-position 33 far nil nil (- L 30))", "()"},
      {"(string-position 97 far nil nil L)", "()"},
      {"(string-every '(114 115 116 65 118) far (- L 5) L)", "t"},
      {"(string-every '(114 115 116 65 118) far (- L 5) (+ L 9))", "t"},
      {"(search-buffer-subr \"END\" far (- L 100) L nil nil nil)", "(END . 1048556)"},
      {"(search-buffer-subr \"END\" far (- L 1) L t nil nil)", "(END . 1048556)"},
      {"(search-buffer-subr \"END\" far (- L 100) (+ L 1) nil nil nil)", "error 2 1048577"},
      {"(search-buffer-wild-card \"E?D\" far (- L 100) L nil nil)", "1048556"},
      {"(search-not-ascii far (- L 100) L)", "(() . 1048566)"},
      {"(buffer-get-string far nil (- L 5) L)", "rstAv"},
      {"(buffer-get-string far nil (- L 5) (+ L 1))", "error 2 1048577"},
      {"(string-set! far (- L 3) 0)", "0"},
      {"(string-length far)", "1048573"},
      {"(string-ref far (- L 4))", "115"},
      {"(string-ref far (- L 3))", "error 2 1048573"},
      {"(substring far (- L 5) L)", "rs"},
      {"(string-every '(114 115) far (- L 5) L)", "t"},
      {"(search-buffer-subr \"tAv\" far (- L 100) L nil nil nil)", "error 2 1048576"},
  };
  const std::string text = FarText();
  SymbolEntryOf(InternSymbol("far"))->value = NewStringCopy(text.c_str());
  CollectGarbage();
  std::vector<Value> forms;
  for (const FarCase& c : cases) forms.push_back(ReadForm(WithLength(c.form).c_str()));
  std::vector<Value> answers(cases.size(), NIL);
  std::vector<ErrorRecord> errors(cases.size(), ErrorRecord{0, 0, NIL});
  const uint32_t collections = Collector.collections;
  {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(StringText(SymbolEntryOf(InternSymbol("far"))->value));
    NoAccessPages guard(bytes, bytes + kLength - kTailLength);
    ASSERT_TRUE(guard.Protected());
    for (size_t i = 0; i < cases.size(); i++) errors[i] = QuietErrorOf([&] { answers[i] = Eval(forms[i]); });
    EXPECT_EQ(Collector.collections, collections) << "a collection ran while the text was no-access";
  }
  for (size_t i = 0; i < cases.size(); i++) {
    const std::string got = errors[i].kind ? "error " + std::to_string(errors[i].code) + " " +
                                                 StringText(PrintToString(errors[i].culprit))
                                           : StringText(PrintToString(answers[i]));
    EXPECT_EQ(got, cases[i].expected) << cases[i].form;
  }
}

}  // namespace
