// A window's place in the window tree: its parent, its top-level window, its children and its
// siblings, and the desktop window's modal window. The state is private and window_tree.cpp alone
// changes it; a step that links or unlinks a window changes the links of its parent and siblings
// with it, so the lists stay whole.
#pragma once

class ObjWindow;

class WindowLinks {
 public:
  ObjWindow* Parent() const { return parent_; }
  ObjWindow* TopWindow() const { return topWindow_; }
  ObjWindow* FirstChild() const { return firstChild_; }            // frontmost
  ObjWindow* LastChild() const { return lastChild_; }              // backmost
  ObjWindow* NextSibling() const { return nextSibling_; }          // just behind
  ObjWindow* PreviousSibling() const { return previousSibling_; }  // just in front
  ObjWindow* ModalWindow() const { return modalWindow_; }          // read on the desktop window only

  // The window joins the tree under parent (none for the desktop window) with its top-level
  // window; its place in the parent's child list is LinkFirst's.
  void Join(ObjWindow* parent, ObjWindow* top);
  // The window, whose links these are, taken out of its parent's child list and its siblings'
  // links; nothing when it is in none.
  void Unlink(ObjWindow* self);
  // The window put first in its parent's child list, out of its old place.
  void LinkFirst(ObjWindow* self);
  // The window put just behind a sibling, out of its old place.
  void LinkBehind(ObjWindow* self, ObjWindow* other);
  // The window leaves the tree once out of its parent's list: no parent, top-level window or
  // children.
  void Leave();
  // The child list emptied, each child losing its sibling links but keeping its parent; then
  // AppendChild puts children back one by one, front to back.
  void EmptyChildList();
  void AppendChild(ObjWindow* child);
  void SetModalWindow(ObjWindow* window);

 private:
  ObjWindow* parent_ = nullptr;
  ObjWindow* topWindow_ = nullptr;
  ObjWindow* firstChild_ = nullptr;
  ObjWindow* lastChild_ = nullptr;
  ObjWindow* nextSibling_ = nullptr;
  ObjWindow* previousSibling_ = nullptr;
  ObjWindow* modalWindow_ = nullptr;
};
