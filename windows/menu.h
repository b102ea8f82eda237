// Menus: obj-menu objects mapped onto the frame's Win32 menu bar. The root stands for the whole
// menu system, its first child is the menu bar; menus own an HMENU, items are entries of their
// parent's HMENU with a command id of their own.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "graphics/rgb_color.h"
#include "kernel/persist.h"

class ObjWindow;

class ObjMenu : public ObjInterface {
 public:
  bool IsObjMenu() const override { return true; }
  void Destroy() override;
  // The title, accelerator and colour values, the children and the parent.
  void Mark() override;
  void Open() override;
  void Close() override;
  void Show() override;
  void Hide() override;
  void Enable() override;
  void Disable() override;
  bool IsEnabled() override;
  Value GetTitleRef() override { return title; }
  void SetTitle(Value newTitle, bool redraw) override;
  virtual void SetMenuSelection(int16_t value) { selection = value; }

  // From 1: one plus the siblings before the entry that have an entry in the parent's HMENU.
  int16_t MenuPosition() const;
  // The tab and shortcut text that follows an item's title; NIL without one.
  Value AcceleratorText() const;
  // The entry's text in its parent's HMENU: the resolved title, the shortcut after it for items.
  std::string NativeTitle(bool withAccelerator);
  // Rewrites the entry in its parent's HMENU with its current text, keeping it greyed or not.
  void RewriteNativeEntry();
  // The entry is one of its parent's HMENU entries.
  bool InParentMenu() const { return inParentMenu; }
  // Its index among the parent's HMENU entries (the menu bar's placeholder counted).
  UINT NativeIndex() const;

  Value title = NIL;
  Value accelerator = NIL;
  Value beforeMenu = NIL;
  ObjMenu* parent = nullptr;
  ObjMenu* firstChild = nullptr;
  ObjMenu* nextSibling = nullptr;
  RGBColor color = {0, 0, 0};
  Value colorValue = NIL;
  int16_t selection = 0;
  uint8_t shown = 0;
  uint8_t fontMenu = 0;
  uint8_t item = 0;
  uint8_t popup = 0;
  HMENU hmenu = nullptr;
  uint32_t commandId = 0;
  uint8_t placeholder = 0;

 protected:
  ~ObjMenu() override = default;

 private:
  void AppendChild(ObjMenu* child);
  void UnlinkFromParent();
  void InsertIntoParentMenu();
  void RemoveFromParentMenu();
  uint8_t inParentMenu = 0;
  uint8_t grayed = 0;
};

ObjMenu* FindMenuItemById(ObjMenu* from, uint32_t id);
ObjMenu* FindMenuNamed(ObjMenu* from, Value name);
// Pops the menu up at a point of the view; answers the item chosen (its object), or NIL when
// nothing was chosen or the menu is a font menu (whose select-font then tells the choice).
Value TrackViewPopupMenu(ObjWindow* view, ObjMenu* menu, int32_t x, int32_t y);
