// The application object (module KAppl): the events that tell it of documents and of its
// activation, the documents of a command line and of a DDE command, and its creator.
#include "windows/appl.h"

#include <windows.h>

#include <deque>
#include <string>
#include <utility>

#include "kernel/module.h"
#include "kernel/object.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "storage/application_creator.h"
#include "storage/obj_file.h"
#include "windows/event.h"

namespace {

constexpr char kOpenCommand[] = "[open(\"";
constexpr char kPrintCommand[] = "[print(\"";

Value applSymbol = NIL;
Value openFileSymbol, openFolderSymbol, printFileSymbol, startApplSymbol, suspendSymbol, resumeSymbol, creatorSymbol;
uint8_t startPending = 1;

// A document that a second start, a DDE command or a drop brought.
struct ArrivedDocument {
  std::string path;
  bool print;
};
// Those that could not open when they came, in the order they came: before the documents of the
// program's own command line, while Appl is nil, while an alert blocks the handlers or a throw
// waits for delivery.
std::deque<ArrivedDocument> keptDocuments;

bool HasAppl() { return GetSymbolValue(applSymbol) != NIL; }

// Each document, the start, suspend and resume is a step of its own (SendAsOwnStep): what its
// handler threw to toplevel or cancel ends the step here, so that the next document still opens and
// start-appl still follows, and so that the code a step arrived in goes on: the frame's activation
// changes whenever another program takes the front or gives it back, inside whatever Win32 call
// the program is making then, often one of a process's primitives, which the throw would end and
// the process with it.
template <typename Send>
void RunStep(Send send) {
  if (HasAppl()) SendAsOwnStep(send);
}

// Documents and the start run without nested polling.
void SendStep(Value selector, Value first = END, Value second = END) {
  RunStep([&] {
    EventLock lock;
    SendEvent(applSymbol, selector, first, second, END);
  });
}

// suspend and resume run with the event flag as it is.
void SendActivation(Value selector) {
  RunStep([&] { SendEvent(applSymbol, selector, END); });
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The next name of a command line from `at`: a quoted name runs to the closing quote (or the end),
// any other to the next blank. Answers false at the end of the text.
bool NextName(const std::string& text, size_t* at, std::string* name) {
  size_t i = *at;
  while (i < text.size() && IsBlank(text[i])) i++;
  if (i >= text.size()) return false;
  size_t end;
  if (text[i] == '"') {
    i++;
    end = text.find('"', i);
    if (end == std::string::npos) end = text.size();
    *at = end < text.size() ? end + 1 : end;
  } else {
    end = i;
    while (end < text.size() && !IsBlank(text[end])) end++;
    *at = end;
  }
  *name = text.substr(i, end - i);
  return true;
}

// The name with its last component replaced by the long name found on disk; false when nothing
// is found. A name with wildcards stands for its first match.
bool LongPathOf(const std::string& name, std::string* path) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(name.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  size_t slash = name.find_last_of('\\');
  *path = (slash == std::string::npos ? std::string() : name.substr(0, slash + 1)) + found.cFileName;
  return true;
}

// The documents a command line names, each under its long name. Names are kept whole: a path is
// never cut, and one longer than a path may be is skipped.
template <typename Open>
void ForEachDocumentOf(const std::string& commandLine, Open open) {
  size_t at = 0;
  std::string name, path;
  while (NextName(commandLine, &at, &name))
    if (LongPathOf(name, &path) && path.size() <= Pathname::kMaxOSPath) open(path);
}

void OpenArrived(const ArrivedDocument& document) {
  FileSpec spec = FileSpec::FromOSPath(document.path.c_str());
  if (document.print)
    PrintDocument(spec);
  else
    OpenDocument(spec);
}

// Takes the kept documents in order while their events can be sent; one that a handler's pumping
// brings meanwhile joins the end.
void OpenKeptDocuments() {
  while (!keptDocuments.empty() && HasAppl() && LanguageCallbacksAllowed()) {
    ArrivedDocument document = std::move(keptDocuments.front());
    keptDocuments.pop_front();
    OpenArrived(document);
  }
}

}  // namespace

// --- native operations ---

bool OpenDocument(FileSpec& spec) {
  if (spec.DirExists()) {
    SendStep(openFolderSymbol, spec.GetValue());
    return true;
  }
  if (!spec.FileExists()) return false;
  SendStep(openFileSymbol, spec.GetValue(), OSTypeToString(spec.GetFileType()));
  return true;
}

bool PrintDocument(FileSpec& spec) {
  if (!spec.FileExists()) return false;
  SendStep(printFileSymbol, spec.GetValue(), OSTypeToString(spec.GetFileType()));
  return true;
}

void SendStartAppl() {
  if (startPending) {
    startPending = 0;
    SendStep(startApplSymbol);
  }
}

void SendResume() { SendActivation(resumeSymbol); }
void SendSuspend() { SendActivation(suspendSymbol); }

// Nothing but a class or an instance can be the current object; anything else in Appl reads as none.
Value GetApplCreator() {
  Value appl = GetSymbolValue(applSymbol);
  return IsObjectValue(appl) ? GetSymbolValueIn(appl, creatorSymbol) : NIL;
}

// Documents that arrived meanwhile, also by a handler of this opening, open before the start.
void OpenCommandLineFiles(const std::string& commandLine) {
  ForEachDocumentOf(commandLine, [](const std::string& path) {
    FileSpec spec = FileSpec::FromOSPath(path.c_str());
    OpenDocument(spec);
  });
  OpenKeptDocuments();
  SendStartAppl();
}

void ReceiveDocument(const std::string& path, bool print) {
  keptDocuments.push_back(ArrivedDocument{path, print});
  if (!startPending) OpenKeptDocuments();
}

void OpenHandedOverFiles(const std::string& commandLine) {
  ForEachDocumentOf(commandLine, [](const std::string& path) { ReceiveDocument(path, false); });
}

bool ExecuteDdeCommand(const std::string& command) {
  bool print = command.compare(0, sizeof kPrintCommand - 1, kPrintCommand) == 0;
  if (!print && command.compare(0, sizeof kOpenCommand - 1, kOpenCommand) != 0) return false;
  size_t start = print ? sizeof kPrintCommand - 1 : sizeof kOpenCommand - 1;
  size_t end = command.find('"', start);
  if (end == std::string::npos || end - start > Pathname::kMaxOSPath) return false;
  ReceiveDocument(command.substr(start, end - start), print);
  return true;
}

// --- module ---

namespace {
class ApplModule : public Module {
 public:
  ApplModule() : Module("KAppl") {}
  void Init() override {
    Module::Init();
    applSymbol = InternSymbolValue("Appl", NIL);
    SetApplicationCreatorReader(GetApplCreator);
    startPending = 1;
    keptDocuments.clear();
    openFileSymbol = InternSymbol("open-file");
    openFolderSymbol = InternSymbol("open-folder");
    printFileSymbol = InternSymbol("print-file");
    startApplSymbol = InternSymbol("start-appl");
    suspendSymbol = InternSymbol("suspend");
    resumeSymbol = InternSymbol("resume");
    creatorSymbol = InternSymbol("creator");
  }
  // After each pass of the pump: documents kept during an alert, or until Appl was set, open now.
  void Idle() override {
    if (!startPending) OpenKeptDocuments();
  }
};
ApplModule module;
}  // namespace
Module& KApplModule = module;
