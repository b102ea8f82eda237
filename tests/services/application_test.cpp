// Programs and documents started through the system, shortcut files, Start-menu groups and items,
// and default values under HKEY_CLASSES_ROOT, each read back through the system itself.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/kstring.h"
#include "kernel/list.h"
#include "kernel/number.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "storage/shell_folders.h"
#include "tests/support/kernel_fixture.h"
#include "tests/support/number_support.h"
#include "tests/support/program_run.h"
#include "tests/support/marker_window.h"
#include "tests/support/scratch_folder.h"

namespace {

// The tests evaluate forms of the language and check their effect through Win32 calls or through a
// marker file that the started helper writes. The fixture hands C++ strings to the forms by
// binding them to symbols, and turns each answer into text for comparison. Start-menu folders and
// registry keys lie outside the scratch folder, so the tests give them unique names and remove
// them with the very forms under test or with direct calls. Many checks depend on the state left
// by the ones before them, so their order matters.
constexpr DWORD kWaitMilliseconds = 20000;  // for a child run to end

// A name no other run of the tests uses at the same time.
std::string UniqueName(const char* stem) {
  // The process id keeps apart runs going on at once, the tick count runs that get the same id
  // later. Two calls in one test can fall in the same tick, so they need different stems.
  return stem + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount());
}

// Stops at the first value that is not a pair, so an answer that is no list gives an empty vector
// and fails the caller's size check.
std::vector<int64_t> Numbers(Value list) {
  std::vector<int64_t> numbers;
  for (; IsPair(list); list = Cdr(list)) numbers.push_back(ValueToLong(Car(list)));
  return numbers;
}

// The name a folder entry has on disk, with its own case; empty when missing.
std::string StoredName(const std::string& path) {
  // The search ignores case but reports the name as stored. The path may also hold a wildcard, as
  // in the "ggg*" check below.
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA(path.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return "";
  FindClose(search);
  return entry.cFileName;
}

// The text for a failed resolution is no path, so a comparison with a real target fails and shows
// the reason.
std::string Target(const std::string& shortcut) {
  std::string target;
  return ResolveShortcut(shortcut, &target) ? target : "(unresolved)";
}

// The default value of a key under HKEY_CLASSES_ROOT, read apart from the module; "(none)" when missing.
std::string DefaultValue(const std::string& key) {
  char text[1024] = "";
  // One byte less than the buffer: its last zero stays, and a value stored without an ending zero
  // still ends.
  DWORD type = 0, size = sizeof text - 1;
  HKEY opened;
  // A missing key and a key without a default value answer differently, and the tests of default
  // values depend on telling them apart.
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return "(no key)";
  LONG result = RegQueryValueExA(opened, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(opened);
  return result == ERROR_SUCCESS ? std::string(text) : "(none)";
}

// Members are built in the order of their declaration: the scratch folder first, then the marker
// file inside it, then the reference to that file's path. Moving scratch below markerFile would
// use it before it exists.
class ApplicationTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    Define("helper", helper);
  }
  void Define(const char* name, const std::string& text) {
    // Binding a name again replaces its value, which lets a loop run the same form on new data.
    SetSymbolValue(InternSymbol(name), NewStringCopy(text.c_str()));
  }
  // Text answers come without quotes, true as "t" and nil as "()".
  std::string Eval(const std::string& form) { return ValueToText(EvalText(form.c_str())); }

  ScratchFolder scratch;
  MarkerFile markerFile{scratch.File("marker.txt")};
  const std::string& marker = markerFile.Path();
  std::string helper = MarkerWindowPath();
};

TEST_F(ApplicationTest, AStartedProgramIsIdleAtTheAnswerAndRunsUntilItExits) {
  Value started = EvalText("(launch-application helper nil nil)");
  // Bound to a symbol so that the later forms can name the same started program.
  SetSymbolValue(InternSymbol("started"), started);
  std::vector<int64_t> numbers = Numbers(started);
  ASSERT_EQ(numbers.size(), 4u) << ValueToText(started);
  for (int64_t n : numbers) EXPECT_NE(n, 0);
  // The helper writes its marker from the first message its loop takes, before it is ever idle.
  EXPECT_NE(ReadWholeFile(marker).find("marker_window.exe"), std::string::npos);
  EXPECT_EQ(Eval("(application-running? started)"), "t");
  CloseMarkerWindows();
  // Asked repeatedly, because the helper needs some time to exit after it is told to close.
  EXPECT_TRUE(WaitFor([&] { return Eval("(application-running? started)") == "()"; }));
  // A program that cannot be found gives nil, not an error.
  EXPECT_EQ(Eval("(launch-application \"no-such-program.exe\" nil nil)"), "()");
}

