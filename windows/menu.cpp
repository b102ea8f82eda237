// Menus: obj-menu objects as entries of the frame's Win32 menus, the menu bar shown and hidden,
// shortcut texts, menu commands and the menus dropped before they show, popup menus of views,
// and the module's methods.
#include "windows/menu.h"

#include <string>

#include "graphics/color.h"
#include "graphics/font.h"
#include "graphics/point.h"
#include "kernel/callback_guard.h"
#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/frame.h"
#include "kernel/kstring.h"
#include "kernel/list.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/object.h"
#include "kernel/peer_of_kind.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "storage/settings.h"
#include "windows/event.h"
#include "windows/frame_window.h"
#include "windows/input_hooks.h"
#include "windows/window.h"

namespace {

// The root of the menus and the menu bar, null until opened.
ObjMenu* MenuRoot = nullptr;
// Open picks the bar by order alone: the first entry opened under a root that has no children yet.
ObjMenu* MenuBar = nullptr;

constexpr uint32_t kFirstCommandId = 10000;
constexpr int kMaxModifiers = 6;
constexpr int kMenuTextLimit = 32;  // characters of an entry's text compared or sent
constexpr UINT kAppendItem = 0xFFFF;

// One counter serves items and the font names of MethodAddFontItems, so that a command id leads to
// a single native entry.
uint32_t MenuCommandId = kFirstCommandId;
Value menuClass = NIL;

// Filled by InternSymbols when the module starts. The modifier names are keywords, which
// AcceleratorText compares by identity.
struct MenuSymbols {
  Value title, accelerator, beforeMenu, icon, checked, item, popup, separator, apple, font, color;
  Value menu, option, shift, select, selectFont, update;
} symbols;

// A property the object lacks reads as NIL, so Open can treat each flag as optional and false by
// default.
Value Property(ObjMenu* entry, Value symbol) {
  Value v = entry->SearchProperty(symbol);
  return v == NO_VALUE ? NIL : v;
}

// MenuBar must not be null here. Without a frame only the flag changes.
void ShowMenuBar() {
  MenuBar->shown = 1;
  if (FrameWindow) CallWin32([&] { return SetMenu(FrameWindow, MenuBar->hmenu); });
}

// Unlike ShowMenuBar this works without a MenuBar, as Init needs. Setting a null menu only
// detaches the HMENU, so the bar can be shown again.
void HideMenuBar() {
  if (MenuBar) MenuBar->shown = 0;
  if (FrameWindow) CallWin32([&] { return SetMenu(FrameWindow, nullptr); });
}

// Windows does not repaint a changed menu bar by itself. Entries of other menus need no redraw
// here, and a null entry is accepted.
void RedrawMenuBar(const ObjMenu* entry) {
  if (entry && entry == MenuBar && FrameWindow) DrawMenuBar(FrameWindow);
}

// The text of an entry of a menu (by position or by command), at most 32 characters.
Value MenuEntryText(HMENU menu, UINT which, UINT by) {
  // Zero-filled with room for the terminator, so a failed read gives an empty string and a longer
  // text is cut.
  char text[kMenuTextLimit + 1] = {};
  GetMenuStringA(menu, which, text, sizeof text, by);
  return NewStringCopy(text);
}

// Separators carry command ids too, so a found id may name one. A font menu is left out because
// the id belongs to a font name in its own HMENU, not to its entry in the parent's.
bool IsSeparatorCommand(ObjMenu* entry, uint32_t id) {
  return entry->parent && !entry->fontMenu && (GetMenuState(entry->parent->hmenu, id, MF_BYCOMMAND) & MF_SEPARATOR);
}

}  // namespace

// --- entries ---

void ObjMenu::Destroy() {
  // The globals are plain pointers and would dangle once this entry is gone.
  if (MenuRoot == this) MenuRoot = nullptr;
  if (MenuBar == this) MenuBar = nullptr;
  ObjInterface::Destroy();
}

