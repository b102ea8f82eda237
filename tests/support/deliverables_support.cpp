// Helpers of the tests of the deliverables morva and tembrin.
#include "tests/support/deliverables_support.h"

#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include <gtest/gtest.h>

#include "storage/resource_manager.h"
#include "storage/shell_folders.h"
#include "tests/support/program_run.h"

// Finds the windows, logs and registry values of two programs that run as child processes, gives
// them real mouse and key input, and measures what they paint. The longer helpers pass TraceOfRun
// a callback that takes one small step per poll and keeps its progress in captured counters. At
// each poll they look for the frame by process id and title, then for the document window in it,
// and only then trust the log. Screen checks go from TakeScreenshot to InkIn, so they need the
// window still open and uncovered.
const Deliverable kMorva = {"morva", "Morva", "Morva portraits", "start-appl: the portrait window is up"};
const Deliverable kTembrin = {"tembrin", "Tembrin", "Tembrin installer", "no disc: morva.exe is not in its folder"};
const char* const kArchitectures[2] = {"x86_64", "i686"};

std::string Packaged(const char* architecture, const std::string& file) {
  return std::string(KAVREL_DELIVERABLES_FOLDER) + architecture + "\\" + file;
}

// LastAfter cuts lines at '\n' alone, so a carriage return left in a log would end up in its
// answer.
std::string TextOf(const std::string& bytes) {
  std::string text;
  for (char c : bytes)
    if (c != '\r') text += c;
  return text;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  // The search moves on by one character, so overlapping matches count: "aa" stands twice in
  // "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) count++;
  return count;
}

std::string LastAfter(const std::string& log, const std::string& label) {
  size_t at = log.rfind(label);
  if (at == std::string::npos) return "";
  at += label.size();
  // On a last line without '\n', find gives npos and the huge length makes substr stop at the end
  // of the log.
  return log.substr(at, log.find('\n', at) - at);
}

HWND FrameOf(DWORD processId, const char* title) {
  for (HWND w = FindWindowExA(nullptr, nullptr, "FrameWClass", title); w;
       w = FindWindowExA(nullptr, w, "FrameWClass", title)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    // Another process may have a frame with the same class and title, so the search goes on until
    // the owner matches.
    if (owner == processId) return w;
  }
  return nullptr;
}

HWND DocumentWindowOf(HWND frame, const char* title) {
  // A null frame has to be caught here, because FindWindowExA takes a null parent as the desktop
  // and would search all top-level windows.
  HWND client = frame ? FindWindowExA(frame, nullptr, "MDICLIENT", nullptr) : nullptr;
  return client ? FindWindowExA(client, nullptr, nullptr, title) : nullptr;
}

std::string KeyValue(const char* key) {
  char value[MAX_PATH] = "";
  LONG size = sizeof value;
  return RegQueryValueA(HKEY_CLASSES_ROOT, key, value, &size) == ERROR_SUCCESS ? value : "<none>";
}

std::string TemporaryFolder() {
  char folder[MAX_PATH];
  DWORD n = GetTempPathA(sizeof folder, folder);
  // When the buffer is too small, GetTempPathA returns the size it needs, so that case and a
  // failure both give an empty path.
  std::string path(folder, n < sizeof folder ? n : 0);
  if (!path.empty() && path.back() != '\\') path += '\\';
  return path;
}

void ClickAt(HWND window, POINT inside) {
  ClientToScreen(window, &inside);
  // The button events carry no position and act where the cursor is, so the cursor moves first.
  // Whatever window lies on top at that point gets the click.
  SetCursorPos(inside.x, inside.y);
  INPUT in[2] = {};
  in[0].type = in[1].type = INPUT_MOUSE;
  in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, in, sizeof in[0]);
}

void PressCtrlWith(WORD key) {
  INPUT in[4] = {};
  for (INPUT& i : in) i.type = INPUT_KEYBOARD;
  in[0].ki.wVk = in[3].ki.wVk = VK_CONTROL;
  in[1].ki.wVk = in[2].ki.wVk = key;
  in[2].ki.dwFlags = in[3].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(4, in, sizeof in[0]);
}

void PressKey(WORD key) {
  INPUT in[2] = {};
  for (INPUT& i : in) i.type = INPUT_KEYBOARD;
  in[0].ki.wVk = in[1].ki.wVk = key;
  in[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, in, sizeof in[0]);
}

