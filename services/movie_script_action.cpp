// The parameter of a movie controller's script action, read within the byte count it starts with.
#include "services/movie_script_action.h"

#include <cstring>

#include "kernel/byte_order.h"

namespace {

// The text at `at` ended by a NUL before `end`, no longer than the limit; the position after it.
bool ReadText(const uint8_t* block, uint32_t* at, uint32_t end, std::string* text) {
  const uint32_t start = *at;
  const void* nul = memchr(block + start, 0, end - start);
  if (!nul) return false;
  const uint32_t length = static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - (block + start));
  if (length > kScriptTextMax) return false;
  text->assign(reinterpret_cast<const char*>(block + start), length);
  *at = start + length + 1;
  return true;
}

}  // namespace

bool ReadScriptAction(const uint8_t* block, ScriptAction* action) {
  if (!block) return false;
  const uint32_t count = ReadLittle32(block);
  if (count < kScriptBlockMin || count > kScriptBlockMax) return false;
  uint32_t at = kScriptCountSize;
  return ReadText(block, &at, count, &action->command) && ReadText(block, &at, count, &action->arguments);
}
