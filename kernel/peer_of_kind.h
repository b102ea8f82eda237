// The native peer of a language object, checked to be of the kind a native method works on.
#pragma once

#include <cstdint>
#include <functional>

#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/frame.h"
#include "kernel/object.h"
#include "kernel/persist.h"
#include "kernel/value.h"

// The value's peer as a T: kernel error 69 with the value when it has no peer (any more), and
// `wrongKindError` (2, or 69 where a method treats another kind as no peer) with it when `isKind`
// (a kind test of CppObject such as &CppObject::IsObjMenu, or a static T::IsKind) refuses the peer.
template <class T, class IsKind>
T* PeerOfKind(Value v, IsKind isKind, int32_t wrongKindError = kErrBadArgument) {
  CppObject* peer = PeerOfValue(v);
  if (!std::invoke(isKind, *peer)) {
    if (wrongKindError == kErrNoNativePeer) RaiseError(kErrNoNativePeer, v);
    RaiseError(kErrBadArgument, v);
  }
  return static_cast<T*>(peer);
}

// A peer class with its own static IsKind.
template <class T>
T* PeerOfKind(Value v) {
  return PeerOfKind<T>(v, &T::IsKind);
}

// The current object's peer as a T, checked as PeerOfKind checks.
template <class T, class IsKind>
T* SelfOfKind(IsKind isKind, int32_t wrongKindError = kErrBadArgument) {
  return PeerOfKind<T>(CurrentSelf, isKind, wrongKindError);
}

template <class T>
T* SelfOfKind() {
  return PeerOfKind<T>(CurrentSelf);
}
