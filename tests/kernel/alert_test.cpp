// The alert dialogs: marker replacement, the shown texts per language, the answers, the frame's windows,
// and the program's log that takes their texts while the session ends.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "kernel/alert.h"
#include "kernel/error.h"
#include "kernel/memory.h"
#include "kernel/module.h"
#include "kernel/program.h"
#include "kernel/restore.h"
#include "kernel/send.h"
#include "kernel/session_end.h"
#include "kernel/symbol.h"
#include "start/module_list.h"
#include "storage/settings.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/scratch_folder.h"

namespace {

constexpr int16_t kNoMemory = 5000;
constexpr int16_t kWrongType = 5300;
constexpr int16_t kError = 5500;
constexpr int16_t kQuickTime = 5900;
constexpr int16_t kDetails = 6100;

class AlertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    ParamText("", "", "", "");
  }
  void TearDown() override { ResetSettings(); }
};

// --- marker replacement ---

struct MarkerCase {
  const wchar_t* text;
  std::wstring params[kAlertParamCount];
  std::wstring expected;
};

TEST(ReplaceMarkers, ReplacesEachMarkerInOrder) {
  const MarkerCase cases[] = {
      {L"a ^0 b", {L"12"}, L"a 12 b"},
      {L"^0^0 ^0", {L"x"}, L"xx x"},
      {L"^3^2^1^0", {L"a", L"b", L"c", L"d"}, L"dcba"},
      {L"^0", {L""}, L""},
      {L"no marker, ^4, ^ and ^", {L"x"}, L"no marker, ^4, ^ and ^"},
      {L"^0", {L"^0^0"}, L"^0^0"},                    // the same number is not replaced again
      {L"^0", {L"<^1>", L"one"}, L"<one>"},            // a later number in a parameter is
      {L"^1", {L"zero", L"<^0>"}, L"<^0>"},            // an earlier one is not
      {L"^0|^1", {L"^1", L"^2", L"two"}, L"two|two"},  // chains follow the order
  };
  for (const MarkerCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
    EXPECT_EQ(ReplaceMarkers(c.text, c.params), c.expected);
  }
}

TEST(ReplaceMarkers, AReplacementReachingTheLimitIsSkipped) {
  const std::wstring filler(kAlertTextLimit - 24, L'x');  // 1000 characters
  const std::wstring text = L"^0" + filler;               // 1002 characters
  const std::wstring fits[kAlertParamCount] = {std::wstring(23, L'p')};
  EXPECT_EQ(ReplaceMarkers(text, fits), fits[0] + filler);  // 1023 characters
  const std::wstring tooLong[kAlertParamCount] = {std::wstring(24, L'p')};
  EXPECT_EQ(ReplaceMarkers(text, tooLong), text);

  // The first of two markers fits, the second would not: it stays and the search goes on.
  const std::wstring two = L"^0.^0.^1" + std::wstring(kAlertTextLimit - 40, L'x');
  const std::wstring params[kAlertParamCount] = {std::wstring(20, L'p'), L"one"};
  const std::wstring result = ReplaceMarkers(two, params);
  EXPECT_EQ(result.substr(0, 27), params[0] + L".^0.one");
  EXPECT_LT(result.size(), static_cast<size_t>(kAlertTextLimit));
}

// --- the dialogs ---

struct ShownCase {
  uint8_t language;
  int16_t alert;
  int control;
  const char* expected;  // UTF-8
};

TEST_F(AlertTest, TheParameterIsShownInEachLanguage) {
  const ShownCase cases[] = {
      {kEnglish, kNoMemory, 99, "There is not enougth RAM memory : 12 K"},
      {kFrench, kNoMemory, 99, u8"Il n'y a pas assez de mémoire RAM : 12 K"},
      {kSpanish, kNoMemory, 99,
       u8"La memoria viva para la aplicación es insuficiente: se necesitan 12 K más."},
      {kFrench, kError, 3, u8"Détails"},
      {kFrench, kQuickTime, 2,
       u8"Ce logiciel contient des films QuickTime™. \r\n \r\nVous devez installer QuickTime™ 12. ou mieux"},
  };
  ParamText("12", "", "", "");
  for (const ShownCase& c : cases) {
    SCOPED_TRACE(c.expected);
    PrefSettings.language = c.language;
    DialogDriver driver(1);
    EXPECT_EQ(Alert(c.alert), 1);
    driver.Wait();
    EXPECT_EQ(driver.Text(c.control), c.expected);
  }
}

