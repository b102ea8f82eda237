// The packaging step: an application folder made into a program. The manifest and the units are
// read and encoded, the fork is written and read back, and a copy of the built runtime gets the
// application's version block and icon, with the fork attached or as the RI file beside it.
#include "packaging/package.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "packaging/attach_fork.h"
#include "packaging/fork_writer.h"
#include "packaging/icon_patcher.h"
#include "packaging/manifest.h"
#include "packaging/output_refusal.h"
#include "packaging/packaging_error.h"
#include "packaging/section_loader.h"
#include "packaging/unit_compiler.h"
#include "packaging/version_patcher.h"
#include "storage/file_spec.h"
#include "storage/obj_file.h"
#include "storage/resource_manager.h"

namespace {

constexpr int16_t kPrefId = 256;
constexpr int16_t kSizeId = -1;
constexpr int16_t kIconId = 128;
constexpr const char* kDefaultFileVersion = "1.0";

std::string FileName(const std::string& path) { return path.substr(path.find_last_of("\\/") + 1); }

std::string FullPath(const std::string& path) {
  char full[MAX_PATH];
  DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  return n > 0 && n < sizeof full ? std::string(full, n) : path;
}

// The settings, the symbols and the units first, then the manifest's resources; a resource given
// twice, or units whose numbers leave a gap, are refused.
std::vector<ForkEntry> ForkResources(const ApplicationDescription& d, const CompiledUnits& compiled) {
  std::vector<ForkEntry> resources;
  uint8_t pref[kPrefSize];
  StorePrefResource(d.settings, pref);
  resources.push_back({"PREF", kPrefId, "", 0, std::string(reinterpret_cast<char*>(pref), kPrefSize)});
  uint8_t size[kSizeResourceSize];
  StoreSizeResource(d.budget, size);
  resources.push_back({"SIZE", kSizeId, "", 0, std::string(reinterpret_cast<char*>(size), kSizeResourceSize)});
  if (!compiled.units.empty()) resources.push_back({"SYMB", 0, "", 0, compiled.symbols});
  for (size_t i = 0; i < compiled.units.size(); i++)
    resources.push_back({"Load", static_cast<int16_t>(i), "", 0, compiled.units[i]});

  // Where each resource was given: the manifest's place, "" for those the packaging step makes.
  std::map<std::pair<std::string, int16_t>, std::string> made;
  for (const ForkEntry& r : resources) made[{r.type, r.id}] = "";
  std::vector<int16_t> units;
  for (size_t i = 0; i < compiled.units.size(); i++) units.push_back(static_cast<int16_t>(i));
  for (const ManifestResource& m : d.resources) {
    auto given = made.emplace(std::make_pair(m.type, m.id), m.place);
    if (!given.second && given.first->second.empty())
      throw PackagingError(MessageText("%s: resource \"%s\" %d is made by the packaging step", m.place.c_str(),
                                       m.type.c_str(), m.id));
    if (!given.second)
      throw PackagingError(MessageText("%s: resource \"%s\" %d is given at %s", m.place.c_str(), m.type.c_str(),
                                       m.id, given.first->second.c_str()));
    if (m.type == "Load") units.push_back(m.id);
    resources.push_back({m.type, m.id, m.name, m.attributes, m.data});
  }
  std::sort(units.begin(), units.end());
  for (size_t i = 0; i < units.size(); i++)
    if (units[i] != static_cast<int16_t>(i))
      throw PackagingError(MessageText(
          "the units 'Load' are numbered from 0 without a gap: %zu is missing, and the runtime would load none after it",
          i));
  return resources;
}

IconData FindIcon(const ApplicationDescription& d) {
  IconData icon;
  for (const ManifestResource& r : d.resources) {
    if (r.id != kIconId) continue;
    if (r.type == "icl4") icon.colour = r.data, icon.hasColour = true;
    if (r.type == "ICN#") icon.list = r.data, icon.hasList = true;
  }
  return icon;
}

void CheckIcon(const IconData& icon) {
  if (icon.hasColour != icon.hasList) throw PackagingError("the icon needs both 'icl4' 128 and 'ICN#' 128");
  if (icon.hasColour && (icon.colour.size() != kColourIconSize || icon.list.size() != kIconListSize))
    throw PackagingError("the icon is 'icl4' 128 of 512 bytes and 'ICN#' 128 of 256 bytes");
}

VersionTexts CompleteTexts(const ApplicationDescription& d, const std::string& output) {
  VersionTexts texts = d.version;
  if (texts.fileVersion.empty()) texts.fileVersion = kDefaultFileVersion;
  if (texts.productVersion.empty()) texts.productVersion = texts.fileVersion;
  if (texts.description.empty()) texts.description = d.settings.title;
  if (texts.fileName.empty()) texts.fileName = FileName(output);
  if (texts.fileName.size() > kVersionFieldLength)
    throw PackagingError(
        MessageText("%s: a file name of the version block holds at most 30 characters", texts.fileName.c_str()));
  return texts;
}

// What patching one part of the runtime copy refuses, in that part's words.
struct PatchRefusals {
  const char* notFound;
  const char* otherShape;
  const char* noPlaceholder;
};
constexpr PatchRefusals kVersionBlockRefusals = {
    "the runtime has no version block", "the runtime's version block is not of the shape patched",
    "the runtime's version block lacks a placeholder: it was packaged before"};
constexpr PatchRefusals kIconRefusals = {"the runtime has no icon", "the runtime's icon is not of the shape patched",
                                         "the runtime's icon lacks a placeholder: it was packaged before"};

void Check(PatchResult result, const PatchRefusals& refusals) {
  switch (result) {
    case PatchResult::kPatched: return;
    case PatchResult::kNotFound: throw PackagingError(refusals.notFound);
    case PatchResult::kOtherShape: throw PackagingError(refusals.otherShape);
    case PatchResult::kNoPlaceholder: throw PackagingError(refusals.noPlaceholder);
    case PatchResult::kBadFileVersion: throw PackagingError("the file version is not up to four numbers");
  }
}

// The version block and, when the application has one, the icon of the program copy.
void PatchProgram(const std::string& program, const VersionTexts& texts, const IconData& icon) {
  ObjFile image;
  image.FromFileSpec(FileSpec::FromOSPath(program.c_str()), OpenMode::kReadWriteExisting, RaiseMode::kQuiet,
                     ObjFileKind::kPlain);
  SectionLoader section(image, ".rsrc");
  if (!section.IsLoaded()) throw PackagingError(program + ": no resource section can be read");
  Check(VersionPatcher(section.Data(), section.Size(), section.VirtualAddress()).Patch(texts), kVersionBlockRefusals);
  if (icon.hasColour)
    Check(IconPatcher(section.Data(), section.Size(), section.VirtualAddress()).Patch(icon.colour, icon.list), kIconRefusals);
  if (!section.WriteBack()) throw PackagingError(program + ": cannot be written");
}

// Removes the files it names unless the step completed.
class Leftovers {
 public:
  ~Leftovers() {
    for (const std::string& path : paths_) DeleteFileA(path.c_str());
  }
  void Add(const std::string& path) { paths_.push_back(path); }
  void Keep(const std::string& path) { paths_.erase(std::remove(paths_.begin(), paths_.end(), path), paths_.end()); }

