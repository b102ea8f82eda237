// The description of an application folder: its manifest, Kavrel data read by the reader, naming
// the creator, the settings and memory budget, the version texts, the source files of the program
// units in order, and the other resources with their data (packaging/README.md gives the forms).
#include "packaging/manifest.h"

#include <climits>
#include <cstring>
#include <initializer_list>
#include <map>
#include <set>

#include "kernel/kstring.h"
#include "kernel/number.h"
#include "kernel/symbol.h"
#include "packaging/form_reader.h"
#include "packaging/packaging_error.h"

namespace {

constexpr size_t kCodeLength = 4;      // types and creators
constexpr size_t kMaxTitleLength = 40;  // the settings keep 41 bytes for the title and its zero
constexpr size_t kMaxNameLength = 255;
constexpr int32_t kMaxStrings = 32767;  // an 'STR#' count is a signed 16-bit number
constexpr uint8_t kStorableAttributes = 0x7C;  // system heap, purgeable, locked, protected, preload
constexpr uint8_t kFirstControlCharacter = 0x80, kLastControlCharacter = 0x9F;  // not Latin-1

// Bits 0x08 and 0x40 have no name here, so a manifest can set them only by giving the flags as an
// integer, which Bits takes from 0 to 255.
const std::map<std::string, uint8_t> kFlagNames = {{"menu-bar", 0x01},      {"borderless", 0x02},
                                                   {"topmost", 0x04},       {"quicktime", 0x10},
                                                   {"black-desktop", 0x20}, {"maximised", 0x80}};
// ReadSettings also takes the language as an integer and holds it to 0 to 2, the values of this
// table; a language added here needs that limit raised as well.
const std::map<std::string, uint8_t> kLanguageNames = {{"english", 0}, {"french", 1}, {"spanish", 2}};
// Together these bits make up kStorableAttributes, so attributes given by name pass the mask check
// in ReadResource and only an integer can fail it.
const std::map<std::string, uint8_t> kAttributeNames = {
    {"system-heap", 0x40}, {"purgeable", 0x20}, {"locked", 0x10}, {"protected", 0x08}, {"preload", 0x04}};

bool IsSymbol(Value v) { return GetTag(v) == TAG_SYMBOL; }
bool IsStringValue(Value v) { return GetTag(v) == TAG_STRING; }
// Big numbers count as integers, so one that is too large is refused for its size, not for its
// type.
bool IsInteger(Value v) {
  return GetTag(v) == TAG_INTEGER || GetTag(v) == TAG_BIG_POSITIVE || GetTag(v) == TAG_BIG_NEGATIVE;
}

// Reads one form's arguments; every refusal names the form's place and the option.
class FormArguments {
 public:
  // The second argument names the form and, where there is one, the option, such as "settings
  // :width"; it stands between the place and the complaint in each refusal.
  FormArguments(const std::string& place, const std::string& what) : place_(place), what_(what) {}