TEST_F(AlertTest, ParametersKeepTheirContentsUntilTheNextParamText) {
  const uint8_t twelve[] = {2, '1', '2', 'x'};  // the length byte counts two characters
  const uint8_t empty[] = {0};
  ParamText(twelve, empty, empty, empty);
  for (int round = 0; round < 2; round++) {
    DialogDriver driver(1);
    Alert(kNoMemory);
    driver.Wait();
    EXPECT_EQ(driver.Text(99), "There is not enougth RAM memory : 12 K");
  }
}

TEST_F(AlertTest, ALongParameterIsShownWhole) {
  std::string param;
  for (int i = 0; i < kAlertParamMax; i++) param += static_cast<char>('a' + i % 26);
  uint8_t counted[kAlertParamMax + 1] = {kAlertParamMax};
  param.copy(reinterpret_cast<char*>(counted + 1), kAlertParamMax);
  const uint8_t empty[] = {0};
  ParamText(counted, empty, empty, empty);
  DialogDriver driver(1);
  Alert(kDetails);
  driver.Wait();
  EXPECT_EQ(driver.Text(3), param);

  // A longer zero-ended text is cut to the same length.
  ParamText((param + "beyond").c_str(), "", "", "");
  DialogDriver again(1);
  Alert(kDetails);
  again.Wait();
  EXPECT_EQ(again.Text(3), param);
}

// ^0 holds 127 markers ^1 and ^1 holds 255 characters: the text grows by 253 characters per
// replacement, so three fit below 1024 characters and the other markers stay.
TEST_F(AlertTest, ATextThatWouldGrowPastTheLimitKeepsItsMarkers) {
  std::string markers;
  for (int i = 0; i < 127; i++) markers += "^1";
  const std::string long1(kAlertParamMax, 'L');
  ParamText(markers.c_str(), long1.c_str(), "", "");
  DialogDriver driver(1);
  Alert(kDetails);
  driver.Wait();
  std::string expected = long1 + long1 + long1;
  for (int i = 3; i < 127; i++) expected += "^1";
  EXPECT_EQ(driver.Text(3), expected);
}

TEST_F(AlertTest, TheSpanishErrorAlertHasNoDetailsButton) {
  PrefSettings.language = kSpanish;
  DialogDriver driver(1);
  Alert(kError);
  driver.Wait();
  ASSERT_EQ(driver.Seen().size(), 1u);
  EXPECT_EQ(driver.Seen()[0].buttons, (std::vector<int>{1, 2}));
  EXPECT_EQ(driver.Text(2), "Salir");
}

TEST_F(AlertTest, AMissingDialogShowsNothingAndAnswersMinusOne) {
  PrefSettings.language = kSpanish;
  DialogDriver driver;
  EXPECT_EQ(Alert(kQuickTime), -1);
  driver.Wait();
  EXPECT_TRUE(driver.Seen().empty());
}

TEST_F(AlertTest, ALanguageByteBeyondSpanishShowsEnglish) {
  PrefSettings.language = 200;  // 5000 + 200 would be another alert
  ParamText("12", "", "", "");
  DialogDriver driver(1);
  EXPECT_EQ(Alert(kNoMemory), 1);
  driver.Wait();
  EXPECT_EQ(driver.Text(99), "There is not enougth RAM memory : 12 K");
}

TEST_F(AlertTest, AnswersTheButtonPressed) {
  const struct {
    int16_t alert;
    int press;
  } cases[] = {{kError, 1}, {kError, 2}, {kError, 3}, {kDetails, 2}, {kWrongType, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.alert << " button " << c.press);
    DialogDriver driver(c.press);
    EXPECT_EQ(Alert(c.alert), c.press);
    driver.Wait();
  }
}

TEST_F(AlertTest, ClosingFromTheSystemMenuAnswersZero) {
  DialogDriver driver(DialogDriver::kCloseFromSystemMenu);
  EXPECT_EQ(Alert(kWrongType), 0);
  driver.Wait();
  ASSERT_EQ(driver.Seen().size(), 1u);
  EXPECT_TRUE(driver.Seen()[0].style & WS_SYSMENU);
}