TEST_F(ApplicationTest, ADocumentOpensWithTheProgramItsExtensionIsRegisteredFor) {
  std::string type = UniqueName("KavrelTestDocument");
  std::string extension = "." + UniqueName("kvt");
  Define("type", type);
  Define("extension", extension);
  // The shell puts the document's path in place of %1, so the helper is told which document was
  // opened.
  Define("command", "\"" + helper + "\" \"%1\"");
  Define("command-key", type + "\\shell\\open\\command");
  Define("document", scratch.File("letter" + extension));
  WriteWholeFile(scratch.File("letter" + extension), "text");
  // Two links make the association: the extension's default value names the type, and the type's
  // shell\open\command key holds the command line.
  EXPECT_EQ(Eval("(list (register-ibm-variable extension type) (register-ibm-variable command-key command))"),
            "(t t)");
  DWORD start = GetTickCount();
  // A document gives four zeros, where the program started by name in the test above gives four
  // numbers other than 0.
  EXPECT_EQ(Eval("(launch-application nil document nil)"), "(0 0 0 0)");
  EXPECT_LT(GetTickCount() - start, 5000u) << "the document's program is not waited for";
  EXPECT_TRUE(WaitForMarkerHolding(marker, "letter" + extension)) << ReadWholeFile(marker);
  // Goes from the deepest key upwards, because a key that still has a subkey is not deleted.
  for (const std::string& key : {type + "\\shell\\open\\command", type + "\\shell\\open", type + "\\shell", type, extension})
    EXPECT_EQ(Eval("(register-ibm-variable " + Quoted(key) + " nil)"), "t") << key;
}

// A quitting launch ends a child run through its exit hooks, after the helper started.
TEST_F(ApplicationTest, QuittingAfterTheStartEndsTheProgramInOrder) {
  std::string source = scratch.File("quit.kv");
  // The third argument makes the launching program quit, so the text on the second line of the
  // source must not appear in the output.
  WriteWholeFile(source, "(launch-application " + Quoted(helper) + " nil t)\n\"not reached\"\n");
  std::string output = scratch.File("quit.out");
  // A child gets a copy of the environment when it starts, so the variable is set just around the
  // start and later children do not see it.
  SetEnvironmentVariableA("KAVREL_TRACE", "1");
  HANDLE child = StartWithOutput("\"" + BuiltProgramPath("kvrun.exe") + "\" \"" + source + "\"", "", output);
  SetEnvironmentVariableA("KAVREL_TRACE", nullptr);
  ASSERT_NE(child, nullptr);
  // A child that hangs is ended with code 98, which then fails the check for 0 below. The 99 set
  // next stands if no code can be read.
  if (WaitForSingleObject(child, kWaitMilliseconds) != WAIT_OBJECT_0) TerminateProcess(child, 98);
  DWORD code = 99;
  GetExitCodeProcess(child, &code);
  CloseHandle(child);
  std::string text = ReadWholeFile(output);
  EXPECT_EQ(code, 0u) << text;
  EXPECT_NE(text.find("quit\n"), std::string::npos) << text;
  EXPECT_NE(text.find("exit KApplication"), std::string::npos) << text;
  EXPECT_EQ(text.find("not reached"), std::string::npos) << text;
  // The helper is a process of its own and may write its marker after the child has ended.
  EXPECT_TRUE(WaitFor([&] { return PathExists(marker); }));
}

// Only a lower-case ".lnk" counts as the extension; a file already at the shortcut's path is replaced.
TEST_F(ApplicationTest, ShortcutFilesTakeTheirExtensionAndReplaceWhatWasThere) {
  std::string target = scratch.File("target.txt");
  WriteWholeFile(target, "target");
  Define("target", target);
  // "a.lnk" is kept, "b" becomes "b.LNK", and "c.LNK" is not seen as having the extension and
  // becomes "c.LNK.LNK".
  struct Case {
    const char* given;
    const char* made;
  } cases[] = {{"a.lnk", "a.lnk"}, {"b", "b.LNK"}, {"c.LNK", "c.LNK.LNK"}};
  for (const Case& c : cases) {
    // Written at the path the shortcut will get, so that each case has a file to replace.
    WriteWholeFile(scratch.File(c.made), "not a shortcut");
    Define("shortcut", scratch.File(c.given));
    EXPECT_EQ(Eval("(create-alias-file shortcut target)"), "t") << c.given;
    EXPECT_EQ(StoredName(scratch.File(c.made)), c.made) << c.given;
    // Compared without regard to case, since the resolved path may spell the same file with other
    // capitals.
    EXPECT_EQ(CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, Target(scratch.File(c.made)).c_str(), -1,
                             target.c_str(), -1),
              CSTR_EQUAL)
        << c.given << " resolves to " << Target(scratch.File(c.made));
  }
  // A shortcut path the shell would cut short is refused, and nothing is made.
  Define("shortcut", scratch.File(std::string(MAX_PATH, 'x')));
  // The lambda captures nothing; the long path reaches the form through the symbol.
  ExpectKernelErrorCode([] { EvalText("(create-alias-file shortcut target)"); }, kErrBadArgument);
}