  // Being noreturn and throwing, it lets callers test, refuse and go on without an else: the code
  // after a call may rely on the value having passed.
  [[noreturn]] void Refuse(const std::string& message) const {
    throw PackagingError(MessageText("%s: %s: %s", place_.c_str(), what_.c_str(), message.c_str()));
  }
  std::string Text(Value v) const {
    if (!IsStringValue(v)) Refuse("a string is wanted");
    return StringText(v);
  }
  // The bounds are 64-bit so that signed and unsigned limits compare without conversion, but the
  // result is 32-bit, so a bound outside int32_t would not widen what is accepted.
  int32_t Integer(Value v, int64_t low, int64_t high) const {
    int32_t n = 0;
    if (!IsInteger(v)) Refuse("an integer is wanted");
    // The conversion runs under the form's place, so that a kernel error it raises is reported
    // there like the other refusals.
    WithKernelErrors(place_, [&] { n = ValueToLong(v); });
    if (n < low || n > high)
      Refuse(MessageText("must lie between %lld and %lld", static_cast<long long>(low),
                         static_cast<long long>(high)));
    return n;
  }
  std::string Code(Value v) const {
    std::string code = Text(v);
    // Nothing is padded: a code of three letters has to be written with its trailing space.
    if (code.size() != kCodeLength) Refuse("a code of four characters is wanted");
    return code;
  }
  // An integer, or a name or a list of names of the table whose bits are or-ed.
  uint8_t Bits(Value v, const std::map<std::string, uint8_t>& names) const {
    if (IsInteger(v)) return static_cast<uint8_t>(Integer(v, 0, UINT8_MAX));
    if (IsSymbol(v)) return Named(v, names);
    uint8_t bits = 0;
    // Each element must be a name, since Named refuses integers inside a list. For flags, (topmost
    // maximised) gives 0x04 | 0x80 = 0x84.
    for (Value rest = v; IsPair(rest); rest = Cdr(rest)) bits |= Named(Car(rest), names);
    return bits;
  }
  uint8_t Named(Value v, const std::map<std::string, uint8_t>& names) const {
    // The tag is tested before SymbolName is called; a value that is no symbol takes the same path
    // as an unknown name and is answered with the names of the table, in the map's alphabetical
    // order.
    auto found = IsSymbol(v) ? names.find(SymbolName(v)) : names.end();
    if (found == names.end()) {
      std::string known;
      for (const auto& name : names) known += (known.empty() ? "" : ", ") + name.first;
      Refuse(MessageText("the names are %s", known.c_str()));
    }
    return found->second;
  }
  // A version text: at most the field's length, in characters the version block shows as they are.
  std::string VersionText(Value v) const {
    std::string text = Text(v);
    if (text.size() > kVersionFieldLength) Refuse(MessageText("at most %zu characters", kVersionFieldLength));
    // The casts matter where char is signed: there 0x80 to 0x9F are negative numbers, and a plain
    // comparison with the limits would let them through.
    for (char c : text)
      if (static_cast<uint8_t>(c) >= kFirstControlCharacter && static_cast<uint8_t>(c) <= kLastControlCharacter)
        Refuse("a character between 0x80 and 0x9F has no place in the version block");
    return text;
  }

 private:
  std::string place_;
  std::string what_;
};

// The keyword options (:key value ...) of a form, each known one at most once.
std::map<std::string, Value> Options(Value rest, const std::string& place, const std::string& head,
                                     std::initializer_list<const char*> known) {
  std::map<std::string, Value> options;
  // Steps over a key and its value at once. Taking Cdr twice is sound because the body has refused
  // a key with no pair after it before the step is reached.
  for (; IsPair(rest); rest = Cdr(Cdr(rest))) {
    Value key = Car(rest);
    // A key that is no symbol gets the empty name, which matches no known option, so it is refused
    // with the list of those that are.
    std::string name = IsSymbol(key) ? SymbolName(key) : "";
    FormArguments arguments(place, head + " " + name);
    bool isKnown = false;
    for (const char* k : known) isKnown = isKnown || name == k;
    if (!isKnown) {
      std::string list;
      for (const char* k : known) list += std::string(list.empty() ? "" : " ") + k;
      FormArguments(place, head).Refuse(MessageText("the options are %s", list.c_str()));
    }
    if (!IsPair(Cdr(rest))) arguments.Refuse("a value must follow");
    // emplace leaves an existing entry alone and reports false, which is how a repeated key is
    // noticed.
    if (!options.emplace(name, Car(Cdr(rest))).second) arguments.Refuse("given twice");
  }
  // The loop stops at the first tail that is no pair; a proper list ends in NIL, while (:width 640
  // . 5) leaves 5 here.
  if (rest != NIL) FormArguments(place, head).Refuse("a dotted list");
  return options;
}

// Decodes one string or a list of strings. The strings are joined before decoding, so a byte may
// be split between two of them: ("4" "1") gives the single byte 0x41.
std::string HexBytes(const FormArguments& arguments, Value v) {
  std::string digits;
  if (IsStringValue(v)) digits = arguments.Text(v);
  for (Value rest = v; IsPair(rest); rest = Cdr(rest)) digits += arguments.Text(Car(rest));
  std::string bytes;
  // The first digit of a pair waits here, and -1 means none is waiting. For "4F", 4 is kept, then
  // 4 << 4 | 15 gives 0x4F and the slot is emptied.
  int high = -1;
  for (char c : digits) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) arguments.Refuse(MessageText("'%c' is no hexadecimal digit", c));
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<char>(high << 4 | digit));
      high = -1;
    }
  }
  // A digit still waiting at the end has no partner; it is refused rather than padded with a zero.
  if (high >= 0) arguments.Refuse("an odd count of hexadecimal digits");
  return bytes;
}

