// The window tree: the links that make it (WindowLinks, changed only here), searches, showing and
// hiding, the activation of the front window, the modal window, the order of windows and views,
// and the walks over children for the language. Events of this file are sent with Send: their
// throws travel on to the primitive that caused them.
#include "windows/window.h"

#include "kernel/callback_guard.h"
#include "kernel/list.h"
#include "kernel/object.h"
#include "kernel/pointer_type.h"
#include "kernel/number.h"
#include "kernel/send.h"
#include "windows/event.h"
#include "windows/frame_window.h"
#include "windows/update_pipeline.h"

namespace {

void SendTo(ObjWindow* window, Value selector) { Send(ValueOfPeer(window), selector, END); }

// The window that the answer of find-handles-keys names, or the fallback.
ObjWindow* NamedWindowOr(Value answer, ObjWindow* fallback) {
  // An answer without an object record must be turned away before GetObjectPeer is asked for its
  // peer.
  if (!HasObjectRecord(answer)) return fallback;
  Value peer = GetObjectPeer(answer);
  // The peer is converted only when tagged as a pointer; another tag leaves native null and so
  // yields the fallback.
  CppObject* native = GetTag(peer) == TAG_POINTER ? CppObjectOf(peer) : nullptr;
  return native && native->IsObjWindow() ? static_cast<ObjWindow*>(native) : fallback;
}

// The window names its key view through a send, so language code runs here. ActivateWindow
// therefore tests its WindowRef straight after this call.
ObjWindow* KeyViewOf(ObjWindow* window) {
  return NamedWindowOr(Send(ValueOfPeer(window), windowSymbols.findHandlesKeys, END), window);
}

// Null enables every MDI child; a handle leaves that child enabled and disables its siblings,
// which is how the modal window blocks the others.
void EnableMdiChildren(HWND onlyEnabled) {
  for (HWND h = GetWindow(MdiClient, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
    CallWithRegistersOnStack([&] { return EnableWindow(h, !onlyEnabled || h == onlyEnabled); });
}

bool IsPlainDesktopChild(const ObjWindow* window) { return window->IsDesktopChild() && !window->modes.Floating(); }

// After the window hides, the focus goes to the front window (the next one behind this when this
// was in front) or, from a view, to its top-level window; never to a floating window.
ObjWindow* FocusAfterHiding(ObjWindow* window) {
  if (!window->IsDesktopChild()) {
    ObjWindow* top = window->links.TopWindow();
    return top && !top->modes.Floating() ? top : nullptr;
  }
  // Hide calls this while the window still counts as shown, so FrontWindow can answer the very
  // window being hidden. With A in front of B, hiding A gives A here, and the next line moves on
  // to B.
  ObjWindow* front = SystemWindow->FrontWindow();
  if (front == window) front = window->NextVisibleSibling();
  if (!front || front->modes.Floating()) return nullptr;
  return KeyViewOf(front);
}

// The zeros for position and size are ignored because of the two flags. A throw parked during the
// call stays parked: callers first bring their own links up to date, then call DeliverParkedThrow.
void MoveInZOrder(HWND hwnd, HWND after) {
  CallWithRegistersOnStack([&] { return SetWindowPos(hwnd, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); });
}

// With all set, hidden children count too.
bool Considered(const ObjWindow* child, bool all) { return all || child->visibility.Shown(); }

// The first visible child, plain or floating, counted from the front or from the back.
ObjWindow* VisibleChild(const ObjWindow* parent, bool isFloating, bool fromBack) {
  for (ObjWindow* c = fromBack ? parent->links.LastChild() : parent->links.FirstChild(); c;
       c = fromBack ? c->links.PreviousSibling() : c->links.NextSibling())
    if (c->visibility.Shown() && c->modes.Floating() == isFloating) return c;
  return nullptr;
}

}  // namespace

// --- the links ---

void WindowLinks::Join(ObjWindow* parent, ObjWindow* top) {
  // Records the parent and top window but does not enter the parent's child list; LinkFirst,
  // LinkBehind or AppendChild does that.
  parent_ = parent;
  topWindow_ = top;
}

// Takes the window out of its sibling list but keeps parent_ and topWindow_, so LinkFirst and
// LinkBehind can relink it at once. On a window that is in no list it changes nothing.
void WindowLinks::Unlink(ObjWindow* self) {
  if (parent_) {
    WindowLinks& list = parent_->links;
    if (list.firstChild_ == self) list.firstChild_ = nextSibling_;
    if (list.lastChild_ == self) list.lastChild_ = previousSibling_;
  }
  if (previousSibling_) previousSibling_->links.nextSibling_ = nextSibling_;
  if (nextSibling_) nextSibling_->links.previousSibling_ = previousSibling_;
  // Clearing both links is what makes a second Unlink harmless.
  nextSibling_ = previousSibling_ = nullptr;
}

// Needs parent_ to be set. Unlinking comes before firstChild_ is read: a window already in front
// would otherwise become its own next sibling. From A B C, LinkFirst(C) gives C A B, with B as the
// new last child.
void WindowLinks::LinkFirst(ObjWindow* self) {
  Unlink(self);
  WindowLinks& list = parent_->links;
  nextSibling_ = list.firstChild_;
  if (nextSibling_) nextSibling_->links.previousSibling_ = self;
  list.firstChild_ = self;
  if (!list.lastChild_) list.lastChild_ = self;
}

// Other must be a different window in the same parent's list. Its next link is read after the
// unlinking, since self may have stood right behind it. From A B C, LinkBehind(A, B) first leaves
// B C, then gives B A C.
void WindowLinks::LinkBehind(ObjWindow* self, ObjWindow* other) {
  Unlink(self);
  WindowLinks& front = other->links;
  previousSibling_ = other;
  nextSibling_ = front.nextSibling_;
  // Without a window behind other, self becomes the parent's last child.
  if (front.nextSibling_)
    front.nextSibling_->links.previousSibling_ = self;
  else
    parent_->links.lastChild_ = self;
  front.nextSibling_ = self;
}

// Clears neither the sibling links nor the parent's list. Unlink has to come first, because it
// needs parent_ to correct the ends of that list.
void WindowLinks::Leave() { topWindow_ = parent_ = firstChild_ = lastChild_ = nullptr; }

// Children keep their parent_, so one that is not appended again still names its parent but fails
// IsLinkedChild. The next child is read before the links that lead to it are cleared.
void WindowLinks::EmptyChildList() {
  for (ObjWindow* child = firstChild_; child;) {
    WindowLinks& links = child->links;
    child = links.nextSibling_;
    links.nextSibling_ = links.previousSibling_ = nullptr;
  }
  firstChild_ = lastChild_ = nullptr;
}

// Expects a child with empty sibling links, as EmptyChildList leaves them: it neither unlinks the
// child nor touches its next link. Appending from front to back rebuilds the list in that order.
void WindowLinks::AppendChild(ObjWindow* child) {
  child->links.previousSibling_ = lastChild_;
  (lastChild_ ? lastChild_->links.nextSibling_ : firstChild_) = child;
  lastChild_ = child;
}

// Just records the window; ObjWindow::SetModal also enables and disables the native ones.
void WindowLinks::SetModalWindow(ObjWindow* window) { modalWindow_ = window; }

// --- searches ---

bool IsLinkedChild(const ObjWindow* child, const ObjWindow* parent) {
  // A matching parent is not enough, as a window can have a parent without being in its list. One
  // neighbour, or the head of the list, settles it without a walk.
  if (child->links.Parent() != parent) return false;
  return child->links.PreviousSibling() ? child->links.PreviousSibling()->links.NextSibling() == child : parent->links.FirstChild() == child;
}

bool ObjWindow::IsUserVisible() const {
  // The desktop's own flag counts only when the desktop itself is asked about; the walk up from
  // other windows stops before it.
  if (this == SystemWindow) return visibility.Shown();
  for (const ObjWindow* w = this; w && w != SystemWindow; w = w->links.Parent())
    if (!w->visibility.Shown()) return false;
  return true;
}

// The list runs from front to back, and floating children are looked up apart from plain ones.
// With floating F before plain A and B, FrontWindow is A, FrontWindoid is F and LastWindow is B.
ObjWindow* ObjWindow::FrontWindow() const { return VisibleChild(this, false, false); }
ObjWindow* ObjWindow::FrontWindoid() const { return VisibleChild(this, true, false); }
ObjWindow* ObjWindow::LastWindow() const { return VisibleChild(this, false, true); }
ObjWindow* ObjWindow::LastWindoid() const { return VisibleChild(this, true, true); }

// Floating and plain siblings count alike here, so callers that need a plain one must test for it.
ObjWindow* ObjWindow::NextVisibleSibling() const {
  for (ObjWindow* s = links.NextSibling(); s; s = s->links.NextSibling())
    if (s->visibility.Shown()) return s;
  return nullptr;
}

// True when other is this window or lies below it; a null other gives false.
bool ObjWindow::IsInTree(const ObjWindow* other) const {
  for (const ObjWindow* w = other; w; w = w->links.Parent())
    if (w == this) return true;
  return false;
}

// One descendant being destroyed is enough to make the whole window count as closing.
bool ObjWindow::InClose() const {
  if (BeingDestroyed()) return true;
  for (ObjWindow* c = links.FirstChild(); c; c = c->links.NextSibling())
    if (c->InClose()) return true;
  return false;
}

bool ObjWindow::HandlesKeys() { return IsTrue(GetSymbolValueIn(boundInstance, windowSymbols.handlesKeys)); }

bool ObjWindow::HandlesMouse() {
  Value symbol = modes.EditMode() ? windowSymbols.editorHandlesMouse : windowSymbols.handlesMouse;
  return IsTrue(GetSymbolValueIn(boundInstance, symbol));
}

ObjWindow* ObjWindow::FindHandlesKeys() {
  // A hidden window rules out its whole subtree. Otherwise the window itself comes before its
  // children, and these are tried from the back.
  if (!visibility.Shown()) return nullptr;
  if (HandlesKeys()) return this;
  for (ObjWindow* c = links.LastChild(); c; c = c->links.PreviousSibling())
    if (ObjWindow* found = c->FindHandlesKeys()) return found;
  return nullptr;
}

// NIL names this window, a pair is a path, and anything else is compared by identity with the
// names of direct children, front one first. For (a b), child a is found here, then asked for (b),
// which yields its child b.
ObjWindow* ObjWindow::FindNamedChild(Value childName) {
  if (childName == NIL) return this;
  if (IsPair(childName)) {
    ObjWindow* child = FindNamedChild(Car(childName));
    return child && Cdr(childName) != NIL ? child->FindNamedChild(Cdr(childName)) : child;
  }
  for (ObjWindow* c = links.FirstChild(); c; c = c->links.NextSibling())
    if (c->name == childName) return c;
  return nullptr;
}

// A press on the caption or frame of a top-level window finds no view: it never reaches the desktop.
ObjWindow* ObjWindow::FindViewAt(int32_t h, int32_t v) {
  // The point is in this window's own coordinates, and a window that denies it also rules out its
  // children.
  if (!IsTrue(Send(boundInstance, windowSymbols.pointInClickZone, MakeFixnum(h), MakeFixnum(v), END))) return nullptr;
  for (ObjWindow* child = links.FirstChild(); child;) {
    // The recursion sends to language code, which may destroy windows, so both the child and its
    // successor are held through references. If the successor is gone, the walk ends.
    WindowRef current(child), next(child->links.NextSibling());
    if (child->visibility.Shown()) {
      Point p = MapPointTo(child, SetPt(h, v));
      if (ObjWindow* found = child->FindViewAt(p.h, p.v)) return found;
      // The child is asked for its rectangle only if it survived the search. A hit inside it ends
      // the search, so windows farther back do not get the press.
      if (this == SystemWindow && current.Get() &&
          PointInRect(h, v, child->MapRectTo(this, child->GetStructureRect())))
        return nullptr;
    }
    child = next.Get();
  }
  // Children have had their chance by now, so a view takes the press only where none of them did.
  if (HandlesMouse()) return this;
  if (modes.EditMode() && IsTrue(GetSymbolValueIn(boundInstance, windowSymbols.editorSelectable))) return this;
  return nullptr;
}

// --- showing and hiding ---

void ViewVisibility::Reset() { visible_ = wasVisible_ = 0; }

// Sets the flag alone; Show and Hide change the native window first.
void ViewVisibility::SetShown(bool shown) { visible_ = shown; }

void ViewVisibility::SetWasShown(bool shown) { wasVisible_ = shown; }

void ViewVisibility::Activate() { active_ = 1; }

void ViewVisibility::Deactivate() { active_ = 0; }

// Each native call's parked throw is delivered once the window's own state follows the native one.
void ObjWindow::Show() {
  const WindowSymbols& s = windowSymbols;
  // Showing a visible window again raises a top-level one but sends no show event.
  if (visibility.Shown()) {
    if (IsDesktopChild()) BringToFront();
    return;
  }
  WindowRef self(this);
  if (this == SystemWindow) {
    visibility.SetShown(true);
    InvalidateRect(MdiClient, nullptr, TRUE);
  } else {
    if (IsDesktopChild() && offscreen.Owner()) RefreshOffscreens(this);
    if (!self.Get()) return;
    // The first plain window to appear takes over from the desktop. This must be asked before the
    // flag is set, or FrontWindow would find this window itself.
    if (IsPlainDesktopChild(this) && !SystemWindow->FrontWindow()) SendTo(SystemWindow, s.deexpose);
    if (!self.Get()) return;
    ShowNativeWindow(true);
    visibility.SetShown(true);
    DeliverParkedThrow();
    if (IsDesktopChild())
      BringToFront();
    else
      InvalRect(rect);
    if (!self.Get()) return;
    // A view shown inside a window that is neither in front nor floating stays inactive.
    if (IsUserVisible() && SystemWindow && (links.TopWindow() == SystemWindow->FrontWindow() || links.TopWindow()->modes.Floating()))
      ActivateTree(this);
    if (!self.Get()) return;
  }
  DidShow();
  if (self.Get()) SendTo(this, s.showEvent);
}

void ObjWindow::Hide() {
  const WindowSymbols& s = windowSymbols;
  if (!visibility.Shown()) return;
  if (this == SystemWindow) {
    InvalidateRect(MdiClient, nullptr, TRUE);
    visibility.SetShown(false);
    return;
  }
  WindowRef self(this);
  if (!IsDesktopChild()) InvalView();
  // Focus on this very window is simply dropped; the later test handles focus on a view inside it,
  // which passes to the window chosen by FocusAfterHiding.
  if (FocusView == this) SetFocusView(nullptr);
  if (!self.Get()) return;
  DidHide();
  if (!self.Get()) return;
  if (FocusView && IsInTree(FocusView)) SetFocusView(FocusAfterHiding(this));
  if (!self.Get()) return;
  // SetModal disabled the other MDI children; they are enabled again before one of them is
  // activated below.
  if (SystemWindow && SystemWindow->links.ModalWindow() == this) EnableMdiChildren(nullptr);
  // The successor is the next visible plain sibling, and it must be chosen while this window still
  // counts as shown, or the FrontWindow comparison would fail. It is held by reference because
  // deactivation may run code that destroys it.
  ObjWindow* successor = nullptr;
  if (links.Parent() && links.Parent()->FrontWindow() == this)
    for (ObjWindow* w = links.NextSibling(); w && !successor; w = w->links.NextSibling())
      if (w->visibility.Shown() && !w->modes.Floating()) successor = w;
  WindowRef successorRef(successor);
  DeactivateTree(this);
  if (!self.Get()) return;
  ShowNativeWindow(false);
  visibility.SetShown(false);
  DeliverParkedThrow();
  if ((successor = successorRef.Get())) {
    ActivateTree(successor);
    // Views are activated in the tree alone; a desktop child must also become the MDI client's
    // active child.
    if ((successor = successorRef.Get()) && successor->IsDesktopChild()) {
      HWND next = successor->nativeWindow.Hwnd();
      CallWin32([&] { return SendMessageA(MdiClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(next), 0); });
    }
  }
  if (!self.Get()) return;
  // Counterpart of the deexpose in Show: the flag is already cleared, so no front window means the
  // last plain one has gone.
  if (IsPlainDesktopChild(this) && !SystemWindow->FrontWindow()) SendTo(SystemWindow, s.expose);
  if (self.Get()) SendTo(this, s.hideEvent);
}

void ObjWindow::DidShow() {
  if (!IsTopLevel() && SystemWindow && links.TopWindow() == SystemWindow->FrontWindow()) ActivateWindow();
  // Hidden children are told as well; the walk does not test their flags.
  ForEachChildWhileSending(this, [](ObjWindow* child) { child->DidShow(); });
}

void ObjWindow::DidHide() {
  ForEachChildWhileSending(this, [](ObjWindow* child) { child->DidHide(); });
}

// --- activation and the modal window ---

void ObjWindow::ActivateWindow() {
  if (!IsPlainDesktopChild(this)) return;
  WindowRef self(this);
  // A view of this window that took the focus before the activation arrived (the click that
  // brought the window forward gave it) keeps it.
  if (!FocusView || FocusView == this || FocusView->links.TopWindow() != this) {
    ObjWindow* keyView = KeyViewOf(this);
    if (!self.Get()) return;
    SetFocusView(keyView);
  }
  // While a modal window is set, neither expose here nor deexpose in DeactivateWindow is sent.
  if (self.Get() && !SystemWindow->links.ModalWindow()) SendTo(this, windowSymbols.expose);
}

void ObjWindow::DeactivateWindow() {
  if (!IsDesktopChild()) return;
  WindowRef self(this);
  // Focus held in another top-level window is left alone. A floating window neither gives up the
  // focus here nor gets deexpose.
  if (!modes.Floating() && FocusView && FocusView->links.TopWindow() == this) SetFocusView(nullptr);
  if (self.Get() && !modes.Floating() && SystemWindow && !SystemWindow->links.ModalWindow())
    SendTo(this, windowSymbols.deexpose);
}

void ObjWindow::SetModal(ObjWindow* window) {
  // The window is recorded in the links of the object this is called on, while the other methods
  // read the modal window from SystemWindow. Ending the modal state enables every MDI child before
  // the focus goes to the front window.
  links.SetModalWindow(window);
  EnableMdiChildren(window ? window->nativeWindow.Hwnd() : nullptr);
  if (!window && SystemWindow) SetFocusView(SystemWindow->FrontWindow());
}

// --- order ---

void ObjWindow::UnlinkChild() { links.Unlink(this); }

void ObjWindow::LinkInFront() { links.LinkFirst(this); }

// The desktop's children keep their list place: their order follows the native one.
void ObjWindow::BringToFront() {
  if (!links.Parent()) return;
  ObjWindow* lastWindoid = links.Parent()->LastWindoid();
  // With a floating sibling visible, a plain window other than the modal one takes this shorter
  // path. For F1 F2 A B, the visible sibling after F2 is A, so raising A does nothing, while
  // raising B moves its native window.
  if (!modes.Floating() && SystemWindow && SystemWindow->links.ModalWindow() != this && lastWindoid) {
    ObjWindow* behind = lastWindoid->NextVisibleSibling();
    if (behind == this) return;
    MoveInZOrder(nativeWindow.Hwnd(), HWND_TOP);
    DeliverParkedThrow();
    return;
  }
  WindowRef self(this);
  // The old front window is deactivated before the move, while FrontWindow still finds it.
  if (IsPlainDesktopChild(this) && links.Parent()->FrontWindow() != this) {
    if (ObjWindow* front = links.Parent()->FrontWindow())
      DeactivateTree(front);
    else
      SendTo(SystemWindow, windowSymbols.deexpose);
    if (!self.Get()) return;
  }
  MoveInZOrder(nativeWindow.Hwnd(), HWND_TOP);
  // A view already first in its list needs no relinking or redrawing. Relinking comes before the
  // parked throw is delivered, so the list matches the native order even if that throw leaves this
  // method.
  bool moved = !IsDesktopChild() && !modes.Floating() && links.Parent()->links.FirstChild() != this;
  if (moved) LinkInFront();
  DeliverParkedThrow();
  if (moved) InvalView();
}

void ObjWindow::SendBehind(ObjWindow* other) {
  // When the active MDI child is sent back, activation has to be handed on to the front window,
  // which is looked up after the move.
  if (IsPlainDesktopChild(this) &&
      reinterpret_cast<HWND>(SendMessageA(MdiClient, WM_MDIGETACTIVE, 0, 0)) == nativeWindow.Hwnd()) {
    MoveInZOrder(nativeWindow.Hwnd(), other->nativeWindow.Hwnd());
    if (ObjWindow* front = SystemWindow->FrontWindow())
      CallWithRegistersOnStack([&] {
        return SendMessageA(MdiClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(front->nativeWindow.Hwnd()), 0);
      });
    DeliverParkedThrow();
    return;
  }
  MoveInZOrder(nativeWindow.Hwnd(), other->nativeWindow.Hwnd());
  // Desktop children are not relinked here; views are, before a parked throw can leave.
  if (IsDesktopChild()) return DeliverParkedThrow();
  links.LinkBehind(this, other);
  DeliverParkedThrow();
  InvalView();
}

void ObjWindow::BringForward() {
  if (!links.PreviousSibling()) return;
  // One step forward means going behind the sibling two places ahead. In A B C, C goes behind A,
  // giving A C B; B has just A ahead of it and goes to the front.
  if (links.PreviousSibling()->links.PreviousSibling())
    SendBehind(links.PreviousSibling()->links.PreviousSibling());
  else
    BringToFront();
}

void ObjWindow::SendToBack() {
  // Floating and hidden children are not taken as the last window.
  ObjWindow* last = links.Parent() ? links.Parent()->LastWindow() : nullptr;
  if (last && last != this) SendBehind(last);
}

void ObjWindow::SendBackward() {
  // Hidden siblings in between are passed over too: with H hidden in A H B, A ends up behind B.
  if (ObjWindow* next = NextVisibleSibling()) SendBehind(next);
}

// --- walks for the language ---

Value ObjWindow::ChildObjects(bool all, bool windoids) const {
  Value list = NIL;
  // Walking from the back and consing at the head gives a list from front to back: children A B C
  // yield (A B C). Floating and plain children are never mixed in one answer.
  for (ObjWindow* c = links.LastChild(); c; c = c->links.PreviousSibling())
    if (Considered(c, all) && c->modes.Floating() == windoids) list = Cons(c->boundInstance, list);
  return list;
}

// The next child is taken, its object kept alive, before each send; a handler that destroys it or
// takes it out of the list ends the walk.
Value ObjWindow::FindInChildren(Value message, bool all, bool deep, bool backwards) {
  Value found = NIL;
  ForEachChildWhileSending(
      this,
      [&](ObjWindow* child) {
        // The walk is not broken off after a match; the remaining children are passed over without
        // a send.
        if (found != NIL || !Considered(child, all)) return;
        WindowRef current(child);
        // The object is fetched before the send, since the child may no longer exist when the
        // answer comes.
        Value object = child->boundInstance;
        if (IsTrue(Send(object, message, END))) {
          found = object;
        } else if (deep && current.Get()) {
          found = child->FindInChildren(message, all, deep, backwards);
        }
      },
      backwards);
  return found;
}

void ObjWindow::ForEachChild(Value message, bool all, bool deep, bool backwards) {
  ForEachChildWhileSending(
      this,
      [&](ObjWindow* child) {
        // Skipping a hidden child skips its descendants as well.
        if (!Considered(child, all)) return;
        WindowRef current(child);
        Send(child->boundInstance, message, END);
        // The handler may have destroyed the child or taken it out of the tree, where Leave clears
        // its parent; its children are then not visited.
        if (deep && current.Get() && child->links.Parent()) child->ForEachChild(message, all, deep, backwards);
      },
      backwards);
}