TEST_F(ApplicationTest, ProgramGroupsHoldTheirItemsUntilTheLastGoes) {
  std::string programs;
  ASSERT_TRUE(SpecialFolderPath(CSIDL_PROGRAMS, &programs));
  std::string group = UniqueName("Kavrel test ");
  std::string folder = programs + "\\" + group;
  std::string first = scratch.File("first.txt"), second = scratch.File("second.txt");
  WriteWholeFile(first, "1");
  WriteWholeFile(second, "2");
  Define("group", group);
  Define("first", first);
  Define("second", second);
  EvalText("(add-program-group group)");
  EXPECT_TRUE(PathExists(folder));
  // A missing folder gives attributes with each bit set, which would pass this mask, so the check
  // for existence comes first.
  EXPECT_EQ(GetFileAttributesA(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  // A second item of the same name replaces the first.
  EXPECT_EQ(Eval("(list (add-program-item first group \"One\") (add-program-item second group \"One\")"
                 " (add-program-item first group \"Two\"))"),
            "(t t t)");
  EXPECT_EQ(StoredName(folder + "\\One.LNK"), "One.LNK");
  // The shortcut "One" now leads to second.txt, the later of the two items of that name.
  EXPECT_NE(Target(folder + "\\One.LNK").find("second.txt"), std::string::npos) << Target(folder + "\\One.LNK");
  EXPECT_NE(Target(folder + "\\Two.LNK").find("first.txt"), std::string::npos) << Target(folder + "\\Two.LNK");
  EvalText("(remove-program-item group \"One\")");
  EXPECT_FALSE(PathExists(folder + "\\One.LNK"));
  // The group must survive its first removal because "Two" is still in it.
  EXPECT_TRUE(PathExists(folder + "\\Two.LNK"));
  EvalText("(remove-program-item group \"Two\")");
  EXPECT_FALSE(PathExists(folder));
  // Names that carry a path past the system's limit are refused before anything is made.
  std::string longName(MAX_PATH - programs.size(), 'g');
  // The programs folder, a backslash and this name come to MAX_PATH + 1 characters.
  Define("long-group", longName);
  ExpectKernelErrorCode([] { EvalText("(add-program-group long-group)"); }, kErrBadArgument);
  EXPECT_EQ(StoredName(programs + "\\ggg*"), "");
  EvalText("(add-program-group group)");
  // The folder, a backslash, this name and ".LNK" come to exactly MAX_PATH characters, which
  // leaves no room for the ending zero.
  Define("long-item", std::string(MAX_PATH - folder.size() - 5, 'i'));
  ExpectKernelErrorCode([] { EvalText("(add-program-item first group long-item)"); }, kErrBadArgument);
  ExpectKernelErrorCode([] { EvalText("(remove-program-item group long-item)"); }, kErrBadArgument);
  // The group is empty here, yet a refused removal must leave it standing.
  EXPECT_TRUE(PathExists(folder));
  EvalText("(remove-program-item group \"Three\")");
  EXPECT_FALSE(PathExists(folder)) << "an empty group goes with the removal of any item";
  ExpectKernelErrorCode([] { EvalText("(add-program-group 7)"); }, kErrBadArgument);
}

TEST_F(ApplicationTest, DefaultValuesAreSetReadAndDeleted) {
  std::string key = UniqueName("KavrelTestKey");
  std::string bare = UniqueName("KavrelTestBare");
  Define("key", key);
  Define("sub", key + "\\sub");
  Define("bare", bare);
  Define("bare-sub", bare + "\\sub");
  // 511 letters and an ending zero make 512 bytes, the longest value that reads back. One letter
  // more is still stored but reads as nil.
  Define("longest", std::string(511, 'v'));
  Define("too-long", std::string(512, 'v'));
  EXPECT_EQ(Eval("(register-ibm-variable key \"value one\")"), "t");
  EXPECT_EQ(DefaultValue(key), "value one");
  EXPECT_EQ(Eval("(register-get-value key)"), "value one");
  EXPECT_EQ(Eval("(register-ibm-variable sub \"below\")"), "t");
  // Making the subkey also makes its parent, which thereby exists without a default value.
  EXPECT_EQ(Eval("(register-ibm-variable bare-sub \"below\")"), "t");
  EXPECT_EQ(DefaultValue(bare), "(none)");
  struct Case {
    const char* form;
    std::string answer;
  } cases[] = {
      {"(register-get-value sub)", "below"},
      {"(register-get-value bare)", "()"},  // a key without a default value
      {"(register-ibm-variable key nil)", "()"},  // a key with a subkey stays
      {"(register-get-value key)", "value one"},
      {"(register-ibm-variable key longest)", "t"},
      {"(register-get-value key)", std::string(511, 'v')},
      {"(register-ibm-variable key too-long)", "t"},
      {"(register-get-value key)", "()"},  // longer than the reading buffer
      {"(register-ibm-variable sub nil)", "t"},
      {"(register-ibm-variable key nil)", "t"},
      {"(register-get-value key)", "()"},  // a missing key
      {"(register-ibm-variable bare-sub nil)", "t"},
      {"(register-ibm-variable bare nil)", "t"},
  };
  // The rows run in order on the same keys: the first deletion of key is refused while sub exists,
  // and the later one succeeds once sub is gone.
  for (const Case& c : cases) EXPECT_EQ(Eval(c.form), c.answer) << c.form;
  EXPECT_EQ(DefaultValue(key), "(no key)");
  EXPECT_EQ(DefaultValue(bare), "(no key)");
  // The quoted symbol is not text, so it is refused and its value is not looked up.
  ExpectKernelErrorCode([] { EvalText("(register-get-value 'key)"); }, kErrBadArgument);
}

// A document type's open command and icon are often stored expandable ("%SystemRoot%\..."), and
// some values as a list of texts: register-get-value reads each as RegQueryValueA does.
TEST_F(ApplicationTest, DefaultValuesOfEveryTextTypeReadAsRegQueryValueAReadsThem) {
  const std::string key = UniqueName("KavrelTestTypes");
  Define("key", key);
  const DWORD number = 7;
  struct Case {
    DWORD type;
    // The bytes exactly as stored, ending zeros included: "notepad.exe %1" has 14 characters and
    // is given 15 bytes. The list of "first" and "second" ends with two zeros.
    std::string bytes;
    std::string answer;
  } cases[] = {
      {REG_SZ, std::string("notepad.exe %1", 15), "notepad.exe %1"},
      {REG_EXPAND_SZ, std::string("%SystemRoot%\\notepad.exe %1", 28), "%SystemRoot%\\notepad.exe %1"},
      {REG_MULTI_SZ, std::string("first\0second\0", 14), "first"},
      {REG_MULTI_SZ, std::string("\0", 2), ""},
      // No text: the program reads nil.
      {REG_DWORD, std::string(reinterpret_cast<const char*>(&number), sizeof number), "()"},
      {REG_BINARY, "abc", "()"},
  };
  HKEY opened;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, nullptr),
            ERROR_SUCCESS);
  for (const Case& c : cases) {
    // A null name means the key's default value, which each row overwrites with its own type.
    ASSERT_EQ(RegSetValueExA(opened, nullptr, 0, c.type, reinterpret_cast<const BYTE*>(c.bytes.data()),
                             static_cast<DWORD>(c.bytes.size())),
              ERROR_SUCCESS);
    const std::string answer = Eval("(register-get-value key)");
    EXPECT_EQ(answer, c.answer) << c.type;
    char text[512] = "";
    // Set anew for each row, since the call replaces it with the size it found.
    LONG size = sizeof text;
    // Rows that answer nil hold no text, so they have nothing to compare with RegQueryValueA.
    if (c.answer != "()") {
      EXPECT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, key.c_str(), text, &size), ERROR_SUCCESS) << c.type;
      EXPECT_EQ(answer, text) << c.type;
    }
  }
  RegCloseKey(opened);
  RegDeleteKeyA(HKEY_CLASSES_ROOT, key.c_str());
}

TEST_F(ApplicationTest, PrimitivesThatAnswerAlike) {
  EXPECT_EQ(Eval("(list (find-application-pathname \"KAVR\") (get-os-version))"), "(() 0)");
  // Compares the tags alone, that is the kind of value.
  EXPECT_EQ(GetTag(EvalText("(show-application 1)")), GetTag(NO_VALUE));
}

}  // namespace