// Writes each number as two bytes, high byte first. The range covers signed and unsigned 16-bit
// values alike, so -1 and 65535 both give FF FF, and 258 gives 01 02.
std::string Words(const FormArguments& arguments, Value list) {
  std::string bytes;
  for (Value rest = list; IsPair(rest); rest = Cdr(rest)) {
    int32_t word = arguments.Integer(Car(rest), INT16_MIN, UINT16_MAX);
    bytes.push_back(static_cast<char>(word >> 8));
    bytes.push_back(static_cast<char>(word));
  }
  return bytes;
}

// An 'STR#' list: a big-endian count, then each string after its length byte.
std::string StringList(const FormArguments& arguments, Value list) {
  // Two bytes are held for the count, which is known only after the walk. ("ab" "c") ends as 00
  // 02, 02 61 62, 01 63.
  std::string bytes(2, '\0');
  int32_t count = 0;
  for (Value rest = list; IsPair(rest); rest = Cdr(rest), count++) {
    std::string text = arguments.Text(Car(rest));
    // The length has to fit the single byte written before the text; a longer string would be cut
    // to its low eight bits and shift the strings after it.
    if (text.size() > kMaxNameLength) arguments.Refuse("a string holds at most 255 characters");
    bytes.push_back(static_cast<char>(text.size()));
    bytes += text;
  }
  if (count > kMaxStrings) arguments.Refuse("at most 32767 strings");
  bytes[0] = static_cast<char>(count >> 8);
  bytes[1] = static_cast<char>(count);
  return bytes;
}

// Read takes the forms one at a time and hands each one's arguments to the method for its head,
// which fills its part of description_. The methods take the form's line from place_, so it must
// be set before they run. seen_ gathers the heads met, both to refuse repeats and to judge at the
// end whether a fork stands alone. The first fault throws, so a description is answered only when
// the whole manifest has passed.
class ManifestReader {
 public:
  // File names are appended to the folder as it stands, with nothing put between, so the folder
  // must bring its own separator at the end.
  explicit ManifestReader(const std::string& folder) : folder_(folder) {}

  ApplicationDescription Read() {
    std::string text = ReadFileBytes(folder_ + kManifestName);
    FormReader reader(kManifestName, text);
    Value form;
    while (reader.Next(&form)) {
      place_ = reader.Place();
      // Anything but a list that begins with a symbol gets an empty head and falls through to the
      // refusal that lists the forms.
      std::string head = IsPair(form) && IsSymbol(Car(form)) ? SymbolName(Car(form)) : "";
      // Only resource may be repeated. It still enters the set once, so seen_.size() counts kinds
      // of forms, not forms.
      if (head != "resource" && seen_.count(head)) FormArguments(place_, head).Refuse("given twice");
      seen_.insert(head);
      if (head == "creator")
        ReadCreator(Cdr(form));
      else if (head == "settings")
        ReadSettings(Cdr(form));
      else if (head == "version")
        ReadVersion(Cdr(form));
      else if (head == "units")
        ReadUnits(Cdr(form));
      else if (head == "resource")
        ReadResource(Cdr(form));
      else if (head == "fork")
        ReadFork(Cdr(form));
      else
        throw PackagingError(
            MessageText("%s: the forms are creator, settings, version, units, resource and fork", place_.c_str()));
    }
    // Judged after the last form because the forms may come in any order. A fork alone makes one
    // head and a fork with a version two; fork, version and units make 3 > 2 and are refused. By
    // now place_ is that of the last form, hence forkPlace_.
    if (seen_.count("fork") && seen_.size() > (seen_.count("version") ? 2 : 1))
      throw PackagingError(
          MessageText("%s: fork: a folder with a fork gives nothing else but its version", forkPlace_.c_str()));
    // No form is demanded here: what the manifest leaves out keeps the value description_ began
    // with.
    return description_;
  }

