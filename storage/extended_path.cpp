// Paths in the system's extended form, reached through the wide file calls.
#include "storage/extended_path.h"

#include <cstring>

namespace {

constexpr char kExtendedPrefix[] = "\\\\?\\";
constexpr char kExtendedUncPrefix[] = "\\\\?\\UNC\\";
constexpr wchar_t kWideExtendedPrefix[] = L"\\\\?\\";
constexpr wchar_t kWideExtendedUncPrefix[] = L"\\\\?\\UNC\\";

// The code page the ANSI file calls read paths in.
UINT PathCodePage() { return AreFileApisANSI() ? CP_ACP : CP_OEMCP; }

std::wstring Wide(const char* text) {
  // The length -1 makes the count include the ending zero: C:\a gives 5, and the string is cut
  // back to 4 below. Empty text gives 1 and so an empty result, the same as a failed conversion.
  int n = MultiByteToWideChar(PathCodePage(), 0, text, -1, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(PathCodePage(), 0, text, -1, &wide[0], n);
  wide.resize(static_cast<size_t>(n - 1));
  return wide;
}

// Empty when a character has no form in the code page.
std::string Narrow(const std::wstring& text) {
  UINT page = PathCodePage();
  BOOL lossy = FALSE;
  // For UTF-8 the system call fails if it is handed a lossy flag, so it gets none.
  BOOL* lossyFlag = page == CP_UTF8 ? nullptr : &lossy;
  int n = WideCharToMultiByte(page, 0, text.c_str(), -1, nullptr, 0, nullptr, lossyFlag);
  if (n <= 0 || lossy) return std::string();
  std::string narrow(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(page, 0, text.c_str(), -1, &narrow[0], n, nullptr, nullptr);
  narrow.resize(static_cast<size_t>(n - 1));
  return narrow;
}

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  // A text shorter than the prefix compares unequal, so its length needs no test first.
  return text.compare(0, wcslen(prefix), prefix) == 0;
}

}  // namespace

bool IsExtendedPath(const char* path) { return strncmp(path, kExtendedPrefix, strlen(kExtendedPrefix)) == 0; }

std::string ExtendedPath(const char* path) {
  std::wstring wide = Wide(path);
  if (wide.empty()) return std::string();
  // Asked with no buffer, the call gives the size with the ending zero; the second call gives the
  // length without it, 5 and then 4 for C:\a. A second result of size or more means the path no
  // longer fits, as when the current folder changed in between.
  DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return std::string();
  std::wstring full(size, L'\0');
  DWORD n = GetFullPathNameW(wide.c_str(), size, &full[0], nullptr);
  if (n == 0 || n >= size) return std::string();
  full.resize(n);
  // Tested before the plain double backslash, which an extended path also starts with; the other
  // order would prefix it twice.
  if (StartsWith(full, kWideExtendedPrefix)) return Narrow(full);
  // \\server\share loses its two backslashes and becomes \\?\UNC\server\share.
  if (StartsWith(full, L"\\\\")) return Narrow(kWideExtendedUncPrefix + full.substr(2));
  return Narrow(kWideExtendedPrefix + full);
}

std::string UnextendedPath(const char* path) {
  // With the short prefix tested first, \\?\UNC\server\share would come out as UNC\server\share.
  if (strncmp(path, kExtendedUncPrefix, strlen(kExtendedUncPrefix)) == 0)
    return std::string("\\\\") + (path + strlen(kExtendedUncPrefix));
  return IsExtendedPath(path) ? std::string(path + strlen(kExtendedPrefix)) : std::string(path);
}

HANDLE CreateFileAt(const char* path, DWORD access, DWORD share, DWORD disposition, DWORD attributes) {
  // The temporary wide string lives until the full expression ends, so its pointer holds during
  // the call.
  if (IsExtendedPath(path))
    return CreateFileW(Wide(path).c_str(), access, share, nullptr, disposition, attributes, nullptr);
  return CreateFileA(path, access, share, nullptr, disposition, attributes, nullptr);
}

DWORD FileAttributesAt(const char* path) {
  // Failure gives INVALID_FILE_ATTRIBUTES, which has every bit set, so compare with it before
  // testing single bits.
  return IsExtendedPath(path) ? GetFileAttributesW(Wide(path).c_str()) : GetFileAttributesA(path);
}

bool SetFileAttributesAt(const char* path, DWORD attributes) {
  // The attributes replace the file's settable ones as a whole; to change one, start from those
  // FileAttributesAt gives.
  return (IsExtendedPath(path) ? SetFileAttributesW(Wide(path).c_str(), attributes)
                               : SetFileAttributesA(path, attributes)) != 0;
}

bool DeleteFileAt(const char* path) {
  return (IsExtendedPath(path) ? DeleteFileW(Wide(path).c_str()) : DeleteFileA(path)) != 0;
}