void ObjMenu::Mark() {
  ObjInterface::Mark();
  for (Value v : {title, accelerator, beforeMenu, colorValue}) MarkValue(v);
  // Marking goes both down and up, so one reachable entry keeps its whole tree alive; MarkRoots
  // relies on this and marks only the root.
  for (ObjMenu* child = firstChild; child; child = child->nextSibling) MarkValue(child->boundInstance);
  if (parent) MarkValue(parent->boundInstance);
}

// Counts from 1 and skips siblings without a native entry: with A inserted and B hidden before it,
// C has position 2. An entry not yet inserted gets the place it would take.
int16_t ObjMenu::MenuPosition() const {
  int16_t position = 1;
  if (!parent) return position;
  for (ObjMenu* sibling = parent->firstChild; sibling && sibling != this; sibling = sibling->nextSibling)
    if (sibling->inParentMenu) position++;
  return position;
}

// The index from 0 that the Win32 calls need. The bar's placeholder sits at 0 and pushes the rest
// along: position 2 is index 1, or 2 while the placeholder stands.
UINT ObjMenu::NativeIndex() const {
  UINT placeholderEntry = parent && parent->placeholder ? 1 : 0;
  return placeholderEntry + static_cast<UINT>(MenuPosition() - 1);
}

// Takes a list of modifiers ending in the key's string, or a list of such lists, of which the
// first counts. (:menu :shift "K") gives a tab and then "Ctrl+Shift+K"; Win32 menus put the text
// after a tab in a column of its own.
Value ObjMenu::AcceleratorText() const {
  Value list = accelerator;
  if (!IsPair(list)) return NIL;
  if (IsPair(Car(list))) list = Car(list);
  std::string text = "\t";
  int modifiers = 0;
  // Stops on the last pair, so that the key is left in Car(list).
  for (; IsPair(Cdr(list)); list = Cdr(list)) {
    // Modifiers past the sixth add no text, but the walk must go on to reach the key.
    if (++modifiers > kMaxModifiers) continue;
    Value modifier = Car(list);
    if (modifier == symbols.menu) text += "Ctrl+";
    if (modifier == symbols.option) text += "Alt+";
    if (modifier == symbols.shift) text += "Shift+";
  }
  Value key = Car(list);
  if (GetTag(key) != TAG_STRING) return NIL;
  text += NativeText(key);
  return NewStringCopy(text.c_str());
}

// The shortcut text brings its own tab, so the two parts are simply joined.
std::string ObjMenu::NativeTitle(bool withAccelerator) {
  std::string text = NativeText(GetTitle());
  if (withAccelerator) {
    Value shortcut = AcceleratorText();
    if (shortcut != NIL) text += NativeText(shortcut);
  }
  return text;
}

// Walks the addresses of the links, so an empty list needs no case of its own. The child's
// nextSibling must be null already, or its old followers would come along.
void ObjMenu::AppendChild(ObjMenu* child) {
  child->parent = this;
  ObjMenu** link = &firstChild;
  while (*link) link = &(*link)->nextSibling;
  *link = child;
}

// Takes the entry out of the sibling chain but leaves parent set; Show uses it to append the entry
// again, and Close clears it afterwards.
void ObjMenu::UnlinkFromParent() {
  if (!parent) return;
  for (ObjMenu** link = &parent->firstChild; *link; link = &(*link)->nextSibling)
    if (*link == this) {
      *link = nextSibling;
      break;
    }
  // Without this, moving A to the end of A, B would link B to A and A back to B, and every walk
  // over the children would run forever.
  nextSibling = nullptr;
}

// A menu goes in at its place among the parent's entries, a menu of the menu bar at the end.
void ObjMenu::InsertIntoParentMenu() {
  std::string text = NativeTitle(false);
  UINT flags = MF_BYPOSITION | MF_POPUP | (grayed ? MF_GRAYED : 0);
  UINT index = NativeIndex();
  // With MF_POPUP the id argument carries the submenu's HMENU.
  InsertMenuA(parent->hmenu, index, flags, reinterpret_cast<UINT_PTR>(hmenu), text.c_str());
  inParentMenu = 1;
}

