// Interface objects: layered configurations, native peers linked to language objects, ObjInterface.
#pragma once

#include <new>

#include "kernel/cpp_object.h"
#include "kernel/error.h"
#include "kernel/pointer_type.h"
#include "kernel/value.h"

// The native side of obj-interface: windows, menus and drawing ports specialise it.
class ObjInterface : public CppObject {
 public:
  bool IsObjInterface() const override { return true; }
  virtual void Show() {}
  virtual void Hide() {}
  virtual void Enable() {}
  virtual void Disable() {}
  virtual bool IsEnabled() { return true; }
  virtual void Hilite() {}
  virtual void Dehilite() {}
  // NIL without a title reference, else the application's resolve-string of it.
  virtual Value GetTitle();
  virtual Value GetTitleRef() { return NIL; }
  virtual void SetTitle(Value, bool) {}
};

class ObjBehavior : public ObjInterface {
 public:
  bool IsObjBehavior() const override { return true; }
};

// Kernel error 9: no room for a new native object (raised out of line, so that this header needs no
// error numbers).
[[noreturn]] void RaiseNoRoomForPeer();

// A class creator: a new native object of the kind as a "cpp object" value; kernel error 9 when
// it cannot be allocated.
template <class Peer>
Value CreatePeer() {
  Peer* peer = new (std::nothrow) Peer;
  if (!peer) RaiseNoRoomForPeer();
  return NewCppObjectValue(peer);
}

// The native peer of a language object; kernel error 69 with the value when it has none, or
// when its peer has been destroyed.
CppObject* PeerOfValue(Value v);
// The option value for the object: the first configuration of its constructor list that has the
// symbol's keyword, else the slot's initial value in the class of the current object.
Value SearchObjectProperty(Value object, Value symbol);
// The property-list tail that holds the keyword, or NIL.
Value SearchConstructor(Value object, Value keyword);