 private:
  std::vector<std::string> paths_;
};

// A folder of its own in the temporary folder, removed at the end.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    for (unsigned n = GetCurrentProcessId();; n++) {
      path_ = std::string(temp) + "kavrel-package-" + std::to_string(n) + "\\";
      if (CreateDirectoryA(path_.c_str(), nullptr)) return;
      if (GetLastError() != ERROR_ALREADY_EXISTS)
        throw PackagingError(MessageText("%s: cannot be made", path_.c_str()));
    }
  }
  ~TemporaryFolder() { RemoveDirectoryA(path_.c_str()); }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

void WriteBytes(const std::string& path, const std::string& bytes) {
  ObjFile file;
  SetLastError(0);
  file.FromFileSpec(FileSpec::FromOSPath(path.c_str()), OpenMode::kReplace, RaiseMode::kQuiet, ObjFileKind::kPlain);
  if (!file.IsOpen() || file.WriteData(bytes.data(), static_cast<uint32_t>(bytes.size())) != bytes.size())
    throw PackagingError(OutputRefusal(path, GetLastError()));
}

// The fork of the resources as the bytes of a resource file, written in a temporary folder under the
// name it will have.
std::string ForkBytes(const std::string& name, const std::string& creator, const std::vector<ForkEntry>& resources) {
  TemporaryFolder folder;
  std::string forkPath = folder.Path() + name;
  Leftovers temporary;
  temporary.Add(forkPath);
  return WriteFork(forkPath, creator, resources);
}

