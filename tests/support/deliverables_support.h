// Helpers of the tests of the deliverables morva and tembrin, as tools/deliverables.sh packages them:
// their frames, logs, registry keys and what the screen shows of them.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "tests/support/resource_support.h"

struct Deliverable {
  const char* name;
  const char* title;
  const char* description;
  const char* ready;  // the log line that tells the program is up
};
extern const Deliverable kMorva, kTembrin;
extern const char* const kArchitectures[2];

// A file of the deliverables of the architecture (a path under build/deliverables/<architecture>/).
std::string Packaged(const char* architecture, const std::string& file);
// The text of a file's bytes without its carriage returns.
std::string TextOf(const std::string& bytes);
bool Has(const std::string& text, const std::string& part);
// How often the part stands in the text.
size_t CountOf(const std::string& text, const std::string& part);
// The text after the last occurrence of the label, to the end of its line; "" when there is none.
std::string LastAfter(const std::string& log, const std::string& label);
// The frame window of the process with the title, or null.
HWND FrameOf(DWORD processId, const char* title);
// The document window of the frame with the title, or null.
HWND DocumentWindowOf(HWND frame, const char* title);
// The default value of a key under HKEY_CLASSES_ROOT, "<none>" when it has none.
std::string KeyValue(const char* key);
// The system's temporary folder, ending in '\'.
std::string TemporaryFolder();
// Left-button press and release at a point of the window's client area, as a user's click.
void ClickAt(HWND window, POINT inside);
// Ctrl with the key, pressed and released.
void PressCtrlWith(WORD key);
// The key pressed and released.
void PressKey(WORD key);

// The screen as ImageMagick's import takes it, from the root window of the X display: rows of
// RGB bytes read from the PPM it writes.
struct Screenshot {
  int width = 0, height = 0;
  std::string pixels;
  bool Taken() const { return width > 0; }
  bool IsBlack(int x, int y) const;
  bool IsWhite(int x, int y) const;
};
Screenshot TakeScreenshot();

// The box of the black pixels of a view's rect on the screenshot, as left top right bottom in the
// view's coordinates, with the count of pixels neither black nor white.
struct Ink {
  int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1, other = 0;
  int black = 0;
};
Ink InkIn(const Screenshot& shot, HWND window, RECT view);

// Skips the test when the deliverables are not packaged; copies them into scratch folders.
class DeliverablesTest : public ResourceTest {
 protected:
  void SetUp() override;
  // A folder of the scratch folder holding a copy of the x86_64 deliverable.
  std::string Copy(const Deliverable& d, const std::string& folderName);
  // The log the deliverable writes in its own folder.
  std::string Log(const std::string& folder, const Deliverable& d);
  // The installer's disc copied to a folder of the CD-ROM drive, ending in '\'; "" when the session
  // declares no such drive.
  std::string DiscOnCdrom();
  void RemoveDisc(const std::string& disc);
};

// Writes 400 bytes of 0xFF over the middle of the last program unit ('Load' 2) of the fork that the
// file holds (attached to a program, or as an RI file); false when the unit cannot be found.
bool DamageLastUnit(const std::string& path);

// The error alert of a process, read as a person reads it at each poll: its face's text, then
// through Details the details' text, which is answered with OK.
struct ErrorAlert {
  std::wstring face, details;
  bool answered = false;
  void Read(DWORD process);
};

// The logs of the installed morva and of tembrin started from its disc, which takes no log.
std::string InstalledMorvaLog();
std::string TembrinDiscLog();
// What stays of an installation: the folder, the Start-menu group and the document type's key.
bool AnythingInstalled();

// Morva's files as an install leaves them, without the Start-menu item and the document type: the
// disc's morva.exe and morva.RI in C:\Morva with the record "installed".
void PlaceInstallation(const std::string& disc);

// Takes away what PlaceInstallation or a removal cut short leaves in C:\Morva, and the folder.
void ClearInstallation();

// Runs tembrin from the disc with the arguments until the morva it installed and started is up,
// then closes that morva, which ends tembrin: its trace, the exit first. A morva that does not come
// up within 30 s has tembrin's frame closed instead.
std::string InstallAndCloseMorva(const std::string& disc, const std::string& folder, const std::string& arguments);

// How a run answers tembrin's question before a removal: with one of its buttons, or not at all.
enum class Answer { kNone, kRemove, kKeep };

// A poll for a run of tembrin from its disc that answers its question with a click on the button
// once its window has asked it for a while; nothing when it does not ask.
std::function<void(DWORD processId)> AnswerWhenAsked(Answer answer);

// Runs tembrin until its window says something, then closes its frame: the message window seen
// with the ink of its text, and the exit. With an answer, tembrin's question is awaited and
// answered by a click on the button first. With a step, what it says is awaited once its log
// holds the step (the removal's "uninstalled: "). A run that ends by itself ends so.
struct Said {
  std::string trace;
  bool asked = false;
  bool visible = false;
  Ink ink;
};
Said RunUntilItSays(const std::string& program, const std::string& folder, const std::string& arguments,
                    const std::function<std::string()>& log, Answer answer = Answer::kNone,
                    const std::string& step = "");
