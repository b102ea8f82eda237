// Mail through a stand-in of the mail library (tests/stand_ins/mapi32.cpp), found through the DLL
// folder: the message it is handed, failures of its calls, a build missing an entry point, and no
// mail system at all. win.ini [MAIL] MAPI and the messaging key's MAPI value are put back after.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/kstring.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "storage/typed_files.h"
#include "tests/support/kernel_fixture.h"
#include "tests/support/marker_window.h"
#include "tests/support/number_support.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/typed_file_support.h"

namespace {

// Both registry helpers go through this key, so the value put back at the end of a test is the one
// that was read at its start.
const char kMessagingKey[] = "SOFTWARE\\Microsoft\\Windows Messaging Subsystem";

// Answers nullopt when the read fails, as it does for a missing value, and a string otherwise,
// even an empty one. SetRegistryFlag needs the difference: it deletes the value for nullopt and
// writes it for a string.
std::optional<std::string> RegistryFlag() {
  char text[64] = "";
  // The size leaves out the last byte, which the initialiser has set to zero, so the text ends in
  // a null whatever the call writes.
  DWORD size = sizeof text - 1;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, kMessagingKey, "MAPI", RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return std::string(text);
}

void SetRegistryFlag(const std::optional<std::string>& flag) {
  HKEY key;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kMessagingKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return;
  // The size of a REG_SZ value counts its closing null: the flag "1" is written as two bytes.
  if (flag)
    RegSetValueExA(key, "MAPI", 0, REG_SZ, reinterpret_cast<const BYTE*>(flag->c_str()),
                   static_cast<DWORD>(flag->size() + 1));
  else
    RegDeleteValueA(key, "MAPI");
  RegCloseKey(key);
}

std::optional<std::string> ProfileFlag() {
  char text[64];
  // The default comes back when the entry is missing, so a text no real flag would hold marks that
  // case. An entry that is there but empty reads as "" and stays distinct from nullopt.
  GetProfileStringA("MAIL", "MAPI", "\x01", text, sizeof text);
  if (strcmp(text, "\x01") == 0) return std::nullopt;
  return std::string(text);
}

void SetProfileFlag(const std::optional<std::string>& flag) {
  // WriteProfileString deletes the entry when it is given a null text, which brings back the state
  // that ProfileFlag reports as nullopt.
  WriteProfileStringA("MAIL", "MAPI", flag ? flag->c_str() : nullptr);
}

class MailTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    // Both flags are read before a test can change them; TearDown writes these copies back.
    savedProfile = ProfileFlag();
    savedRegistry = RegistryFlag();
    SetEnvironmentVariableA("KAVREL_MAPI_LOG", log.c_str());
    // With this format installed, the type and creator inside typed.rsrc can be read, which the
    // attachment test expects to find in the log.
    SetTypedFileFormat(TypedFileStep::kResourceFile, &kTestTypedFormat);
  }
  void TearDown() override {
    SetTypedFileFormat(TypedFileStep::kResourceFile, nullptr);
    SetEnvironmentVariableA("KAVREL_MAPI_LOG", nullptr);
    SetEnvironmentVariableA("KAVREL_MAPI_FAIL", nullptr);
    SetDllDirectoryA(nullptr);
    SetProfileFlag(savedProfile);
    SetRegistryFlag(savedRegistry);
    KernelTest::TearDown();
  }
  // A mail system: the flag of win.ini set, the stand-in of the folder found first.
  void UseStandIn(const char* folder) {
    SetProfileFlag("1");
    SetDllDirectoryA((TestProgramFolder() + folder).c_str());
  }
  // Send's form names the sender by the variable from, so each test must define it, here as a
  // string or by evaluating a define to nil, before it sends.
  void Define(const char* name, const std::string& text) {
    SetSymbolValue(InternSymbol(name), NewStringCopy(text.c_str()));
  }
  // The attachments go into the form as source text and are evaluated with it: "'(7)" becomes a
  // list holding the number 7. The result is the printed value, "t" for a message sent and "()"
  // for nil.
  std::string Send(const char* attachments = "nil") {
    std::string form = "(kavrel-send-mail :mail-to \"to@example.invalid\" :mail-from from :subject \"Greetings\""
                       " :content \"Dear reader\" :smtp-host \"ignored\" :attachments " +
                       std::string(attachments) + ")";
    return ValueToText(EvalText(form.c_str()));
  }
  std::string Log() { return ReadWholeFile(log); }

  // Must stay declared before log, whose initialiser asks this folder for its path.
  ScratchFolder scratch;
  std::string log = scratch.File("mapi.log");
  std::optional<std::string> savedProfile, savedRegistry;
};

TEST_F(MailTest, WithoutAMailSystemNothingIsLoaded) {
  SetProfileFlag("0");
  SetRegistryFlag(std::nullopt);
  SetDllDirectoryA((TestProgramFolder() + "mapi").c_str());
  EvalText("(define from nil)");
  EXPECT_EQ(Send(), "()");
  EXPECT_EQ(Log(), "");
  // The registry value alone says a mail system is there.
  SetRegistryFlag("1");
  EXPECT_EQ(Send(), "t");
  EXPECT_NE(Log().find("MAPISendMail"), std::string::npos) << Log();
}

