// The playing routines of the stand-in of QuickTime's library for the tests, over movies that are
// small text files (the model is quicktime_stand_in.h).
//
// Driven by the environment of the process:
// - KAVREL_QT_LOG: a file to which each call appends its line of the log, its name and what it was
//   given;
// - KAVREL_QT_VERSION: the version Gestalt answers for 'qtim' (decimal or 0x...), 0x07000000 when unset;
// - KAVREL_QT_FAIL: "Routine=code,..." routines that fail: an error result answers the code, a
//   made object is null, any other routine does nothing.
//
// A movie file holds lines "duration N", "scale N", "box LEFT TOP RIGHT BOTTOM", "colour R G B",
// "track TYPE ENABLED" and "cue TIME COMMAND ARGUMENTS...". A playing movie moves on by a quarter of
// a second at each MoviesTask; a cue it passes calls the controller's filter with the script action,
// whose parameter is a 32-bit little-endian byte count, the command and the arguments, each ended
// by a NUL. The file-record entry (FSMakeFSSpec) answers from the file system: 0 for an existing file, -35
// when the volume is missing, -120 when the folder is missing, -43 when only the file is.
#include <windows.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/byte_order.h"
#include "tests/stand_ins/quicktime_stand_in.h"

using namespace qt_stand_in;

namespace {

constexpr int16_t kScriptAction = 78;
constexpr int32_t kPlayingFlag = 0x40;
constexpr int32_t kNormalRate = 0x10000;
constexpr int16_t kBadReference = -51;

std::map<int32_t, std::string> folders;  // folder ids given out, with their paths
std::map<int16_t, std::string> openFiles;
int16_t nextFile = 1;

Movie* M(QTMovie movie) { return MovieOf(movie); }
Controller* C(QTController controller) { return ControllerOf(controller); }

std::string FourChars(uint32_t code) {
  std::string text(4, ' ');
  WriteBig32(reinterpret_cast<uint8_t*>(&text[0]), code);
  return text;
}

Movie* ReadMovie(const std::string& path) {
  std::ifstream in(path);
  if (!in) return nullptr;
  Movie* movie = new Movie;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "duration") words >> movie->duration;
    if (key == "scale") words >> movie->scale;
    if (key == "box") words >> movie->box.left >> movie->box.top >> movie->box.right >> movie->box.bottom;
    if (key == "colour") {
      int r = 0, g = 0, b = 0;
      words >> r >> g >> b;
      movie->colour = RGB(r, g, b);
    }
    if (key == "track") {
      std::string type;
      int enabled = 0;
      words >> type >> enabled;
      type.resize(4, ' ');
      const uint32_t code = ReadBig32(reinterpret_cast<const uint8_t*>(type.data()));
      movie->tracks.push_back({code, static_cast<uint8_t>(enabled)});
    }
    if (key == "cue") {
      Cue cue;
      words >> cue.time >> cue.command;
      std::getline(words >> std::ws, cue.arguments);
      movie->cues.push_back(cue);
    }
  }
  return movie;
}

// The script action's parameter: the byte count, then the two texts with their NULs.
std::vector<uint8_t> ScriptBlock(const Cue& cue) {
  std::vector<uint8_t> block(4);
  block.insert(block.end(), cue.command.begin(), cue.command.end());
  block.push_back(0);
  block.insert(block.end(), cue.arguments.begin(), cue.arguments.end());
  block.push_back(0);
  WriteLittle32(block.data(), static_cast<uint32_t>(block.size()));
  return block;
}

// The controller's filter sees the action first; true means it took it.
bool Filtered(Controller* c, int16_t action, void* parameter) {
  return c->filter && c->filter(reinterpret_cast<QTController>(c), action, parameter, c->reference);
}

int Upper(char c) { return toupper(static_cast<uint8_t>(c)); }