void ObjMenu::RemoveFromParentMenu() {
  UINT index = NativeIndex();
  // RemoveMenu detaches a submenu without destroying it, so Show can insert the same HMENU again;
  // DeleteMenu would destroy it. The index must be taken while the entry is still in the sibling
  // chain.
  RemoveMenu(parent->hmenu, index, MF_BYPOSITION);
  inParentMenu = 0;
}

// Call it only while inParentMenu is set: otherwise NativeIndex gives the place of another entry,
// and that one would be overwritten.
void ObjMenu::RewriteNativeEntry() {
  UINT flags = MF_BYPOSITION | (grayed ? MF_GRAYED : 0);
  if (item) {
    std::string text = NativeTitle(true);
    ModifyMenuA(parent->hmenu, NativeIndex(), flags | MF_STRING, commandId, text.c_str());
  } else {
    std::string text = NativeTitle(false);
    ModifyMenuA(parent->hmenu, NativeIndex(), flags | MF_POPUP, reinterpret_cast<UINT_PTR>(hmenu), text.c_str());
  }
}

// An entry opens once; its parent must be open.
void ObjMenu::Open() {
  // An item has no HMENU and is known by its parent; the root has neither and is known by
  // identity.
  if (parent || hmenu || MenuRoot == this) return;
  ObjInterface::Open();
  Value parentValue = GetParent();
  ObjMenu* parentMenu = nullptr;
  if (IsTrue(parentValue)) {
    if (!IsObjectValue(parentValue)) RaiseError(kErrBadArgument, parentValue);
    // The native entry goes into the parent's HMENU, which exists only once the parent is open.
    if (!IsObjectOpened(parentValue)) RaiseError(kErrMenuNotOpened, parentValue);
    parentMenu = PeerOfKind<ObjMenu>(parentValue, &CppObject::IsObjMenu);
  }
  const MenuSymbols& s = symbols;
  Value titleValue = Property(this, s.title);
  Value acceleratorValue = Property(this, s.accelerator);
  Value beforeValue = Property(this, s.beforeMenu);
  bool checked = IsTrue(Property(this, s.checked));
  bool isItem = IsTrue(Property(this, s.item));
  bool isPopup = IsTrue(Property(this, s.popup));
  bool isSeparator = IsTrue(Property(this, s.separator));
  bool isFont = IsTrue(Property(this, s.font));
  Value colorProperty = Property(this, s.color);
  if (colorProperty != NIL) color = ValueToRGBColor(colorProperty);
  colorValue = colorProperty;
  popup = isPopup;

  // An entry without a parent becomes the root: it gets no HMENU and only holds the bar and the
  // popup menus together.
  if (!parentMenu) {
    MenuRoot = this;
    title = NIL;
    commandId = 0;
    return;
  }
  if (parentMenu == MenuRoot && !parentMenu->firstChild) {
    MenuBar = this;
    commandId = 0;
    parentMenu->AppendChild(this);
    hmenu = CreateMenu();
    // An empty entry keeps the bar from having none. Show removes it once the first real menu is
    // in, and NativeIndex counts it until then.
    InsertMenuA(hmenu, kAppendItem, MF_BYPOSITION, 0, "");
    placeholder = 1;
    // A menu already on the frame is replaced first and destroyed after, so the frame never holds
    // a destroyed HMENU.
    HMENU old = FrameWindow ? GetMenu(FrameWindow) : nullptr;
    if (old) {
      ShowMenuBar();
      DestroyMenu(old);
    }
    return;
  }
  fontMenu = isFont;
  // A font menu needs an HMENU for its names, so font? wins over item?.
  item = isFont ? 0 : isItem;
  accelerator = acceleratorValue;
  beforeMenu = beforeValue;
  title = isSeparator ? NewStringCopy("-") : titleValue;
  // Linked before the native calls, because NativeIndex reads the parent and the sibling chain.
  parentMenu->AppendChild(this);
  if (item) {
    commandId = MenuCommandId++;
    if (isSeparator) {
      AppendMenuA(parentMenu->hmenu, MF_SEPARATOR, commandId, nullptr);
    } else {
      std::string text = NativeTitle(true);
      AppendMenuA(parentMenu->hmenu, MF_STRING, commandId, text.c_str());
    }
    inParentMenu = 1;
  } else {
    hmenu = isPopup ? CreatePopupMenu() : CreateMenu();
    // A menu of the bar waits for Show to enter it. A menu directly under the root never gets a
    // native entry, since the root has no HMENU; it can be used as a popup.
    if (parentMenu != MenuRoot && parentMenu != MenuBar) InsertIntoParentMenu();
  }
  if (checked && inParentMenu) CheckMenuItem(parentMenu->hmenu, NativeIndex(), MF_BYPOSITION | MF_CHECKED);
}