 private:
  void ReadCreator(Value rest) {
    FormArguments arguments(place_, "creator");
    if (!IsPair(rest) || Cdr(rest) != NIL) arguments.Refuse("one code is wanted");
    description_.creator = arguments.Code(Car(rest));
  }

  void ReadSettings(Value rest) {
    auto options = Options(rest, place_, "settings",
                           {":title", ":width", ":height", ":language", ":flags", ":quicktime-flags", ":budget",
                            ":symbols", ":lisp-stack", ":prolog-stack", ":cells", ":heap", ":handle-reserve",
                            ":native-stack", ":cell-surplus", ":handle-surplus", ":quicktime-version"});
    PrefSettingsBlock& s = description_.settings;
    // The map yields the options in alphabetical order, not the manifest's, so no branch may
    // depend on another having run before it.
    for (const auto& option : options) {
      FormArguments arguments(place_, "settings " + option.first);
      const std::string& key = option.first;
      Value v = option.second;
      if (key == ":title") {
        std::string title = arguments.Text(v);
        if (title.size() > kMaxTitleLength) arguments.Refuse("at most 40 characters, which leave room for its zero byte");
        // The whole field is cleared first, so that a shorter title leaves nothing of the earlier
        // one behind it and the text always ends in a zero byte.
        memset(s.title, 0, sizeof s.title);
        memcpy(s.title, title.data(), title.size());
      } else if (key == ":width" || key == ":height") {
        (key == ":width" ? s.frameWidth : s.frameHeight) = static_cast<int16_t>(arguments.Integer(v, 1, INT16_MAX));
      } else if (key == ":language") {
        s.language = IsInteger(v) ? static_cast<uint8_t>(arguments.Integer(v, 0, 2)) : arguments.Named(v, kLanguageNames);
      } else if (key == ":flags") {
        s.frameFlags = arguments.Bits(v, kFlagNames);
      } else if (key == ":quicktime-flags") {
        s.quickTimeFlags = static_cast<uint8_t>(arguments.Integer(v, 0, UINT8_MAX));
      } else if (key == ":budget") {
        // The budget belongs to the description itself, not to the settings block that takes the
        // other options.
        description_.budget = arguments.Integer(v, 1, INT32_MAX);
      } else if (key == ":quicktime-version") {
        s.minQuickTimeVersion = arguments.Integer(v, INT32_MIN, INT32_MAX);
      } else {
        // The remaining keys are memory settings, each stored through the table's member pointer
        // within the table's limits. A new one must be added both to kMemorySettings and to the
        // names given to Options above.
        for (const MemorySetting& setting : kMemorySettings)
          if (key == setting.name) s.*setting.field = arguments.Integer(v, setting.least, setting.most);
      }
    }
    // Tested once all options are stored, because the sizes are judged together, including those
    // the form did not give.
    const std::string unusable = UnusableMemorySettings(s);
    if (!unusable.empty())
      FormArguments(place_, "settings").Refuse(MessageText("no memory layout can use %s", unusable.c_str()));
  }