bool Screenshot::IsBlack(int x, int y) const {
  // Rows follow each other without padding, three bytes a pixel: at width 800, pixel (5, 2) starts
  // at byte (2 * 800 + 5) * 3 = 4815. Nothing checks the range, so callers must stay inside the
  // screenshot.
  const char* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
  return p[0] == 0 && p[1] == 0 && p[2] == 0;
}

bool Screenshot::IsWhite(int x, int y) const {
  const char* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
  // Comparing with the char '\xFF' holds whether char is signed or not; the int 0xFF would never
  // match a signed char.
  return p[0] == '\xFF' && p[1] == '\xFF' && p[2] == '\xFF';
}

// The file lies in the host's /tmp, which Wine shows as drive Z:, so that import gets its Unix path.
// The system makes its name there, which no other program can then take: the test programs of Wine
// sessions that run at once have the same process ids, and took each other's screens.
Screenshot TakeScreenshot() {
  Screenshot shot;
  char name[MAX_PATH];
  if (!GetTempFileNameA("Z:\\tmp", "ksc", 0, name)) return shot;
  const std::string path = name;
  // Dropping the drive turns Z:\tmp\ksc1A.tmp into /tmp/ksc1A.tmp.
  std::string target = path.substr(2);
  std::replace(target.begin(), target.end(), '\\', '/');
  if (!RunHost("\"Z:\\usr\\bin\\import\" -window root -depth 8 ppm:" + target)) {
    DeleteFileA(path.c_str());
    return shot;
  }
  // The file is read until it is whole.
  for (int i = 0; i < 300 && !shot.Taken(); i++) {
    Sleep(100);
    std::string bytes = ReadWholeFile(path);
    int width = 0, height = 0, maximum = 0, used = 0;
    // %n stores how many characters the header took and is not counted in sscanf's result. One
    // whitespace byte follows it, so for "P6\n4 2\n255\n" used is 10, the pixels start at byte 11,
    // and the file is whole at 11 + 4 * 2 * 3 = 35 bytes. A shorter file is read again at the next
    // turn, for about 30 s in all.
    if (sscanf(bytes.c_str(), "P6 %d %d %d%n", &width, &height, &maximum, &used) != 3 || maximum != 255 ||
        bytes.size() != static_cast<size_t>(used + 1) + static_cast<size_t>(width) * height * 3)
      continue;
    shot.width = width;
    shot.height = height;
    shot.pixels = bytes.substr(static_cast<size_t>(used + 1));
  }
  DeleteFileA(path.c_str());
  return shot;
}

Ink InkIn(const Screenshot& shot, HWND window, RECT view) {
  // The view becomes screen coordinates, which index the screenshot directly, and the loops clip
  // it to the screen. Distances still count from the view's own corner: with the view at (100,
  // 50), a lone black pixel at (103, 57) gives left 3, top 7, right 4, bottom 8, as right and
  // bottom lie one past the ink. Without black pixels the box keeps its starting values, with left
  // greater than right.
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&view), 2);
  Ink ink;
  for (int y = std::max(0, static_cast<int>(view.top)); y < std::min(static_cast<int>(view.bottom), shot.height); y++)
    for (int x = std::max(0, static_cast<int>(view.left)); x < std::min(static_cast<int>(view.right), shot.width); x++) {
      const int h = x - static_cast<int>(view.left), v = y - static_cast<int>(view.top);
      if (shot.IsBlack(x, y)) {
        ink.black++;
        ink.left = std::min(ink.left, h);
        ink.top = std::min(ink.top, v);
        ink.right = std::max(ink.right, h + 1);
        ink.bottom = std::max(ink.bottom, v + 1);
      } else if (!shot.IsWhite(x, y)) {
        ink.other++;
      }
    }
  return ink;
}

void DeliverablesTest::SetUp() {
  ResourceTest::SetUp();
  for (const char* architecture : kArchitectures)
    for (const char* file : {"morva.exe", "tembrin.exe", "disc\\morva.exe", "disc\\morva.RI", "disc\\tembrin.exe"})
      if (!PathExists(Packaged(architecture, file)))
        GTEST_SKIP() << "the deliverables are not packaged: tools/deliverables.sh packages them";
}