// The flag stops a second call from inserting the entry again. Items already have their native
// entry from Open, so for them only the flag changes.
void ObjMenu::Show() {
  if (shown) return;
  shown = 1;
  if (this == MenuBar) {
    ShowMenuBar();
  } else if (parent && !item && !inParentMenu && parent != MenuRoot) {
    // A menu of the menu bar goes last, in the bar and among the bar's children.
    if (parent == MenuBar) {
      // Keeps the child list in the native order, on which NativeIndex depends. With File hidden
      // and Edit shown, showing File makes the list Edit, File, and File goes in at index 1.
      UnlinkFromParent();
      parent->AppendChild(this);
    }
    // Inserted while the placeholder still counts: the first menu goes in at index 1 and moves to
    // 0 when the placeholder is removed. Clearing the flag earlier would put the menu at 0, and
    // the removal would take it instead.
    InsertIntoParentMenu();
    if (parent->placeholder) {
      RemoveMenu(parent->hmenu, 0, MF_BYPOSITION);
      parent->placeholder = 0;
    }
    RedrawMenuBar(parent);
  }
  for (ObjMenu* child = firstChild; child; child = child->nextSibling) child->Show();
}

// The entry stays linked to its parent, so Show can bring it back. An item only loses its flag and
// keeps its native entry, and children keep their own flags.
void ObjMenu::Hide() {
  if (!shown) return;
  shown = 0;
  if (this == MenuBar) {
    HideMenuBar();
  } else if (parent && !item && inParentMenu && parent != MenuRoot) {
    RemoveFromParentMenu();
    RedrawMenuBar(parent);
  }
}

// The menu bar leaves the frame before its HMENU is destroyed.
void ObjMenu::Close() {
  if (this != MenuRoot && this != MenuBar) Hide();
  // Closing a child takes it off the list, so the loop starts from the first child each time. The
  // check after it unlinks a child that is still first, so that the loop ends.
  while (firstChild) {
    ObjMenu* child = firstChild;
    child->Close();
    if (firstChild == child) child->UnlinkFromParent();
  }
  // Covers what Hide leaves: items, and submenus inserted by Open but never shown. It must come
  // before DestroyMenu, so the parent keeps no entry for a destroyed HMENU, and before the
  // unlinking, which NativeIndex could not survive.
  if (parent && inParentMenu) RemoveFromParentMenu();
  if (hmenu) {
    if (this == MenuBar && FrameWindow && GetMenu(FrameWindow) == hmenu) HideMenuBar();
    DestroyMenu(hmenu);
  }
  UnlinkFromParent();
  if (MenuBar == this) MenuBar = nullptr;
  if (MenuRoot == this) MenuRoot = nullptr;
  hmenu = nullptr;
  // Cleared only now, because UnlinkFromParent needs parent. With these links and hmenu null, Open
  // accepts the entry again.
  parent = firstChild = nextSibling = nullptr;
  ObjInterface::Close();
}

void ObjMenu::Enable() {
  // Kept even without a native entry; InsertIntoParentMenu applies the state later.
  grayed = 0;
  if (!parent || !inParentMenu) return;
  EnableMenuItem(parent->hmenu, NativeIndex(), MF_BYPOSITION | MF_ENABLED);
  RedrawMenuBar(parent);
}

