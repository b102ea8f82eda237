// Key equivalents: the Mac key codes of virtual keys, and the offer of a key press to the
// application's system-key-down before it becomes a character.
#include "windows/key_equivalents.h"

#include <array>

#include "kernel/eval.h"
#include "kernel/kstring.h"
#include "kernel/number.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "windows/event.h"
#include "windows/keyboard.h"

namespace {

// Windows sends VK_RETURN for both Enter keys; this code tells the pad's apart, 3 against the
// table's 13 for Return.
constexpr uint16_t kPadEnterCode = 3;
constexpr uint16_t kPadEndCode = 4;
// Bit 24 of a key message's lParam, which Windows sets for extended keys such as the pad's Enter.
constexpr LPARAM kExtendedKeyBit = 1 << 24;
constexpr uint16_t kFunctionKeyBase = 256;  // function keys: 256 plus the Mac key code
// In the order F1 to F15, because BuildKeyTable adds the index to VK_F1.
constexpr uint16_t kFunctionKeyCodes[] = {0x7A, 0x78, 0x63, 0x76, 0x60, 0x61, 0x62, 0x64,
                                           0x65, 0x6D, 0x67, 0x6F, 0x69, 0x6B, 0x71};

std::array<uint16_t, 256> BuildKeyTable() {
  std::array<uint16_t, 256> table = {};
  const struct {
    uint8_t key;
    uint16_t code;
  } named[] = {
      {VK_BACK, 8},     {VK_TAB, 9},       {VK_RETURN, 13},  {VK_ESCAPE, 27},   {VK_SPACE, 32},
      {VK_PRIOR, 11},   {VK_NEXT, 12},     {VK_END, 4},      {VK_HOME, 1},      {VK_LEFT, 28},
      {VK_UP, 30},      {VK_RIGHT, 29},    {VK_DOWN, 31},    {VK_INSERT, 5},    {VK_DELETE, 127},
      {VK_MULTIPLY, '*'}, {VK_ADD, '+'},   {VK_SUBTRACT, '-'}, {VK_DECIMAL, '.'}, {VK_DIVIDE, '/'},
      {VK_OEM_1, ';'},  {VK_OEM_PLUS, '='}, {VK_OEM_COMMA, ','}, {VK_OEM_MINUS, '-'},
      {VK_OEM_PERIOD, '.'}, {VK_OEM_2, '/'}, {VK_OEM_3, 0x60}, {VK_OEM_4, '['}, {VK_OEM_5, '\\'},
      {VK_OEM_6, ']'},
  };
  // A key that no line here fills keeps 0, which HandleKeyEquivalent takes as no key equivalent.
  for (const auto& entry : named) table[entry.key] = entry.code;
  // The virtual keys of digits and letters equal their ASCII codes, so a letter gives its capital
  // whatever Shift says: the A key gives 65.
  for (int c = '0'; c <= '9'; c++) table[c] = static_cast<uint16_t>(c);
  for (int c = 'A'; c <= 'Z'; c++) table[c] = static_cast<uint16_t>(c);
  for (int i = 0; i <= 9; i++) table[VK_NUMPAD0 + i] = static_cast<uint16_t>('0' + i);
  // The base keeps function keys clear of the character codes: F1 gives 256 + 0x7A = 378.
  for (int i = 0; i < 15; i++) table[VK_F1 + i] = static_cast<uint16_t>(kFunctionKeyBase + kFunctionKeyCodes[i]);
  return table;
}

const std::array<uint16_t, 256> keyTable = BuildKeyTable();

}  // namespace

// A uint8_t index cannot run past the table's 256 entries.
uint16_t VirtualKeyToMacKey(uint8_t virtualKey) { return keyTable[virtualKey]; }

uint16_t KeyEquivalentCode(const MSG& message) {
  if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return 0;
  bool extended = (message.lParam & kExtendedKeyBit) != 0;
  // Tested before the table, which sees only the virtual key and would answer 13.
  if (message.wParam == VK_RETURN && extended) return kPadEnterCode;
  if (message.wParam == VK_END && extended) return kPadEndCode;
  return VirtualKeyToMacKey(static_cast<uint8_t>(message.wParam));
}

// An application that defines no system-key-down takes no key.
bool HandleKeyEquivalent(const MSG& message) {
  uint16_t code = KeyEquivalentCode(message);
  if (code == 0) return false;
  // Typing stays typing: A alone is refused here, Ctrl+A goes on with 65, and a key such as Escape
  // is offered without a modifier.
  if (!IsKeyHeld(VK_CONTROL) && !IsKeyHeld(VK_MENU) && IsAlphaNum(code)) return false;
  Value systemKeyDown = eventSelectors.systemKeyDown;
  if (!IsSymbolBound(systemKeyDown)) return false;
  // Any answer but NIL takes the key.
  return CallFunction(systemKeyDown, MakeFixnum(code), END) != NIL;
}