std::string DeliverablesTest::Copy(const Deliverable& d, const std::string& folderName) {
  std::string folder = scratch.File(folderName) + "\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  CopyFileA(Packaged("x86_64", std::string(d.name) + ".exe").c_str(), (folder + d.name + ".exe").c_str(), FALSE);
  return folder;
}

std::string DeliverablesTest::Log(const std::string& folder, const Deliverable& d) {
  return TextOf(ReadWholeFile(folder + d.name + ".log"));
}

namespace {
const char* const kDiscFiles[] = {"tembrin.exe", "morva.exe", "morva.RI"};
}  // namespace

std::string DeliverablesTest::DiscOnCdrom() {
  char drive[8];
  DWORD n = GetEnvironmentVariableA("KAVREL_CDROM_DRIVE", drive, sizeof drive);
  // The result is 0 for an unset variable and the needed size for one that does not fit, so both
  // count as no drive.
  if (n == 0 || n >= sizeof drive) return "";
  std::string disc = std::string(drive) + "\\disc-" + std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryA(disc.c_str(), nullptr);
  for (const char* file : kDiscFiles)
    if (!CopyFileA(Packaged("x86_64", std::string("disc\\") + file).c_str(), (disc + file).c_str(), FALSE)) return "";
  return disc;
}

void DeliverablesTest::RemoveDisc(const std::string& disc) {
  for (const char* file : kDiscFiles) DeleteFileA((disc + file).c_str());
}

bool DamageLastUnit(const std::string& path) {
  constexpr size_t kDamage = 400;
  std::string bytes = ReadWholeFile(path);
  if (OpenPath(path, true) <= 0) return false;
  const std::string unit = ResourceData("Load", 2);
  CloseAllResFiles();
  const size_t at = bytes.find(unit);
  if (at == std::string::npos || unit.size() < 2 * kDamage) return false;
  // The damage is centred and keeps the file's length: in a unit of 1000 bytes it covers offsets
  // 300 to 699. The size check above leaves at least 200 good bytes on either side and also
  // refuses an empty unit, which find would place at 0.
  bytes.replace(at + unit.size() / 2 - kDamage / 2, kDamage, std::string(kDamage, '\xFF'));
  WriteWholeFile(path, bytes);
  return true;
}

void ErrorAlert::Read(DWORD process) {
  constexpr int kFaceText = 4, kDetailsButton = 3, kDetailsText = 3;  // the controls of the error alert
  HWND dialog = answered || !process ? nullptr : VisibleDialogOf(process);
  if (!dialog) return;
  wchar_t text[1024] = L"";
  // Control 4 exists on the face only, so its absence means that the details are showing; number 3
  // is the button on the one and the text on the other. Each poll takes one step, and a face
  // already read keeps Details from being pressed twice.
  if (!GetDlgItem(dialog, kFaceText)) {
    GetDlgItemTextW(dialog, kDetailsText, text, 1024);
    details = text;
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    answered = true;
  } else if (face.empty()) {
    GetDlgItemTextW(dialog, kFaceText, text, 1024);
    face = text;
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(kDetailsButton, BN_CLICKED), 0);
  }
}

std::string InstalledMorvaLog() { return TextOf(ReadWholeFile("C:\\Morva\\morva.log")); }

std::string TembrinDiscLog() { return TextOf(ReadWholeFile(TemporaryFolder() + "tembrin.log")); }

bool AnythingInstalled() {
  std::string programs;
  SpecialFolderPath(CSIDL_PROGRAMS, &programs);
  return PathExists("C:\\Morva") || PathExists(programs + "\\Morva") || KeyValue(".mrv") != "<none>" ||
         KeyValue("Morva.Document") != "<none>";
}

void PlaceInstallation(const std::string& disc) {
  CreateDirectoryA("C:\\Morva", nullptr);
  for (const char* file : {"morva.exe", "morva.RI"})
    CopyFileA((disc + file).c_str(), (std::string("C:\\Morva\\") + file).c_str(), FALSE);
  WriteWholeFile("C:\\Morva\\installed.txt", "installed");
}

void ClearInstallation() {
  for (const char* file : {"morva.exe", "morva.RI", "morva.log", "start-note.txt", "installed.txt", "installed.new"})
    DeleteFileA((std::string("C:\\Morva\\") + file).c_str());
  // Only an empty folder can be removed, so the files go first, and a file not listed above keeps
  // the folder.
  RemoveDirectoryA("C:\\Morva");
}