void ObjMenu::Disable() {
  grayed = 1;
  if (!parent || !inParentMenu) return;
  EnableMenuItem(parent->hmenu, NativeIndex(), MF_BYPOSITION | MF_GRAYED);
  RedrawMenuBar(parent);
}

// Asks up the tree, so an item that is not grayed itself still answers false inside a grayed menu.
// The walk ends with true at the bar or at an entry without a parent.
bool ObjMenu::IsEnabled() {
  if (this == MenuBar || !parent) return true;
  return !grayed && parent->IsEnabled();
}

void ObjMenu::SetTitle(Value newTitle, bool) {
  title = newTitle;
  // A menu not inserted yet gets its text from InsertIntoParentMenu when it is shown.
  if (parent && inParentMenu) RewriteNativeEntry();
  RedrawMenuBar(parent);
}

// --- searches ---

ObjMenu* FindMenuItemById(ObjMenu* from, uint32_t id) {
  // A null start is allowed, so commands that come before a root is opened find nothing.
  if (!from) return nullptr;
  if (from->item && from->commandId == id) return from;
  for (ObjMenu* child = from->firstChild; child; child = child->nextSibling) {
    if (child->fontMenu) {
      // Font names have no ObjMenu of their own, so the native entries are searched and the font
      // menu answers for them; the caller reads the chosen name by its id.
      for (int i = GetMenuItemCount(child->hmenu) - 1; i >= 0; i--)
        if (GetMenuItemID(child->hmenu, i) == id) return child;
    } else if (ObjMenu* found = FindMenuItemById(child, id)) {
      return found;
    }
  }
  return nullptr;
}

// A name looks among the direct children only; a list is a path, so (a b) finds a, then b within
// it. NIL ends the path at the current entry, and a step that fails passes null through the rest.
ObjMenu* FindMenuNamed(ObjMenu* from, Value name) {
  if (!from || name == NIL) return from;
  if (IsPair(name)) return FindMenuNamed(FindMenuNamed(from, Car(name)), Cdr(name));
  for (ObjMenu* child = from->firstChild; child; child = child->nextSibling)
    if (child->name == name) return child;
  return nullptr;
}

// --- commands and popups ---

bool DoMenuCommand(uint16_t id) {
  // The search starts at the root, so popup menus outside the bar are found too.
  ObjMenu* entry = FindMenuItemById(MenuRoot, id);
  if (!entry || IsSeparatorCommand(entry, id)) return false;
  BroadcastBeforeCommand();
  if (entry->fontMenu)
    SendEvent(entry->boundInstance, symbols.selectFont, MenuEntryText(entry->hmenu, id, MF_BYCOMMAND), END);
  else
    SendEvent(entry->boundInstance, symbols.select, NIL, END);
  return true;
}

void UpdateMenuBeforePopup(HMENU menu) {
  if (!MenuBar) return;
  for (ObjMenu* child = MenuBar->firstChild; child; child = child->nextSibling)
    if (child->hmenu == menu) {
      // Only the bar's direct menus get the event. The return straight after it matters: a handler
      // may change the children, and the walk must not go on over them.
      SendEvent(child->boundInstance, symbols.update, END);
      return;
    }
}

namespace {

// A throw parked by a handler while the popup is up closes it.
class PopupMenuLoop : public RuntimeModalLoop {
 public:
  // EndMenu makes TrackPopupMenu return, so that the parked throw can be delivered after it.
  void End() noexcept override { EndMenu(); }
};

}  // namespace