// No alert can hang a test: one nobody expected, or one lacking the button to press, is closed
// from its system menu and fails the test.
int16_t UnexpectedAlert() {
  DialogDriver driver;
  int16_t answer = Alert(kWrongType);
  driver.Wait();
  return answer;
}

int16_t PressAMissingButton() {
  PrefSettings.language = kSpanish;
  DialogDriver driver(3);
  int16_t answer = Alert(kError);
  driver.Wait();
  return answer;
}

TEST_F(AlertTest, TheDriverClosesWhatItCannotAnswer) {
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(UnexpectedAlert(), 0), "unexpected dialog");
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(PressAMissingButton(), 0), "has no button 3");
}

// The frame is the dialog's parent; its floating windows are disabled while the dialog is up and
// enabled again afterwards, except one that the application had disabled itself.
TEST_F(AlertTest, TheFrameOwnsTheDialogAndItsFloatingWindowsWait) {
  DialogOwner = CreateWindowW(L"STATIC", L"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300,
                              200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(DialogOwner);
  HWND floating = CreateWindowW(L"STATIC", L"floating", WS_POPUP | WS_VISIBLE, 10, 10, 50, 50,
                                DialogOwner, nullptr, nullptr, nullptr);
  HWND disabled = CreateWindowW(L"STATIC", L"disabled", WS_POPUP | WS_VISIBLE | WS_DISABLED, 70,
                                10, 50, 50, DialogOwner, nullptr, nullptr, nullptr);
  bool floatingEnabled = true;
  HWND owner = nullptr;
  int activation = -1;
  DialogDriver driver(1);
  driver.onDialog = [&](HWND dialog) {
    floatingEnabled = IsWindowEnabled(floating);
    owner = GetWindow(dialog, GW_OWNER);
    activation = ActivationAllowed;
  };
  EXPECT_EQ(Alert(kWrongType), 1);
  driver.Wait();
  EXPECT_FALSE(floatingEnabled);
  EXPECT_EQ(owner, DialogOwner);
  EXPECT_EQ(activation, 0);
  EXPECT_EQ(ActivationAllowed, 1);
  EXPECT_TRUE(IsWindowEnabled(floating));
  EXPECT_FALSE(IsWindowEnabled(disabled));
  DestroyWindow(DialogOwner);  // and its owned windows
  DialogOwner = nullptr;
}

// --- while the session ends ---

// The lines of a program's log without their date and time, checked for their form.
std::vector<std::string> LogTexts(const std::string& path) {
  std::vector<std::string> texts;
  std::string log = ReadWholeFile(path);
  for (size_t at = 0, end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2) {
    std::string line = log.substr(at, end - at);
    const char stamp[] = "0000-00-00 00:00:00 ";
    bool dated = line.size() >= sizeof stamp - 1;
    for (size_t i = 0; dated && i < sizeof stamp - 1; i++)
      dated = stamp[i] == '0' ? isdigit(static_cast<unsigned char>(line[i])) != 0 : line[i] == stamp[i];
    EXPECT_TRUE(dated) << line;
    texts.push_back(dated ? line.substr(sizeof stamp - 1) : line);
  }
  return texts;
}

// No dialog waits while the session ends: an alert's texts, its markers filled in and in the
// language of the settings (Windows-1252 in the file), go to the program's log beside the
// executable and the answer is OK; the error alert writes its message alone. Beside the scope
// alerts are shown again. A program folder that refuses the log sends it to the temporary folder.
TEST_F(AlertTest, WhileTheSessionEndsNoAlertWaitsAndItsTextGoesToTheProgramsLog) {
  ScratchFolder scratch;  // also the process's temporary folder
  CreateDirectoryA(scratch.File("program").c_str(), nullptr);
  const struct {
    const char* executable;
    const char* log;
  } places[] = {{"program\\notes.exe", "program\\notes.log"}, {"absent\\notes.exe", "notes.log"}};
  for (const auto& place : places) {
    SCOPED_TRACE(place.executable);
    Restore<std::string> executable(ExecutablePath, scratch.File(place.executable));
    ParamText("12", "", "", "");  // the error alert sets its message as ^0
    {
      SessionEndScope ending;
      DialogDriver none;
      EXPECT_EQ(Alert(kNoMemory), 1);
      PrefSettings.language = kFrench;
      EXPECT_EQ(Alert(kNoMemory), 1);
      PrefSettings.language = kEnglish;
      EXPECT_EQ(Alert(kWrongType), 1);
      ShowErrorAlert("Error: 1010-36, -61, #<class KAVREL>, (), ()");
      none.Wait();
    }
    EXPECT_EQ(LogTexts(scratch.File(place.log)),
              (std::vector<std::string>{"There is not enougth RAM memory : 12 K",
                                        "Il n'y a pas assez de m\xE9moire RAM : 12 K",
                                        "The file is not of a good type.",
                                        "Error: 1010-36, -61, #<class KAVREL>, (), ()"}));
    DialogDriver shown(1);
    EXPECT_EQ(Alert(kNoMemory), 1);
    shown.Wait();
    EXPECT_EQ(shown.Seen().size(), 1u);
  }
}

// An alert on screen when Windows asks whether the session may end gives way: its texts, or the
// error alert's message, go to the program's log once, it answers OK (the error alert does not
// quit), and language code may run over it for the scope's life, unless another block holds too
// (a finaliser, a collection); then, and after the alert, the blocks are as they were.
TEST_F(AlertTest, AnAlertOnScreenGivesWayToTheEndOfTheSession) {
  ScratchFolder scratch;
  Restore<std::string> executable(ExecutablePath, scratch.File("notes.exe"));
  ParamText("12", "", "", "");
  std::vector<bool> allowed;  // before the scope, in it, for each alert
  DialogDriver driver({DialogDriver::kLeaveOpen, DialogDriver::kLeaveOpen, DialogDriver::kLeaveOpen});
  driver.onDialog = [&](HWND) {
    allowed.push_back(LanguageCallbacksAllowed());
    SessionEndScope ending;
    allowed.push_back(LanguageCallbacksAllowed());
    CloseAlertsForSessionEnd();
    CloseAlertsForSessionEnd();
  };
  EXPECT_EQ(Alert(kNoMemory), 1);
  EXPECT_NO_THROW(ShowErrorAlert("Error: 1010-2, 5, #<class KAVREL>, (), ()"));
  {
    LanguageCallbacksBlocked finalising;
    EXPECT_EQ(Alert(kWrongType), 1);
    EXPECT_FALSE(LanguageCallbacksAllowed());
  }
  driver.Wait();
  EXPECT_TRUE(LanguageCallbacksAllowed());
  EXPECT_EQ(allowed, (std::vector<bool>{false, true, false, true, false, false}));
  EXPECT_EQ(LogTexts(scratch.File("notes.log")),
            (std::vector<std::string>{"There is not enougth RAM memory : 12 K",
                                      "Error: 1010-2, 5, #<class KAVREL>, (), ()", "The file is not of a good type."}));
}

// --- set-language ---

class SetLanguageTest : public AlertTest {
 protected:
  void SetUp() override {
    AlertTest::SetUp();
    InitMemory();
    InterfacKAlertModule.Init();
  }
  void TearDown() override {
    ResetModuleFramework();
    DisposeMemory();
    AlertTest::TearDown();
  }
};

TEST_F(SetLanguageTest, TakesTheLowByteAndOnlyEnglishOrFrench) {
  Value primitive = SymbolEntryOf(FindSymbol("set-language"))->value;
  ASSERT_EQ(GetTag(primitive), TAG_PRIMITIVE);
  ASSERT_EQ(PrimitiveArity(primitive), 1u);
  Prim1 setLanguage = reinterpret_cast<Prim1>(PrimitiveFunction(primitive));
  const struct {
    Value argument;
    uint8_t language;
  } cases[] = {
      {TAG_INTEGER | 1, kFrench},   {TAG_INTEGER | 0, kEnglish},    {TAG_INTEGER | 2, kEnglish},
      {TAG_INTEGER | 257, kFrench}, {TAG_INTEGER | 256, kEnglish}, {NIL, kEnglish},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    PrefSettings.language = kSpanish;
    EXPECT_EQ(setLanguage(c.argument), NO_VALUE);
    EXPECT_EQ(PrefSettings.language, c.language);
  }
}

}  // namespace
