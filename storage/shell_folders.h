// What the shell knows of files: the targets of shortcut files and the special folders.
#pragma once

#include <string>

// The target path of the shortcut file, loaded through the shell-link object; false when the
// object cannot be made, the file cannot be loaded, or it gives no target path.
bool ResolveShortcut(const std::string& shortcutPath, std::string* target);
// Saves a shortcut file to the target through the shell-link object, with an empty description;
// false when the object cannot be made or the file cannot be saved.
bool CreateShortcut(const std::string& shortcutPath, const std::string& targetPath);
// The path of one of the shell's special folders (CSIDL_...); false when the shell gives none.
bool SpecialFolderPath(int folder, std::string* path);