// Takes x and y in the view's client coordinates. A chosen item is returned for the caller to act
// on; a chosen font is sent to its menu as an event and the answer is NIL, as it is when nothing
// was chosen.
Value TrackViewPopupMenu(ObjWindow* view, ObjMenu* menu, int32_t x, int32_t y) {
  HWND owner = view->nativeWindow.Hwnd();
  POINT p = {x, y};
  ClientToScreen(owner, &p);
  HMENU hmenu = menu->hmenu;
  {
    // The block ends the loop object before DeliverParkedThrow, which may leave this function by a
    // throw.
    PopupMenuLoop loop;
    TrackPopupMenu(hmenu, TPM_LEFTALIGN | TPM_LEFTBUTTON, p.x, p.y, 0, owner, nullptr);
  }
  DeliverParkedThrow();
  MSG command;
  // The choice arrives as a WM_COMMAND posted to the owner. It is only looked at and stays in the
  // queue for the message pump.
  if (!PeekMessageA(&command, owner, WM_COMMAND, WM_COMMAND, PM_NOREMOVE | PM_NOYIELD)) return NIL;
  uint32_t id = LOWORD(command.wParam);
  ObjMenu* chosen = FindMenuItemById(MenuRoot, id);
  if (!chosen) return NIL;
  if (!chosen->fontMenu) return chosen->boundInstance;
  SendEvent(chosen->boundInstance, symbols.selectFont, MenuEntryText(chosen->hmenu, id, MF_BYCOMMAND), END);
  return NIL;
}

// --- methods ---

namespace {

ObjMenu* Self() { return SelfOfKind<ObjMenu>(&CppObject::IsObjMenu); }

// The state bits of the entry in its parent's HMENU; 0 when it has no entry there.
UINT NativeState(ObjMenu* entry) {
  if (!entry->parent || !entry->InParentMenu()) return 0;
  return GetMenuState(entry->parent->hmenu, entry->NativeIndex(), MF_BYPOSITION);
}

void SetCheck(ObjMenu* entry, UINT check) {
  if (entry->parent && entry->InParentMenu()) CheckMenuItem(entry->parent->hmenu, entry->NativeIndex(), MF_BYPOSITION | check);
}

Value MethodClose() {
  Self()->Close();
  return NO_VALUE;
}

Value MethodDraw() {
  RedrawMenuBar(Self());
  return NO_VALUE;
}

Value MethodGetIcon() { return MakeFixnum(0); }
Value MethodIgnore(Value) { return NO_VALUE; }
Value MethodNothing() { return NO_VALUE; }
Value MethodNil() { return NIL; }

Value MethodGetAccelerator() { return Self()->accelerator; }

Value MethodSetAccelerator(Value value) {
  ObjMenu* self = Self();
  self->accelerator = value;
  // A value that gives no shortcut text leaves the native entry as it stands.
  if (self->item && self->parent && self->InParentMenu() && self->AcceleratorText() != NIL) self->RewriteNativeEntry();
  return NO_VALUE;
}

Value MethodGetBeforeMenu() { return Self()->beforeMenu; }
Value MethodSetBeforeMenu(Value value) {
  Self()->beforeMenu = value;
  return NO_VALUE;
}

// The field is a template argument, so each flag gets a plain function that can be registered as a
// primitive.
template <uint8_t ObjMenu::*flag>
Value GetFlag() {
  return Bool(Self()->*flag);
}

// Changes the field alone; the native entry is not touched.
template <uint8_t ObjMenu::*flag>
Value SetFlag(Value value) {
  Self()->*flag = IsTrue(value);
  return NO_VALUE;
}

Value MethodGetSeparator() {
  ObjMenu* self = Self();
  if (self == MenuRoot || self == MenuBar) return NIL;
  return Bool(NativeState(self) & MF_SEPARATOR);
}

Value MethodSetSeparator(Value flag) {
  ObjMenu* self = Self();
  if (self == MenuRoot || self == MenuBar) return NO_VALUE;
  // The flag can only be turned on; a false value raises an error.
  if (!IsTrue(flag)) RaiseError(kErrBadArgument, NIL);
  if (self->parent && self->InParentMenu())
    ModifyMenuA(self->parent->hmenu, self->NativeIndex(), MF_BYPOSITION | MF_SEPARATOR, self->commandId, nullptr);
  return NO_VALUE;
}

Value MethodIsChecked() { return Bool(NativeState(Self()) & MF_CHECKED); }

Value MethodCheck() {
  SetCheck(Self(), MF_CHECKED);
  return NO_VALUE;
}

Value MethodUncheck() {
  SetCheck(Self(), MF_UNCHECKED);
  return NO_VALUE;
}

Value MethodChildren(Value all) {
  Value children = NIL;
  for (ObjMenu* child = Self()->firstChild; child; child = child->nextSibling)
    if (IsTrue(all) || child->item || child->shown) children = Cons(child->boundInstance, children);
  return ReverseInPlace(children);
}

Value MethodGetId() {
  ObjMenu* self = Self();
  // An item answers its place among the native entries, counted from 0; other entries answer their
  // command id.
  return MakeFixnum(self->item ? self->MenuPosition() - 1 : static_cast<int32_t>(self->commandId));
}

// The size of the entry's first Win32 entry; the frame owns the menu bar's.
Value MethodGetSize() {
  ObjMenu* self = Self();
  RECT r = {0, 0, 0, 0};
  // Without an HMENU, the rectangle stays empty and the size is 0 by 0.
  if (self->hmenu && !GetMenuItemRect(MdiClient, self->hmenu, 0, &r)) GetMenuItemRect(FrameWindow, self->hmenu, 0, &r);
  return PointToValue(r.right - r.left, r.bottom - r.top);
}

Value MethodGetSelection() { return MakeFixnum(Self()->selection); }

Value MethodSetSelection(Value value) {
  Self()->SetMenuSelection(ValueToShort(value));
  return NO_VALUE;
}

Value MethodAddFontItems() {
  ObjMenu* self = Self();
  // The names become native entries without objects; FindMenuItemById finds them through this
  // HMENU, which the menu must therefore have.
  for (Value names = EnumerateFonts(); IsPair(names); names = Cdr(names)) {
    std::string name = NativeText(Car(names));
    AppendMenuA(self->hmenu, MF_STRING, MenuCommandId++, name.c_str());
  }
  return NO_VALUE;
}

Value MethodUpdateMenuFont(Value names) {
  HMENU menu = Self()->hmenu;
  int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; i++) {
    // Sets or clears the mark of each entry, so names replaces the earlier choice. The entry's
    // text is cut to 32 characters before it is compared.
    bool member = FindMember(MenuEntryText(menu, i, MF_BYPOSITION), names, NIL, NIL) != NIL;
    CheckMenuItem(menu, i, MF_BYPOSITION | (member ? MF_CHECKED : MF_UNCHECKED));
  }
  return NO_VALUE;
}