std::string InstallAndCloseMorva(const std::string& disc, const std::string& folder, const std::string& arguments) {
  constexpr int kLongestStart = 300;  // polls: 30 s
  int polls = 0;
  bool closed = false;
  return TraceOfRun(
      disc + "tembrin.exe", folder,
      [&](DWORD process) {
        if (closed) return;
        // Morva runs in a process of its own, so it is found by title and not by the polled id. A
        // ready line left in C:\Morva by an earlier run would count at once, so the folder should
        // be cleared beforehand.
        if (Has(InstalledMorvaLog(), kMorva.ready)) {
          PostMessageA(FindWindowA("FrameWClass", kMorva.title), WM_CLOSE, 0, 0);
          closed = true;
        } else if (++polls > kLongestStart) {
          PostMessageA(FrameOf(process, kTembrin.title), WM_CLOSE, 0, 0);
          closed = true;
        }
      },
      arguments);
}

namespace {
// The buttons of tembrin's question, in its message window's client area.
constexpr POINT kRemoveButton = {335, 126}, kKeepButton = {215, 126};
constexpr int kSettlePolls = 5;   // polls after a window first says something, for it to paint
constexpr int kLongestWait = 100;  // polls for it to say something at all
}  // namespace

std::function<void(DWORD processId)> AnswerWhenAsked(Answer answer) {
  // The count is shared because the returned function outlives this call and may be copied.
  auto heard = std::make_shared<int>(0);  // polls since it asked; -1 once answered
  return [=](DWORD process) {
    HWND window = DocumentWindowOf(FrameOf(process, kTembrin.title), "Tembrin");
    // The count rises only when every earlier test passes, that is, in polls where the window is
    // there and the log holds the question. The click comes at the sixth such poll.
    if (!window || *heard < 0 || !Has(TembrinDiscLog(), "asks: ") || ++*heard <= kSettlePolls) return;
    ClickAt(window, answer == Answer::kRemove ? kRemoveButton : kKeepButton);
    *heard = -1;
  };
}

Said RunUntilItSays(const std::string& program, const std::string& folder, const std::string& arguments,
                    const std::function<std::string()>& log, Answer answer, const std::string& step) {
  Said said;
  int waited = 0;  // polls since the frame came, and again since the answer
  int heard = 0;   // polls since the log has had what is awaited
  bool answered = answer == Answer::kNone;
  said.trace = TraceOfRun(
      program, folder,
      [&](DWORD process) {
        HWND frame = FrameOf(process, kTembrin.title);
        // Polls without a frame count for nothing, and the negative value set after closing ends
        // all further work.
        if (!frame || waited < 0) return;
        ++waited;
        // The log holds the last run's steps until the program starts its own, which it does before
        // it makes its window: the log is read once the window is there.
        HWND window = DocumentWindowOf(frame, "Tembrin");
        const std::string text = window ? log() : std::string();
        const size_t stepAt = text.find(step);
        const bool awaited = answered ? stepAt != std::string::npos && Has(text.substr(stepAt), "says: ")
                                      : Has(text, "asks: ");
        heard = awaited ? heard + 1 : 0;
        // Goes on at the sixth poll in a row that finds the awaited text, or at the hundredth poll
        // of this stage even without it.
        if (heard <= kSettlePolls && waited < kLongestWait) return;
        if (!answered) {
          said.asked = awaited;
          if (said.asked && window) ClickAt(window, answer == Answer::kRemove ? kRemoveButton : kKeepButton);
          // The stage ends even when no question came, and then nothing is clicked. Both counters
          // restart, so the wait for what the program says gets its full time.
          answered = true;
          waited = heard = 0;
          return;
        }
        said.visible = window && IsWindowVisible(window);
        // The picture must be taken before WM_CLOSE is posted, while the window is still up.
        Screenshot shot = TakeScreenshot();
        RECT client = {};
        if (window && shot.Taken() && GetClientRect(window, &client)) said.ink = InkIn(shot, window, client);
        PostMessageA(frame, WM_CLOSE, 0, 0);
        waited = -1000;
      },
      arguments);
  return said;
}
