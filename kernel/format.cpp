// The format module: the directives of formatted output and the primitive format.
#include "kernel/format.h"

#include <cctype>
#include <string>

#include "kernel/big_integer.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/heap.h"
#include "kernel/kstring.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/number_text.h"
#include "kernel/printer.h"
#include "kernel/resource_hooks.h"
#include "kernel/stream.h"
#include "kernel/string_streams.h"

namespace {

constexpr int kParameterCount = 7;
constexpr size_t kFloatBufferSize = 1024;       // the f directive's text; wider fields are cut to fit
constexpr int32_t kMaxFloatField = 1000;        // width and digits of f beyond this are taken as this
constexpr int kGeneralPrecision = 6;            // digits of the general conversion, as printf's %g
constexpr int kPlainFloatWidth = 27;            // f without parameters: "%-27.6g", cut at the first blank
constexpr uint16_t kHexRadix = 16;
constexpr uint8_t kTilde = '~';
constexpr uint8_t kTab = 0x09;
constexpr uint8_t kBlank = ' ';
constexpr int kEndOfControl = -1;
constexpr Value kLowByte = 0xFF;     // the character of a c argument
constexpr Value kLowWord = 0xFFFF;   // the clause number of a [ argument, a signed 16-bit number

enum Presence : uint16_t { kAbsent = 0, kGivenNumber = 1, kGivenCharacter = 2 };

struct Parameter {
  uint16_t presence = kAbsent;
  int32_t value = 0;
};

[[noreturn]] void BadControl() { RaiseError(kErrBadArgument, NIL); }

// One run over a control string. Its state lives in the run, so a run started while another one
// prints (a print-self method that formats) leaves the outer run as it was.
class FormatRun {
 public:
  FormatRun(Value control, Value* args)
      : control_(control), length_(StringLength(control)), first_(args), cursor_(args), end_(args) {
    while (*end_ != END) end_++;
  }

  void Run() {
    while (pos_ < length_) {
      uint8_t c = At(pos_++);
      if (c == kTilde)
        Execute(ParseDirective(true));
      else
        WriteOutputChar(c);
    }
  }

 private:
  // The control text is fetched afresh: printing may let the string move.
  uint8_t At(uint32_t i) const { return i < length_ ? static_cast<uint8_t>(StringText(control_)[i]) : 0; }

  Value Required() {
    if (cursor_ == end_) BadControl();
    return *cursor_++;
  }

  bool Given(int k) const { return params_[k].presence != kAbsent; }
  int32_t Param(int k, int32_t absent) const { return Given(k) ? params_[k].value : absent; }

  // Parameters and modifiers after a tilde; answers the directive character, kEndOfControl when
  // the text ends first. Only a live directive consumes the argument of a "v" parameter.
  int ParseDirective(bool live) {
    colon_ = at_ = false;
    for (Parameter& p : params_) p = Parameter();
    for (int k = 0; k < kParameterCount && pos_ < length_;) {
      uint8_t c = At(pos_);
      if (isdigit(c)) {
        uint32_t n = 0;
        for (; pos_ < length_ && isdigit(At(pos_)); pos_++) n = n * 10 + (At(pos_) - '0');
        params_[k] = Parameter{kGivenNumber, static_cast<int32_t>(n)};
        continue;
      }
      if (c == ',') {
        k++;
      } else if (c == ':') {
        colon_ = true;
      } else if (c == '@') {
        at_ = true;
      } else if (c == 'v' || c == 'V') {
        params_[k] = Parameter{kGivenNumber, live ? GetFixnum(Required()) : 0};
      } else if (c == '#') {
        params_[k] = Parameter{kGivenNumber, static_cast<int32_t>(end_ - cursor_)};
      } else if (c == '\'') {
        pos_++;
        params_[k] = Parameter{kGivenCharacter, At(pos_)};
      } else {
        break;
      }
      pos_++;
    }
    if (pos_ >= length_) return kEndOfControl;
    return At(pos_++);
  }

