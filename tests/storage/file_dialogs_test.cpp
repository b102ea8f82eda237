// File dialogs answered by the dialog driver: the filter line, the type and creator check with its
// alert, cancelling, the folder a later dialog opens in, the default name kept whole, and the
// folder browser.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>

#include "kernel/kstring.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "storage/file_dialogs.h"
#include "storage/shell_folders.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/kernel_fixture.h"
#include "tests/support/scratch_folder.h"

namespace {

using namespace std::string_literals;

constexpr int kFileTypeCombo = 0x470;  // the file dialogs' "Files of type" list
constexpr int kLookInCombo = 0x471;    // the open dialog's current folder
constexpr int kFileNameCombo = 0x47c;  // the file name the user types

// The user's profile folder, ending in '\\': the browser walks every folder on the way to the one it
// selects, and Wine's loses its way in the shared temporary folder while other tests change it.
std::string ProfileFolder() {
  std::string path;
  SpecialFolderPath(CSIDL_PROFILE, &path);
  return path + "\\";
}

// Lists each folder on the way to path once. Wine's folder browser finds each folder of the path it
// is to select by comparing item ids, parsed from the path and then listed from the parent, and an
// id holds the folder's last access time to two seconds. The first listing of a folder after a
// change moves that time (relatime): when the browser's own listings did so and its walk lasted
// across a two-second step, the ids differed and the browser selected nothing (3 of 3 runs under
// load). A folder listed since its last change keeps its access time while the browser walks it.
void ListFoldersOnTheWay(const std::string& path) {
  for (size_t end = path.find('\\'); end != std::string::npos; end = path.find('\\', end + 1)) {
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA((path.substr(0, end + 1) + "*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) continue;
    while (FindNextFileA(find, &entry)) {
    }
    FindClose(find);
  }
}

struct Outcome {
  bool cancelled;
  std::string chosen;  // the OS path the function received, "" when it was not called
};

class FileDialogsTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    GetCurrentDirectoryA(MAX_PATH, savedDirectory_);
    CreateDirectoryA(scratch.File("pics").c_str(), nullptr);
    CreateDirectoryA(scratch.File("other").c_str(), nullptr);
    WriteWholeFile(scratch.File("pics\\photo.jpg"), "jpeg");
    WriteWholeFile(scratch.File("pics\\a.txt"), "text");
    SetSymbolValue(InternSymbol("pics"), NewStringCopy(scratch.File("pics").c_str()));
    ListFoldersOnTheWay(scratch.File("pics\\"));
    ListFoldersOnTheWay(scratch.File("other\\"));
  }
  // The dialogs may move the current folder; every test leaves it where it was.
  void TearDown() override {
    SetCurrentDirectoryA(savedDirectory_);
    KernelTest::TearDown();
  }

  // Evaluates a dialog call whose function is the symbol pick; the driver answers the dialogs.
  Outcome Run(const std::string& call) {
    EvalText("(define chosen nil)");
    EvalText("(define (pick _p) (set! chosen _p))");
    Value returned = EvalText(("(catch 'cancel " + call + " 'returned)").c_str());
    return Outcome{returned == NIL, ValueToText(EvalText("(if chosen (kavrel->os chosen) \"\")"))};
  }

  ScratchFolder scratch{ProfileFolder()};

 private:
  char savedDirectory_[MAX_PATH] = "";
};

// Types a file name into the file dialog (and not into an alert) before the driver answers it.
void TypeName(DialogDriver& driver, const std::string& name) {
  driver.onDialog = [name](HWND dialog) {
    if (GetDlgItem(dialog, kFileNameCombo)) SetDlgItemTextA(dialog, kFileNameCombo, name.c_str());
  };
}

// The text of the folder the browser's tree has selected.
std::string SelectedFolder(HWND browser) {
  HWND tree = FindWindowExA(browser, nullptr, WC_TREEVIEWA, nullptr);
  auto item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  char text[MAX_PATH] = "";
  TVITEMA query{};
  query.mask = TVIF_TEXT;
  query.hItem = item;
  query.pszText = text;
  query.cchTextMax = sizeof text;
  if (!item || !SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&query))) return "";
  return text;
}

// Lets the driver answer the browser only once its tree selects the folder named: under load the
// browser may still be taking its start folder when the driver first finds it.
void AnswerWhenSelected(DialogDriver& driver, std::string name) {
  driver.isReady = [name](HWND browser) { return SelectedFolder(browser) == name; };
}

