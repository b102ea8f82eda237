// Attaching an application's resource fork to a copy of a built program, where the resource
// manager finds it at start-up: right after the raw data of the program's last section.
#pragma once

#include <cstdint>
#include <string>

enum class AttachResult {
  kAttached,            // the copy is written
  kProgramUnreadable,   // the program cannot be opened or read
  kNotAnImage,          // no executable image, or one without a last section inside the file
  kSectionsOutOfOrder,  // another section's data ends further on than the last section's
  kBadFork,             // the fork fails the tests a fork passes when it is opened
  kOutputFailed,        // the copy cannot be written; nothing is left at its path
};

// Writes to `outputPath` the program up to the end of its last section, dropping whatever follows
// it there (an older fork, a symbol table), then the fork. A dropped symbol table is no longer
// named by the copy's headers (packaging/cut_symbol_table.h), so that the copy stays an image the
// usual tools read. The program itself is left unchanged. On kOutputFailed, `outputError` (when
// given) receives the system's code of the call the output refused (0 when there was none).
AttachResult AttachFork(const char* programPath, const std::string& fork, const char* outputPath,
                        uint32_t* outputError = nullptr);
// The same copy with nothing after the last section, for a program whose resources are its RI file.
AttachResult CopyWithoutFork(const char* programPath, const char* outputPath, uint32_t* outputError = nullptr);