// A file that exists and that another program holds is refused with its reason.
void CheckWritable(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw PackagingError(OutputRefusal(path, GetLastError()));
  CloseHandle(h);
}

// What the runtime is refused for; an output refused is told by OutputRefusal.
const char* AttachFailure(AttachResult result) {
  switch (result) {
    case AttachResult::kProgramUnreadable: return "cannot be read";
    case AttachResult::kNotAnImage: return "is no program whose sections end in the file";
    case AttachResult::kSectionsOutOfOrder: return "has a section ending after its last one";
    case AttachResult::kBadFork: return "cannot take a damaged fork";
    case AttachResult::kOutputFailed:
    case AttachResult::kAttached: break;
  }
  return "";
}

}  // namespace

PackageSummary PackageApplication(const PackageRequest& given) {
  PackageRequest request = given;
  request.folder = FullPath(given.folder);
  request.runtime = FullPath(given.runtime);
  request.output = FullPath(given.output);
  if (_stricmp(request.runtime.c_str(), request.output.c_str()) == 0)
    throw PackagingError(MessageText("%s: the output would replace the runtime", request.output.c_str()));
  ApplicationDescription d = ReadManifest(request.folder);
  PackageSummary summary;
  IconData icon;
  std::vector<ForkEntry> resources;
  std::string fork;  // a fork given whole; the one made is written below
  if (d.fork.empty()) {
    CompiledUnits compiled = CompileUnits(d.sources);
    resources = ForkResources(d, compiled);
    icon = FindIcon(d);
    summary.units = compiled.units.size();
    summary.resources = resources.size();
  } else {
    GivenFork givenFork = ReadGivenFork(d.fork);
    fork = std::move(givenFork.bytes);
    icon = givenFork.icon;
    memset(d.settings.title, 0, sizeof d.settings.title);
    memcpy(d.settings.title, givenFork.title.data(), std::min(givenFork.title.size(), sizeof d.settings.title - 1));
    summary.units = givenFork.units;
    summary.resources = givenFork.resources;
  }
  CheckIcon(icon);
  VersionTexts texts = CompleteTexts(d, request.output);

  // An RI file is written last, once the program is made and patched, so that a program refused
  // leaves the old pair as it was; one that another program holds is refused before anything is touched.
  Leftovers leftovers;
  std::string riPath = ResourceFilePath(request.output);
  bool riFile = request.placement == ForkPlacement::kResourceFile;
  if (riFile) CheckWritable(riPath);
  if (d.fork.empty()) fork = ForkBytes(FileName(riPath), d.creator, resources);
  uint32_t outputError = 0;
  leftovers.Add(request.output);
  AttachResult copied = riFile ? CopyWithoutFork(request.runtime.c_str(), request.output.c_str(), &outputError)
                               : AttachFork(request.runtime.c_str(), fork, request.output.c_str(), &outputError);
  if (copied == AttachResult::kOutputFailed) throw PackagingError(OutputRefusal(request.output, outputError));
  if (copied != AttachResult::kAttached) throw PackagingError(request.runtime + ": " + AttachFailure(copied));
  PatchProgram(request.output, texts, icon);
  if (riFile) {
    leftovers.Add(riPath);
    WriteBytes(riPath, fork);
  }
  leftovers.Keep(request.output);
  leftovers.Keep(riPath);
  summary.forkBytes = fork.size();
  summary.icon = icon.hasColour;
  return summary;
}