  void ReadVersion(Value rest) {
    auto options = Options(rest, place_, "version",
                           {":file-version", ":product-version", ":description", ":company", ":legal", ":file-name"});
    VersionTexts& v = description_.version;
    // Pairs each option with the text it fills; an option not given leaves its text untouched.
    const std::pair<const char*, std::string*> fields[] = {
        {":file-version", &v.fileVersion}, {":product-version", &v.productVersion}, {":description", &v.description},
        {":company", &v.company},          {":legal", &v.legalNotice},             {":file-name", &v.fileName}};
    for (const auto& field : fields) {
      auto given = options.find(field.first);
      if (given != options.end())
        *field.second = FormArguments(place_, std::string("version ") + field.first).VersionText(given->second);
    }
    // The parsed numbers are dropped: the call serves only to refuse a malformed version at its
    // form, and the text is what is kept. An empty version is not parsed.
    uint8_t numbers[4];
    if (!v.fileVersion.empty() && !ParseFileVersion(v.fileVersion, numbers))
      FormArguments(place_, "version :file-version").Refuse("up to four numbers from 0 to 255 separated by dots");
  }

  void ReadFork(Value rest) {
    FormArguments arguments(place_, "fork");
    if (!IsPair(rest) || Cdr(rest) != NIL) arguments.Refuse("one file is wanted");
    // Only the path is recorded; the fork is not opened here.
    description_.fork = folder_ + arguments.Text(Car(rest));
    forkPlace_ = place_;
  }

  void ReadUnits(Value rest) {
    FormArguments arguments(place_, "units");
    // Keeps the paths in the order written, without reading the files.
    for (; IsPair(rest); rest = Cdr(rest)) description_.sources.push_back(folder_ + arguments.Text(Car(rest)));
  }

  void ReadResource(Value rest) {
    FormArguments head(place_, "resource");
    if (!IsPair(rest) || !IsPair(Cdr(rest))) head.Refuse("a type and an id are wanted");
    ManifestResource r;
    r.type = head.Code(Car(rest));
    // The range check makes the narrowing to 16 bits lossless.
    r.id = static_cast<int16_t>(head.Integer(Car(Cdr(rest)), INT16_MIN, INT16_MAX));
    r.place = place_;
    // From here on messages name the resource itself, as in: resource "STR#" 128.
    std::string what = MessageText("resource \"%s\" %d", r.type.c_str(), r.id);
    auto options = Options(Cdr(Cdr(rest)), place_, what,
                           {":name", ":attributes", ":file", ":hex", ":text", ":words", ":strings"});
    FormArguments arguments(place_, what);
    if (options.count(":name")) r.name = arguments.Text(options[":name"]);
    if (r.name.size() > kMaxNameLength) arguments.Refuse("a name holds at most 255 characters");
    r.attributes = options.count(":attributes") ? arguments.Bits(options[":attributes"], kAttributeNames) : 0;
    // An integer can carry bits outside the mask: 0x21 leaves 0x01 over and is refused, while
    // 0x24, purgeable and preload, passes.
    if (r.attributes & ~kStorableAttributes) arguments.Refuse("attributes 0x40, 0x20, 0x10, 0x08 and 0x04 are stored");
    int sources = 0;
    // Each data option present is counted as well as read, so that none at all and two at once are
    // both caught by the one test after the loop.
    for (const char* key : {":file", ":hex", ":text", ":words", ":strings"}) {
      auto given = options.find(key);
      if (given == options.end()) continue;
      sources++;
      FormArguments data(place_, what + " " + key);
      std::string k = key;
      if (k == ":file")
        r.data = ReadFileBytes(folder_ + data.Text(given->second));
      else if (k == ":hex")
        r.data = HexBytes(data, given->second);
      else if (k == ":text")
        r.data = data.Text(given->second);
      else if (k == ":words")
        r.data = Words(data, given->second);
      else
        r.data = StringList(data, given->second);
    }
    if (sources != 1) arguments.Refuse("one of :file, :hex, :text, :words and :strings gives the data");
    description_.resources.push_back(r);
  }

  std::string folder_;
  std::string place_;
  std::string forkPlace_;
  std::set<std::string> seen_;
  ApplicationDescription description_;
};

}  // namespace

// Each call builds its own reader, so no heads or places carry over from one folder to the next.
ApplicationDescription ReadManifest(const std::string& folder) { return ManifestReader(folder).Read(); }