Value MethodNamed(Value name) {
  ObjMenu* found = FindMenuNamed(Self(), name);
  return found ? found->boundInstance : NIL;
}

Value MethodGetColorRef() { return Self()->colorValue; }
Value MethodGetColor() { return RGBColorToValue(Self()->color); }

Value MethodSetColor(Value colour) {
  ObjMenu* self = Self();
  // Converted before either field changes, so a throw from the conversion leaves the two in step.
  RGBColor converted = ValueToRGBColor(colour);
  self->colorValue = colour;
  self->color = converted;
  return NO_VALUE;
}

Value MethodIsVisible() { return Bool(Self()->shown); }

Value PrimGetMenubarHeight() { return MakeFixnum(GetMenuBarHeight()); }

void InternSymbols() {
  MenuSymbols& s = symbols;
  s.title = InternSymbol("title");
  s.accelerator = InternSymbol("accelerator");
  s.beforeMenu = InternSymbol("before-menu");
  s.icon = InternSymbol("icon");
  s.checked = InternSymbol("checked?");
  s.item = InternSymbol("item?");
  s.popup = InternSymbol("popup?");
  s.separator = InternSymbol("separator?");
  s.apple = InternSymbol("apple?");
  s.font = InternSymbol("font?");
  s.color = InternSymbol("color");
  s.menu = InternKeyword(":menu");
  s.option = InternKeyword(":option");
  s.shift = InternKeyword(":shift");
  s.select = InternSymbol("select");
  s.selectFont = InternSymbol("select-font");
  s.update = InternSymbol("update");
}

