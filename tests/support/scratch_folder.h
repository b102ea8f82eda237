// A folder of a test's own, made the process's temporary folder while it lives, and removed with
// everything in it at its end; with helpers for whole files and the built programs.
#pragma once

#include <cstdint>
#include <string>

class ScratchFolder {
 public:
  ScratchFolder();
  // Made in parent (ending in '\') instead of the shared temporary folder, whose entries the tests
  // running beside this one make and remove all the time.
  explicit ScratchFolder(const std::string& parent);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // The folder's path, ending in '\'.
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
  std::string savedTmp_, savedTemp_;
};

// Whole files by their Windows path; a missing file reads as empty.
void WriteWholeFile(const std::string& path, const std::string& bytes);
std::string ReadWholeFile(const std::string& path);
bool PathExists(const std::string& path);
// The folder of the running test program, ending in '\'.
std::string TestProgramFolder();
// A program of the same build as the tests ("kavrel.exe", "kvrun.exe").
std::string BuiltProgramPath(const char* name);
