// The parameter of a movie controller's script action, the only bytes from outside that the movie
// module reads: a 32-bit little-endian count of the block's bytes (the count itself included),
// then the command and its arguments, each ended by a NUL and at most 255 characters long.
#pragma once

#include <cstdint>
#include <string>

constexpr uint32_t kScriptTextMax = 255;
constexpr uint32_t kScriptCountSize = 4;
constexpr uint32_t kScriptBlockMin = kScriptCountSize + 2;                          // two empty texts
constexpr uint32_t kScriptBlockMax = kScriptCountSize + 2 * (kScriptTextMax + 1);  // two full ones

struct ScriptAction {
  std::string command;
  std::string arguments;
};

// The two texts of a block; false, with nothing read past the count it gives, when the count is
// out of range or a text has no end within the block or is too long.
bool ReadScriptAction(const uint8_t* block, ScriptAction* action);