class MenuModule : public Module {
 public:
  MenuModule() : Module("Interfac/Menu") {}
  void Init() override {
    Module::Init();
    // A runtime started again in the same process begins without menus and with the first command
    // id.
    MenuRoot = MenuBar = nullptr;
    MenuCommandId = kFirstCommandId;
    InternSymbols();
    // MenuBar is null at this point, so this only takes a native menu off the frame.
    if (!(PrefSettings.frameFlags & kFrameMenuBar)) HideMenuBar();
    // The base class is read from its symbol, so obj-interface must be defined before this module
    // starts.
    menuClass = DefineClass("obj-menu", CreatePeer<ObjMenu>, GetSymbolValue(InternSymbol("obj-interface")));
    Value c = menuClass;
    DefineClassPrimitive0(c, "close", MethodClose);
    DefineClassPrimitive0(c, "draw", MethodDraw);
    DefineClassPrimitive0(c, "get-icon", MethodGetIcon);
    DefineClassPrimitive1(c, "set-icon", MethodIgnore);
    DefineClassPrimitive0(c, "get-accelerator", MethodGetAccelerator);
    DefineClassPrimitive1(c, "set-accelerator", MethodSetAccelerator);
    DefineClassPrimitive0(c, "get-before-menu", MethodGetBeforeMenu);
    DefineClassPrimitive1(c, "set-before-menu", MethodSetBeforeMenu);
    DefineClassPrimitive0(c, "get-item?", GetFlag<&ObjMenu::item>);
    DefineClassPrimitive1(c, "set-item?", SetFlag<&ObjMenu::item>);
    DefineClassPrimitive0(c, "get-popup?", GetFlag<&ObjMenu::popup>);
    DefineClassPrimitive1(c, "set-popup?", SetFlag<&ObjMenu::popup>);
    DefineClassPrimitive0(c, "get-separator?", MethodGetSeparator);
    DefineClassPrimitive1(c, "set-separator?", MethodSetSeparator);
    DefineClassPrimitive0(c, "get-apple?", MethodNil);
    DefineClassPrimitive1(c, "set-apple?", MethodIgnore);
    DefineClassPrimitive0(c, "get-font?", GetFlag<&ObjMenu::fontMenu>);
    DefineClassPrimitive1(c, "set-font?", SetFlag<&ObjMenu::fontMenu>);
    DefineClassPrimitive0(c, "get-checked?", MethodIsChecked);
    DefineClassPrimitive0(c, "check", MethodCheck);
    DefineClassPrimitive0(c, "uncheck", MethodUncheck);
    DefineClassPrimitive0(c, "get-visible?", MethodIsVisible);
    DefineClassPrimitive1(c, "children", MethodChildren);
    DefineClassPrimitive0(c, "get-id", MethodGetId);
    DefineClassPrimitive0(c, "get-size", MethodGetSize);
    DefineClassPrimitive0(c, "get-selection", MethodGetSelection);
    DefineClassPrimitive1(c, "set-selection", MethodSetSelection);
    DefineClassPrimitive0(c, "add-apple-items", MethodNothing);
    DefineClassPrimitive0(c, "add-font-items", MethodAddFontItems);
    DefineClassPrimitive1(c, "update-menu-font", MethodUpdateMenuFont);
    DefineClassPrimitive1(c, "named", MethodNamed);
    DefineClassPrimitive0(c, "get-color-ref", MethodGetColorRef);
    DefineClassPrimitive0(c, "get-color", MethodGetColor);
    DefineClassPrimitive1(c, "set-color", MethodSetColor);
    DefinePrimitive1("hilite-menu", MethodIgnore);
    DefinePrimitive0("get-menubar-height", PrimGetMenubarHeight);
  }
  void Exit() override {
    Module::Exit();
    // Only the pointers are dropped; no entry is closed here.
    MenuRoot = MenuBar = nullptr;
  }
  void MarkRoots() override {
    MarkValue(menuClass);
    // The root is enough: ObjMenu::Mark reaches the other entries through their links.
    if (MenuRoot) MarkValue(MenuRoot->boundInstance);
  }
};
MenuModule module;

}  // namespace

// Gives other modules a name for the object, which is local to this file.
Module& InterfacMenuModule = module;