  void Execute(int directive) {
    switch (directive) {
      case 'a': PrintAesthetic(Required()); return;
      case 'w': WriteValue(Required()); return;
      case 'y': DisplayValue(Required()); return;
      case 'c': {
        Value c = Required();
        Repeat(static_cast<uint8_t>(c & kLowByte), Param(0, 1));
        return;
      }
      case '%': Repeat(kNewline, Param(0, 1)); return;
      case 't': Repeat(kTab, Param(0, 1)); return;
      case '.': WriteOutputChar(static_cast<uint8_t>(DotMark)); return;
      case 'f': PrintFloat(Required()); return;
      case 'x': PrintHex(Required()); return;
      case 'i': PrintResourceString(); return;
      case 'p': Plural(); return;
      case '*': MoveCursor(); return;
      case '[': OpenConditional(); return;
      case ';':
        if (!inConditional_) BadControl();
        SkipPast(']');
        inConditional_ = false;
        return;
      case ']':
        if (!inConditional_) BadControl();
        inConditional_ = false;
        return;
      default: BadControl();
    }
  }

  void Repeat(uint8_t byte, int32_t n) {
    for (int32_t i = 0; i < n; i++) WriteOutputChar(byte);
  }

  // Padded to the width of parameter 0 with the character of parameter 3: after the text, or
  // before it with the at-sign; a longer text is written whole.
  void Padded(const std::string& text) {
    int32_t padding = Param(0, 0) - static_cast<int32_t>(text.size());
    uint8_t pad = static_cast<uint8_t>(Param(3, kBlank));
    if (at_) Repeat(pad, padding);
    for (char c : text) WriteOutputChar(static_cast<uint8_t>(c));
    if (!at_) Repeat(pad, padding);
  }

  void PaddedWhenWide(const std::string& text) {
    if (Given(0))
      Padded(text);
    else
      for (char c : text) WriteOutputChar(static_cast<uint8_t>(c));
  }

  void PrintAesthetic(Value v) {
    if (Given(0))
      Padded(StringText(PrintToString(v)));
    else
      PrintValue(v);
  }

  void PrintFloat(Value v) {
    double x = static_cast<double>(ValueToLongDouble(v));
    int32_t width = Param(0, 0);
    bool left = width < 0;  // a negative width left-justifies, as in printf
    if (left) width = -width;
    if (width > kMaxFloatField) width = kMaxFloatField;
    int32_t digits = Param(1, -1);
    if (digits > kMaxFloatField) digits = kMaxFloatField;
    char text[kFloatBufferSize];
    if (Given(1))
      FormatDouble(text, sizeof text, x, 'f', width, digits, left);
    else if (Given(0))
      FormatDouble(text, sizeof text, x, 'g', width, kGeneralPrecision, left);
    else
      FormatDouble(text, sizeof text, x, 'g', kPlainFloatWidth, kGeneralPrecision, true);
    std::string s = text;
    if (!Given(0) && !Given(1)) s = s.substr(0, s.find(' '));
    for (char& c : s)
      if (c == '.') c = DotMark;
    for (char c : s) WriteOutputChar(static_cast<uint8_t>(c));
  }

  // The magnitude in upper-case hexadecimal; error 2 for a value that is not an integer.
  void PrintHex(Value v) {
    BigInteger n;
    n.FromValue(v);
    n.Abs();
    std::string text(n.BitLength() / 4 + 2, '\0');
    text.resize(n.ToRadixText(&text[0], text.size(), kHexRadix));
    for (char& c : text) c = static_cast<char>(toupper(static_cast<uint8_t>(c)));
    PaddedWhenWide(text);
  }

