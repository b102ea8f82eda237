// The modifier keys as the language sees them: which of Shift, Caps Lock, Alt and Ctrl are down.
// Ctrl stands for the menu key; no key stands for the command key.
#include "windows/keyboard.h"

#include <windows.h>

#include "kernel/module.h"
#include "kernel/value.h"

bool IsKeyHeld(int virtualKey) { return GetKeyState(virtualKey) < 0; }

namespace {

Value PrimShiftKey() { return Bool(IsKeyHeld(VK_SHIFT)); }
Value PrimCapsLockKey() { return Bool(GetKeyState(VK_CAPITAL) & 1); }
Value PrimOptionKey() { return Bool(IsKeyHeld(VK_MENU)); }
Value PrimControlKey() { return Bool(IsKeyHeld(VK_CONTROL)); }
Value PrimCmdKey() { return NIL; }

class KeyboardModule : public Module {
 public:
  KeyboardModule() : Module("Interfac/Keyboard") {}
  void Init() override {
    Module::Init();
    DefinePrimitive0("shift-key?", PrimShiftKey);
    DefinePrimitive0("capslock-key?", PrimCapsLockKey);
    DefinePrimitive0("option-key?", PrimOptionKey);
    DefinePrimitive0("control-key?", PrimControlKey);
    DefinePrimitive0("menu-key?", PrimControlKey);
    DefinePrimitive0("cmd-key?", PrimCmdKey);
  }
};
KeyboardModule module;

}  // namespace

Module& InterfacKeyboardModule = module;