TEST_F(FileDialogsTest, TheFilterLineNamesItsPatternAndCancellingThrowsToCancel) {
  DialogDriver driver({IDCANCEL});
  Outcome outcome = Run("(kavrel-choose-file pick nil nil \"Open\" \"*.pct;*.pic\" \"Pictures\" nil pics)");
  driver.Wait();
  EXPECT_TRUE(outcome.cancelled);
  EXPECT_EQ(outcome.chosen, "");
  ASSERT_EQ(driver.Seen().size(), 1u);
  EXPECT_EQ(driver.Seen()[0].caption, "Open");
  EXPECT_EQ(driver.Text(kFileTypeCombo), "Pictures (*.pct;*.pic)");
  // Parallel lists give one filter each, walked until the descriptions end.
  EXPECT_EQ(DialogFilterText(ReadForm("(\"Pictures\" \"Text\")"), ReadForm("(\"*.pct;*.pic\" \"*.txt\" \"*.x\")")),
            "Pictures (*.pct;*.pic)\0*.pct;*.pic\0Text (*.txt)\0*.txt\0\0"s);
  EXPECT_EQ(DialogFilterText(NIL, ReadForm("\"*.txt\"")), "");
}

// photo.jpg is of type JPEG and creator "    " (a plain file takes its type from its extension).
TEST_F(FileDialogsTest, AFileOfTheWrongTypeOrCreatorShowsTheAlertAndTheFunctionIsNotCalled) {
  struct Case {
    const char* type;
    const char* creator;
    bool called;
  } cases[] = {
      {"\"TEXT\"", "nil", false},
      {"'(\"JPEG\" \"TEXT\")", "nil", true},
      {"\"JPEG\"", "\"KVRL\"", false},
      {"nil", "\"    \"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.creator);
    DialogDriver driver(c.called ? std::initializer_list<int>{IDOK} : std::initializer_list<int>{IDOK, IDOK});
    TypeName(driver, "photo.jpg");
    Outcome outcome = Run(std::string("(kavrel-choose-file pick ") + c.type + " " + c.creator +
                          " \"Open\" \"*.*\" \"All\" nil pics)");
    driver.Wait();
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_EQ(outcome.chosen, c.called ? scratch.File("pics\\photo.jpg") : "");
    ASSERT_EQ(driver.Seen().size(), c.called ? 1u : 2u);
    if (!c.called) {
      EXPECT_EQ(driver.Seen()[1].Text(-1), "The file is not of a good type.");
    }
  }
}

// The second call names no folder and opens where the first did, wherever the current folder is.
TEST_F(FileDialogsTest, ACallWithoutAFolderOpensInTheFolderNamedLast) {
  for (const char* folder : {"pics", "nil"}) {
    SCOPED_TRACE(folder);
    SetCurrentDirectoryA(scratch.Path().c_str());
    DialogDriver driver({IDCANCEL});
    Run(std::string("(kavrel-choose-file pick nil nil \"Open\" \"*.txt\" \"Text\" nil ") + folder + ")");
    driver.Wait();
    EXPECT_EQ(driver.Text(kLookInCombo), "pics");
  }
}

// The default name is shown whole, however long; cancelling calls nothing.
TEST_F(FileDialogsTest, TheSaveDialogShowsTheWholeDefaultNameAndCancelThrows) {
  std::string longName = std::string(300, 'n') + ".txt";
  SetSymbolValue(InternSymbol("long-name"), NewStringCopy(longName.c_str()));
  DialogDriver cancel({IDCANCEL});
  Outcome cancelled = Run("(kavrel-choose-new-file pick \"Save\" long-name \"*.txt\" \"Text\" pics)");
  cancel.Wait();
  EXPECT_TRUE(cancelled.cancelled);
  EXPECT_EQ(cancelled.chosen, "");
  EXPECT_EQ(cancel.Text(kFileNameCombo), longName);

  DialogDriver save({IDOK});
  Outcome saved = Run("(kavrel-choose-new-file pick \"Save\" \"report.txt\" \"*.txt\" \"Text\" pics)");
  save.Wait();
  EXPECT_FALSE(saved.cancelled);
  EXPECT_EQ(saved.chosen, scratch.File("pics\\report.txt"));
}

// The browser starts on the folder it is given; the user may choose another, or cancel.
TEST_F(FileDialogsTest, TheFolderBrowserHandsBackTheChosenFolder) {
  DialogDriver given({IDOK});
  AnswerWhenSelected(given, "pics");
  EXPECT_EQ(Run("(kavrel-choose-directory pick pics nil nil)").chosen, scratch.File("pics"));
  given.Wait();
  ASSERT_EQ(given.Seen().size(), 1u);
  EXPECT_EQ(given.Seen()[0].caption, "Browse for Folder");

  std::string other = scratch.File("other");
  DialogDriver chosen({IDOK});
  // The other folder is chosen once the browser shows its start folder.
  chosen.isReady = [&](HWND browser) {
    if (SelectedFolder(browser) == "pics")
      SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(other.c_str()));
    return SelectedFolder(browser) == "other";
  };
  EXPECT_EQ(Run("(kavrel-choose-directory pick pics nil nil)").chosen, other);
  chosen.Wait();

  DialogDriver cancel({IDCANCEL});
  Outcome cancelled = Run("(kavrel-choose-directory pick nil nil nil)");
  cancel.Wait();
  EXPECT_TRUE(cancelled.cancelled);
  EXPECT_EQ(cancelled.chosen, "");
}

}  // namespace