  // The text of 'STR ' n, or with the colon the index-th string of 'STR#' n (empty when there is
  // none); numbers are the arguments' low 16 bits. A missing 'STR ' fails to lock: kernel error 60.
  void PrintResourceString() {
    int16_t id = static_cast<int16_t>(Required() & kLowWord);
    std::string text;
    if (colon_) {
      int16_t index = static_cast<int16_t>(Required() & kLowWord);
      uint8_t string[256];
      ReadIndString(string, id, index);
      text.assign(reinterpret_cast<const char*>(string + 1), string[0]);
    } else {
      Handle h = FetchResource(FourCharCode("STR "), id);
      HandleLock lock(h);
      const uint8_t* p = static_cast<const uint8_t*>(lock.Address());
      size_t size = static_cast<size_t>(GetHandleSize(h));
      text.assign(reinterpret_cast<const char*>(p + 1), p[0] < size ? p[0] : size - 1);
    }
    PaddedWhenWide(text);
  }

  // "s" for 2 or more; with the colon the argument before the cursor is used again.
  void Plural() {
    Value v;
    if (colon_) {
      if (cursor_ == first_) BadControl();
      v = cursor_[-1];
    } else {
      v = Required();
    }
    if (ValueToLongDouble(v) >= 2) WriteOutputChar('s');
  }

  void MoveCursor() {
    int64_t n = Param(0, at_ ? 0 : 1);
    int64_t at = at_ ? n : colon_ ? (cursor_ - first_) - n : (cursor_ - first_) + n;
    if (at < 0 || at > end_ - first_) BadControl();
    cursor_ = first_ + at;
  }

  void OpenConditional() {
    if (inConditional_) BadControl();
    if (at_) {
      if (Required() == NIL) {
        SkipPast(']');
        return;
      }
      cursor_--;
    } else if (colon_) {
      if (Required() != NIL) SkipPast(';');
    } else {
      int32_t k = Given(0) ? params_[0].value : static_cast<int16_t>(Required() & kLowWord);
      if (k > 0) SkipClauses(k);
    }
    inConditional_ = true;
  }

  // The next directive of the text, parsed without effect; error 2 at the end of the text and
  // for a conditional inside the one being skipped.
  int NextDirective() {
    while (pos_ < length_) {
      if (At(pos_++) != kTilde) continue;
      int directive = ParseDirective(false);
      if (directive == '[') BadControl();
      if (directive != kEndOfControl) return directive;
    }
    BadControl();
  }

  // Skips to after the next directive of that character; for ";" a closing "]" met first is error 2.
  void SkipPast(uint8_t terminator) {
    for (int d = NextDirective(); d != terminator; d = NextDirective())
      if (d == ']') BadControl();
  }

  // Skips k clauses; "~:;" selects the clause after it while clauses remain to be skipped.
  void SkipClauses(int32_t k) {
    for (;;) {
      int d = NextDirective();
      if (d == ']') BadControl();
      if (d == ';' && (colon_ || --k == 0)) return;
    }
  }

  Value control_;
  uint32_t length_;
  uint32_t pos_ = 0;
  Value* first_;
  Value* cursor_;
  Value* end_;
  bool colon_ = false;
  bool at_ = false;
  Parameter params_[kParameterCount];
  bool inConditional_ = false;
};

}  // namespace

// --- native operations ---

void FormatOutput(Value control, Value* args) {
  FormatRun run(control, args);
  run.Run();
  if (CurrentOutputStream) CurrentOutputStream->FlushStream();
}

// Destination t collects the text into a new string; any other destination selects the output
// as SetCurrentOutput does, and the result is t.
static Value FormatTo(Value destination, Value control, Value* args) {
  if (CurrentOutputStream) CurrentOutputStream->FlushStream();
  StringOutputStream text;
  OutputBinding binding;
  if (destination == T)
    binding.FromStream(&text);
  else
    binding.FromValue(destination);
  FormatOutput(string(control), args);
  return destination == T ? text.GetString() : T;
}

Value FormatToString(Value control, Value* args) { return FormatTo(T, control, args); }

// --- primitives ---

static Value PrimFormat(Value destination, Value control, Value* args) { return FormatTo(destination, control, args); }

// --- module ---

namespace {
class FormatModule : public Module {
 public:
  FormatModule() : Module("Kernel/Format") {}
  void Init() override {
    Module::Init();
    DefinePrimitive2Rest("format", PrimFormat);
  }
};
FormatModule module;
}  // namespace
Module& KernelFormatModule = module;