TEST_F(MailTest, TheMessageCarriesTheFirstFiveAttachments) {
  UseStandIn("mapi");
  WriteWholeFile(scratch.File("typed.rsrc"), "TYPD....APPLKVRLdata");
  // With typed.rsrc in front these make seven attachments; f.mov and g.txt lie past the fifth and
  // must not show up in the log.
  const char* names[] = {"b.jpg", "c.png", "d.pict", "e.txt", "f.mov", "g.txt"};
  for (const char* name : names) WriteWholeFile(scratch.File(name), "data");
  std::string list = "(list " + std::string(Quoted(scratch.File("typed.rsrc")));
  for (const char* name : names) list += " " + Quoted(scratch.File(name));
  list += ")";
  Define("from", "from@example.invalid");
  EXPECT_EQ(Send(list.c_str()), "t");
  std::string folder = scratch.Path();
  // The whole log is compared, so an extra call, a missing one or a changed order fails the test.
  std::string expected =
      "loaded\n"
      "MAPILogon window=0 profile=(null) password=(null) flags=3\n"
      "MAPISendMail session=5e55 window=0 flags=0\n"
      "subject=\"Greetings\" note=\"Dear reader\" type=(null) date=(null) conversation=(null) flags=0\n"
      "originator class=0 name=\"\" address=\"from@example.invalid\" entry-id=0\n"
      "recipients=1\n"
      "recipient class=1 name=\"\" address=\"to@example.invalid\" entry-id=0\n"
      "files=5\n";
  // Type and creator are four characters in hex: 4150504c and 4b56524c are the APPL and KVRL
  // written into typed.rsrc. The untyped files get a type that goes with their extension and a
  // creator of four spaces.
  struct File {
    std::string name;
    const char* type;
    const char* creator;
  } files[] = {{"typed.rsrc", "4150504c", "4b56524c"}, {"b.jpg", "4a504547", "20202020"},
               {"c.png", "504e4766", "20202020"},     {"d.pict", "50494354", "20202020"},
               {"e.txt", "54455854", "20202020"}};
  for (const File& f : files)
    expected += "file flags=0 position=-1 path=\"" + folder + f.name + "\" name=\"" + f.name + "\"\n" +
                "  tag=\" x-mac-type=\"" + f.type + "\"; x-mac-creator=\"" + f.creator + "\";\" encoding=0\n";
  expected += "MAPILogoff session=5e55 window=0 flags=0\nfreed\n";
  EXPECT_EQ(Log(), expected);
  // A null module handle shows that the last reference to the library is gone.
  EXPECT_EQ(GetModuleHandleA("MAPI32.dll"), nullptr);
  // A nil sender is sent as an empty address.
  DeleteFileA(log.c_str());
  EvalText("(define from nil)");
  EXPECT_EQ(Send(), "t");
  EXPECT_NE(Log().find("originator class=0 name=\"\" address=\"\" entry-id=0\nrecipients=1\n"), std::string::npos)
      << Log();
  EXPECT_NE(Log().find("files=0\n"), std::string::npos) << Log();
}

TEST_F(MailTest, FailingCallsAnswerNilAndLeaveNoSessionOpen) {
  UseStandIn("mapi");
  EvalText("(define from nil)");
  // sent and loggedOff tell whether the call shows up in the log, not whether it succeeded: with
  // MAPILogoff failing both are true and the answer is still nil. Only a failed logon leaves no
  // session to send with or to close.
  struct Case {
    const char* failing;
    bool sent, loggedOff;
  } cases[] = {{"MAPISendMail", true, true},
               {"MAPILogon", false, false},
               {"MAPILogoff", true, true},
               {"to@example.invalid", true, true}};  // the mail program refuses the recipient
  for (const Case& c : cases) {
    // Each round starts without a log, or lines of the round before would satisfy the searches
    // below.
    DeleteFileA(log.c_str());
    SetEnvironmentVariableA("KAVREL_MAPI_FAIL", c.failing);
    EXPECT_EQ(Send(), "()") << c.failing;
    EXPECT_EQ(Log().find("MAPISendMail") != std::string::npos, c.sent) << Log();
    EXPECT_EQ(Log().find("MAPILogoff") != std::string::npos, c.loggedOff) << Log();
    EXPECT_NE(Log().find("freed\n"), std::string::npos) << Log();
  }
  // An attachment that is no pathname is the caller's error: the session is closed, the library freed.
  SetEnvironmentVariableA("KAVREL_MAPI_FAIL", nullptr);
  DeleteFileA(log.c_str());
  ExpectKernelErrorCode([this] { Send("'(7)"); }, kErrBadArgument);
  // The bad attachment is met after the logon but before the send: the log holds a logoff for the
  // session and no message.
  EXPECT_EQ(Log().find("MAPISendMail"), std::string::npos) << Log();
  EXPECT_NE(Log().find("MAPILogoff session=5e55"), std::string::npos) << Log();
  EXPECT_NE(Log().find("freed\n"), std::string::npos) << Log();
  EXPECT_EQ(GetModuleHandleA("MAPI32.dll"), nullptr);
}

TEST_F(MailTest, ALibraryMissingAnEntryPointIsNoMailSystem) {
  UseStandIn("mapi_partial");
  EvalText("(define from nil)");
  EXPECT_EQ(Send(), "()");
  // Loaded and freed with nothing between them: the missing entry point is noticed before any
  // logon is tried.
  EXPECT_EQ(Log(), "loaded\nfreed\n");
  EXPECT_EQ(GetModuleHandleA("MAPI32.dll"), nullptr);
}

}  // namespace