// A stable number for a folder: its path, folded to upper case, hashed (FNV-1a).
int32_t FolderId(const std::string& folder) {
  uint32_t hash = 2166136261u;
  for (char c : folder) hash = (hash ^ static_cast<uint32_t>(Upper(c))) * 16777619u;
  return static_cast<int32_t>(hash & 0x7FFFFFFF);
}

bool IsFolder(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

QT_EXPORT int16_t InitializeQTML(int32_t flags) {
  LogCall("InitializeQTML", flags);
  return Failure("InitializeQTML");
}
QT_EXPORT void TerminateQTML() { LogCall("TerminateQTML"); }
QT_EXPORT int16_t Gestalt(uint32_t selector, int32_t* response) {
  LogCall("Gestalt", FourChars(selector));
  if (int16_t code = Failure("Gestalt")) return code;
  std::string version = Environment("KAVREL_QT_VERSION");
  *response = version.empty() ? 0x07000000 : static_cast<int32_t>(strtoul(version.c_str(), nullptr, 0));
  return 0;
}
QT_EXPORT int16_t EnterMovies() {
  LogCall("EnterMovies");
  return Failure("EnterMovies");
}
QT_EXPORT void ExitMovies() { LogCall("ExitMovies"); }
QT_EXPORT void GetPort(QTPort* port) {
  LogCall("GetPort");
  *port = reinterpret_cast<QTPort>(currentPort);
}
QT_EXPORT void SetPort(QTPort port) {
  LogCall("SetPort");
  currentPort = port ? PortOf(port) : &startPort;
}
// Not logged: the building routines' logs would read the same with every drawing.
QT_EXPORT void GetGWorld(QTPort* port, QTDevice* device) {
  *port = reinterpret_cast<QTPort>(currentPort);
  if (device) *device = nullptr;
}
QT_EXPORT void SetGWorld(QTPort port, QTDevice) {
  currentPort = port ? PortOf(port) : &startPort;
  LogCall("SetGWorld", currentPort == &startPort ? "screen" : "world");
}
QT_EXPORT QTPort CreatePortAssociation(void* window, void*, int32_t flags) {
  LogCall("CreatePortAssociation", flags);
  if (Failure("CreatePortAssociation")) return nullptr;
  Port* port = new Port;
  port->window = static_cast<HWND>(window);
  return reinterpret_cast<QTPort>(port);
}
QT_EXPORT void DestroyPortAssociation(QTPort port) {
  LogCall("DestroyPortAssociation");
  if (currentPort == PortOf(port)) currentPort = &startPort;
  delete PortOf(port);
}
QT_EXPORT QTMovie NewMovie(int32_t flags) {
  LogCall("NewMovie", flags);
  return Failure("NewMovie") ? nullptr : reinterpret_cast<QTMovie>(new Movie);
}
QT_EXPORT void DisposeMovie(QTMovie movie) {
  LogCall("DisposeMovie");
  if (M(movie) && M(movie)->controller) M(movie)->controller->movie = nullptr;
  delete M(movie);
}
QT_EXPORT QTController NewMovieController(QTMovie movie, const QTRect* box, int32_t flags) {
  LogCall("NewMovieController", flags, box->left, box->top, box->right, box->bottom);
  if (Failure("NewMovieController")) return nullptr;
  Controller* c = new Controller{M(movie)};
  M(movie)->controller = c;
  return reinterpret_cast<QTController>(c);
}
QT_EXPORT void DisposeMovieController(QTController controller) {
  LogCall("DisposeMovieController");
  if (C(controller)->movie) C(controller)->movie->controller = nullptr;
  delete C(controller);
}
QT_EXPORT int16_t CloseComponent(QTController controller) {
  LogCall("CloseComponent");
  if (C(controller)->movie) C(controller)->movie->controller = nullptr;
  delete C(controller);
  return 0;
}
QT_EXPORT int32_t MCSetActionFilterWithRefCon(QTController controller, QTActionFilter filter, intptr_t reference) {
  LogCall("MCSetActionFilterWithRefCon");
  C(controller)->filter = filter;
  C(controller)->reference = reference;
  return 0;
}
QT_EXPORT int16_t OpenMovieFile(const QuickTimeFileRecord* file, int16_t* reference, int8_t permission) {
  std::string name(reinterpret_cast<const char*>(file->name + 1), file->name[0]);
  LogCall("OpenMovieFile", name, static_cast<int>(permission));
  if (int16_t code = Failure("OpenMovieFile")) return code;
  auto folder = folders.find(file->parentFolder);
  if (folder == folders.end() || GetFileAttributesA((folder->second + name).c_str()) == INVALID_FILE_ATTRIBUTES)
    return kQuickTimeFileNotFound;
  *reference = nextFile++;
  openFiles[*reference] = folder->second + name;
  return 0;
}
QT_EXPORT int16_t NewMovieFromFile(QTMovie* movie, int16_t reference, int16_t*, uint8_t*, int16_t flags, uint8_t*) {
  LogCall("NewMovieFromFile", flags);
  *movie = nullptr;
  if (int16_t code = Failure("NewMovieFromFile")) return code;
  auto file = openFiles.find(reference);
  if (file == openFiles.end()) return kBadReference;
  Movie* m = ReadMovie(file->second);
  if (!m) return kQuickTimeFileNotFound;
  *movie = reinterpret_cast<QTMovie>(m);
  return 0;
}
QT_EXPORT int16_t CloseMovieFile(int16_t reference) {
  LogCall("CloseMovieFile");
  return openFiles.erase(reference) ? 0 : kBadReference;
}
QT_EXPORT void GetMovieBox(QTMovie movie, QTRect* box) {
  LogCall("GetMovieBox");
  *box = M(movie)->box;
}
QT_EXPORT int32_t MCDoAction(QTController controller, int16_t action, void* parameter) {
  Controller* c = C(controller);
  const intptr_t n = reinterpret_cast<intptr_t>(parameter);
  switch (action) {
    case 8:
    case 14:
    case 21:
    case 34:
      LogCall("MCDoAction", action, static_cast<long long>(n));
      break;
    case 12: {
      const QTTimeRecord* t = static_cast<const QTTimeRecord*>(parameter);
      LogCall("MCDoAction", action, std::to_string(t->valueLow) + "/" + std::to_string(t->scale));
      break;
    }
    default:
      LogCall("MCDoAction", action);
  }
  if (int16_t code = Failure("MCDoAction")) return code;
  if (Filtered(c, action, parameter) || !c->movie) return 0;
  Movie* m = c->movie;
  switch (action) {
    case 8: m->rate = static_cast<int32_t>(n); break;
    case 12: {
      const QTTimeRecord* t = static_cast<const QTTimeRecord*>(parameter);
      m->time = t->scale ? static_cast<int32_t>(static_cast<int64_t>(t->valueLow) * m->scale / t->scale) : 0;
      break;
    }
    case 14: c->volume = static_cast<int16_t>(n); break;
    case 15: *static_cast<int16_t*>(parameter) = c->volume; break;
    case 21: c->looping = n != 0; break;
    case 22: *static_cast<uint8_t*>(parameter) = c->looping; break;
    default: break;
  }
  return 0;
}
QT_EXPORT int32_t MCPositionController(QTController, const QTRect* box, const QTRect*, int32_t flags) {
  LogCall("MCPositionController", flags, box->left, box->top, box->right, box->bottom);
  return 0;
}
QT_EXPORT void SetMovieActive(QTMovie, uint8_t active) { LogCall("SetMovieActive", static_cast<int>(active)); }
QT_EXPORT int32_t MCActivate(QTController, QTPort, uint8_t activate) {
  LogCall("MCActivate", static_cast<int>(activate));
  return 0;
}
QT_EXPORT int32_t MCSetVisible(QTController, uint8_t visible) {
  LogCall("MCSetVisible", static_cast<int>(visible));
  return 0;
}
QT_EXPORT int32_t MCSetControllerBoundsRect(QTController, const QTRect* box) {
  LogCall("MCSetControllerBoundsRect", box->left, box->top, box->right, box->bottom);
  return 0;
}
// Paints the movie's box in its colour on the window of the port.
QT_EXPORT int32_t MCDraw(QTController controller, QTPort port) {
  LogCall("MCDraw");
  Port* p = PortOf(port);
  Movie* m = C(controller)->movie;
  if (!p || !p->window || !m) return 0;
  HDC dc = GetDC(p->window);
  FillBox(dc, m->box, m->colour);
  ReleaseDC(p->window, dc);
  return 0;
}
QT_EXPORT int16_t UpdateMovie(QTMovie) {
  LogCall("UpdateMovie");
  return Failure("UpdateMovie");
}
// A picture of one colour, the movie's: a handle of the colour's four bytes.
QT_EXPORT QTPicture GetMoviePict(QTMovie movie, int32_t time) {
  LogCall("GetMoviePict", time);
  if (Failure("GetMoviePict")) return nullptr;
  return reinterpret_cast<QTPicture>(MakeHandle(&M(movie)->colour, sizeof(COLORREF)));
}
QT_EXPORT int32_t GetMovieTime(QTMovie movie, QTTimeRecord* time) {
  LogCall("GetMovieTime");
  if (time) *time = QTTimeRecord{0, static_cast<uint32_t>(M(movie)->time), M(movie)->scale, nullptr};
  return M(movie)->time;
}
QT_EXPORT void KillPicture(QTPicture picture) {
  LogCall("KillPicture");
  FreeHandle(reinterpret_cast<QTHandle>(picture));
}
QT_EXPORT int32_t MCGetControllerInfo(QTController controller, int32_t* flags) {
  LogCall("MCGetControllerInfo");
  Movie* m = C(controller)->movie;
  *flags = m && m->rate != 0 ? kPlayingFlag : 0;
  return 0;
}
QT_EXPORT int16_t PrerollMovie(QTMovie, int32_t time, int32_t rate) {
  LogCall("PrerollMovie", time, rate);
  return Failure("PrerollMovie");
}
QT_EXPORT int32_t GetMoviePreferredRate(QTMovie) {
  LogCall("GetMoviePreferredRate");
  return kNormalRate;
}
// A playing movie moves on a quarter of a second; each cue passed goes to the controller's filter.
QT_EXPORT void MoviesTask(QTMovie movie, int32_t) {
  LogCall("MoviesTask");
  Movie* m = M(movie);
  if (m->rate == 0 || Failure("MoviesTask")) return;
  const int32_t before = m->time;
  m->time += m->scale / 4;
  std::vector<Cue> passed;
  for (const Cue& cue : m->cues)
    if (cue.time > before && cue.time <= m->time) passed.push_back(cue);
  if (m->time >= m->duration) {
    const bool loops = m->controller && m->controller->looping;
    m->time = loops ? 0 : m->duration;
    if (!loops) m->rate = 0;
  }
  for (const Cue& cue : passed) {
    std::vector<uint8_t> block = ScriptBlock(cue);
    if (m->controller) Filtered(m->controller, kScriptAction, block.data());
  }
}
QT_EXPORT int32_t MCIdle(QTController) {
  LogCall("MCIdle");
  return 0;
}
// Presses and releases become QuickTime's mouse events (1 and 2); everything else a null event.
QT_EXPORT void NativeEventToMacEvent(const MSG* message, QTEventRecord* event) {
  *event = QTEventRecord{};
  event->what = message->message == WM_LBUTTONDOWN ? 1 : message->message == WM_LBUTTONUP ? 2 : 0;
  event->message = message->message;
  event->whereH = static_cast<int16_t>(message->pt.x);
  event->whereV = static_cast<int16_t>(message->pt.y);
}
QT_EXPORT int32_t MCIsPlayerEvent(QTController, const QTEventRecord* event) {
  if (event->what == 0) return 0;
  LogCall("MCIsPlayerEvent", event->what);
  return 0;
}
QT_EXPORT QTTimeBase GetMovieTimeBase(QTMovie movie) {
  LogCall("GetMovieTimeBase");
  return reinterpret_cast<QTTimeBase>(movie);
}
// Not logged, as GetGWorld.
QT_EXPORT int32_t GetMovieTimeScale(QTMovie movie) { return M(movie)->scale; }
QT_EXPORT int32_t GetMovieDuration(QTMovie movie) {
  LogCall("GetMovieDuration");
  return M(movie)->duration;
}
QT_EXPORT int32_t GetMovieTrackCount(QTMovie movie) {
  LogCall("GetMovieTrackCount");
  return static_cast<int32_t>(M(movie)->tracks.size());
}
// Tracks count from 1.
QT_EXPORT QTTrack GetMovieIndTrack(QTMovie movie, int32_t index) {
  LogCall("GetMovieIndTrack", index);
  std::deque<Track>& tracks = M(movie)->tracks;
  if (index < 1 || static_cast<size_t>(index) > tracks.size()) return nullptr;
  return reinterpret_cast<QTTrack>(&tracks[static_cast<size_t>(index) - 1]);
}
QT_EXPORT uint8_t GetTrackEnabled(QTTrack track) {
  LogCall("GetTrackEnabled");
  return reinterpret_cast<Track*>(track)->enabled;
}
QT_EXPORT void SetTrackEnabled(QTTrack track, uint8_t enabled) {
  LogCall("SetTrackEnabled", static_cast<int>(enabled));
  reinterpret_cast<Track*>(track)->enabled = enabled;
}
QT_EXPORT QTMedia GetTrackMedia(QTTrack track) {
  LogCall("GetTrackMedia");
  return reinterpret_cast<QTMedia>(track);
}
QT_EXPORT void GetMediaHandlerDescription(QTMedia media, uint32_t* type, uint8_t* name, uint32_t* creator) {
  LogCall("GetMediaHandlerDescription");
  *type = reinterpret_cast<Track*>(media)->type;
  if (name) name[0] = 0;
  if (creator) *creator = 0;
}
QT_EXPORT int16_t NewGWorldFromHBITMAP(QTPort* world, void*, QTDevice, int32_t flags, void*, void* dc) {
  LogCall("NewGWorldFromHBITMAP", flags);
  *world = nullptr;
  if (int16_t code = Failure("NewGWorldFromHBITMAP")) return code;
  Port* port = new Port;
  port->dc = static_cast<HDC>(dc);
  live[kLiveWorlds]++;
  *world = reinterpret_cast<QTPort>(port);
  return 0;
}
QT_EXPORT void DisposeGWorld(QTPort world) {
  const bool screen = !world || PortOf(world) == &startPort;
  LogCall("DisposeGWorld", screen ? "screen" : "world");
  if (currentPort == PortOf(world)) currentPort = &startPort;
  if (screen) return;
  delete PortOf(world);
  live[kLiveWorlds]--;
}

QT_EXPORT int16_t FSMakeFSSpec(int16_t, int32_t, const uint8_t* name, QuickTimeFileRecord* record) {
  std::string path(reinterpret_cast<const char*>(name + 1), name[0]);
  memset(record, 0, sizeof *record);
  if (path.size() < 3 || path[1] != ':' || GetDriveTypeA(path.substr(0, 2).append("\\").c_str()) == DRIVE_NO_ROOT_DIR)
    return kQuickTimeNoSuchVolume;
  record->volume = static_cast<int16_t>('A' - 1 - Upper(path[0]));  // -1 for A:, -3 for C:
  size_t slash = path.rfind('\\');
  std::string folder = path.substr(0, slash + 1), file = path.substr(slash + 1);
  if (!IsFolder(folder)) return kQuickTimeFolderNotFound;
  record->parentFolder = FolderId(folder);
  folders[record->parentFolder] = folder;
  record->name[0] = static_cast<uint8_t>(file.size());
  memcpy(record->name + 1, file.data(), file.size());
  return GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES ? kQuickTimeFileNotFound : 0;
}
