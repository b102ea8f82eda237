// Interface objects: layered configurations, native peers linked to language objects, ObjInterface.
#include "kernel/persist.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "kernel/collector.h"
#include "kernel/error.h"
#include "kernel/error_codes.h"
#include "kernel/eval.h"
#include "kernel/frame.h"
#include "kernel/list.h"
#include "kernel/memory.h"
#include "kernel/module.h"
#include "kernel/number.h"
#include "kernel/object.h"
#include "kernel/peer_of_kind.h"
#include "kernel/pointer_type.h"
#include "kernel/send.h"
#include "kernel/shared_symbols.h"
#include "kernel/slots.h"
#include "kernel/symbol.h"

// Works out which configurations apply to an interface object and ties language objects to native
// peers. A configuration is a list of header, properties and children, with pages as its tail.
// SetupConstructor collects the matching ones, strongest first, and returns them without storing
// them; the property searches read the object's constructor-list value and fall back to the slot's
// initial value. link-object creates a peer and destroy-c releases it. The module interns its
// symbols, then defines classes, then methods, and destroys the remaining peers when it exits.
Value ConfigurationSymbol = NIL;

namespace {

// Filled by InternSymbols at the start of Init, before the classes and methods that use them
// exist.
Value parentSymbol, pageParentSymbol, constructorListSymbol, configCreatorSymbol,
    configParentCreatorSymbol, inheritConfigurationSymbol, ownersInitedSymbol, standardNameSymbol,
    findPageConstructorSymbol, initOwnersSymbol, resolveStringSymbol, findSelfConfigSymbol, reverseSymbol,
    objPersistenceSymbol, objPageSymbol, objInterfaceSymbol, nameKeyword, initargsKeyword, writeKeyword;

// The classes the init hook makes, kept alive whatever happens to their names.
Value persistClasses[5] = {NIL, NIL, NIL, NIL, NIL};

// --- configurations ---

bool IsConfigurationTag(Value v) { return GetTag(v) == TAG_SYMBOL || IsInteger(v); }

// A header is the :initargs keyword, a bare tag or a list of type, name and owner. The header
// (button ok w) has type button and name ok; the bare header ok has the name ok and no type.
Value HeaderType(Value header) {
  return header == initargsKeyword || IsConfigurationTag(header) ? NIL : FirstOf(header);
}

Value HeaderName(Value header) {
  if (header == initargsKeyword) return NIL;
  return IsConfigurationTag(header) ? header : Nth(header, 1);
}

Value HeaderOwner(Value header) { return header == initargsKeyword ? NIL : Nth(header, 2); }

Value ConfigProperties(Value configuration) { return Nth(configuration, 1); }
Value ConfigChildren(Value configuration) { return Nth(configuration, 2); }

// The pair that holds element n of a configuration; kernel error 2 when the list is shorter.
Value ConfigPair(Value configuration, int32_t n) {
  Value pair = NthCdr(configuration, n);
  if (!IsPair(pair)) RaiseError(kErrBadArgument, configuration);
  return pair;
}

// All three pairs are made at once, so ConfigPair succeeds for 0 to 2 on the result and the pages,
// the tail of the third pair, start empty.
Value NewConfiguration(Value header) { return Cons(header, Cons(NIL, Cons(NIL, NIL))); }

// A list key (child ... key) reaches into nested child configurations, made when missing.
void AddProperty(Value key, Value value, Value configuration) {
  if (!IsPair(key)) {
    Value properties = ConfigPair(configuration, 1);
    // New properties go in front, so when a key is added twice the later value comes first in the
    // list.
    SetCar(properties, Cons(key, Cons(value, Car(properties))));
    return;
  }
  Value rest = Cdr(key);
  // A single remaining element is unwrapped to become the plain key. From (a :x) the child a gets
  // the key :x; from (a b :x) the rest (b :x) stays a list, and the next call descends into b.
  if (IsPair(rest) && Cdr(rest) == NIL) rest = Car(rest);
  // Children are matched by identity of the header, so a child whose header is a list is not found
  // by its name, and a new child with the bare tag is made.
  Value child = Assq(Car(key), ConfigChildren(configuration));
  if (child == NIL) {
    child = NewConfiguration(Car(key));
    Value children = ConfigPair(configuration, 2);
    SetCar(children, Cons(child, Car(children)));
  }
  AddProperty(rest, value, child);
}

// --- constructor lists ---

// The constructor list one setup-constructor computes and the configuration added to it last. A
// list computed meanwhile (by an init-owners method) is another; both live on the native stack,
// which the collector scans.
struct ConstructorList {
  Value list = NIL;
  // Lets AddConfiguration drop a repeat when neighbouring classes in the walk give the same
  // configuration. Only the last one is compared, and direct calls to Add do not change it.
  Value lastConfiguration = NIL;

  // The result is stored back because an empty list has no last pair for NConc to extend.
  void Add(Value configuration) { list = NConc(list, Cons(configuration, NIL)); }
};

// Marks the upper end of the class walks: the configuration of this class and of those above it is
// not read. The test goes by class name.
bool IsPersistenceClass(Value cls) { return GetClassName(cls) == objPersistenceSymbol; }

void AddConfiguration(ConstructorList& constructors, Value x, Value object) {
  Value c = GetSymbolValueIn(x, ConfigurationSymbol);
  if (!IsTrue(c) || c == constructors.lastConfiguration) return;
  // init-owners goes to the holder of the configuration, with the object being set up as its
  // second argument, and runs before the configuration joins the list. What is added is the value
  // read before the message.
  if (!IsTrue(GetSymbolValueIn(x, ownersInitedSymbol))) Send(x, initOwnersSymbol, c, object, END);
  constructors.Add(c);
  constructors.lastConfiguration = c;
}

// The class nearest the root comes first.
void AddConfigurationsFromRoot(ConstructorList& constructors, Value x, Value object) {
  if (IsPersistenceClass(x)) return;
  Value superclass = GetSuperclass(x);
  if (superclass != NIL) AddConfigurationsFromRoot(constructors, superclass, object);
  AddConfiguration(constructors, x, object);
}

// Order is precedence, because SearchConstructor stops at the first match: initargs, then what the
// parent's configurations say about this object, then its own configuration, then those of its
// classes. Self must be the current object, since values such as parent are looked up without
// naming one.
Value SetupConstructor(Value self, Value initargs) {
  ConstructorList constructors;
  if (initargs != NIL) {
    Value c = NewConfiguration(initargsKeyword);
    // Steps through keyword and value pairs. AddProperty pushes in front, so (:a 1 :b 2) is stored
    // as (:b 2 :a 1), and the last of two equal keys is found first.
    for (Value l = initargs; IsPair(l); l = RestOf(Cdr(l))) AddProperty(Car(l), FirstOf(Cdr(l)), c);
    constructors.Add(c);
  }
  Value parent = GetSymbolValue(parentSymbol);
  // Pages take nothing from a parent, nor does an object whose parent value is not an object.
  if (!ObjectIsA(self, objPageSymbol) && IsObjectValue(parent)) {
    Value pageParent = GetSymbolValue(pageParentSymbol);
    // An interface object placed on a page uses the constructor list the parent finds for that
    // page, minus its first element; others use the parent's own constructor list.
    Value list = ObjectIsA(self, objInterfaceSymbol) && IsTrue(pageParent)
                     ? RestOf(Send(parent, findPageConstructorSymbol, pageParent, END))
                     : GetSymbolValueIn(parent, constructorListSymbol);
    for (; IsPair(list); list = Cdr(list)) {
      // Each parent configuration contributes at most one child, and the parent's order is kept,
      // so its precedence carries over. Going through a message lets a class replace the search;
      // FindSelfConfig is the default method.
      Value found = Send(self, findSelfConfigSymbol, ConfigChildren(Car(list)), END);
      if (IsTrue(found)) constructors.Add(found);
    }
  }
  Value start = self;
  if (IsInstanceValue(self)) {
    start = ClassOf(self);
    // An instance that merely sees its class's configuration has none of its own. NIL is then
    // stored, and the configuration comes in through the class walk below. A different one is
    // added here, ahead of the classes.
    if (GetSymbolValue(ConfigurationSymbol) == GetSymbolValueIn(start, ConfigurationSymbol))
      SetSymbolValue(ConfigurationSymbol, NIL);
    else
      AddConfiguration(constructors, self, self);
  }
  // For a class c under b under a under obj-persistence, the value reverse adds a, b, c; any other
  // true value adds c, b, a; a false one adds only c.
  Value inherit = GetSymbolValue(inheritConfigurationSymbol);
  if (inherit == reverseSymbol) {
    AddConfigurationsFromRoot(constructors, start, self);
  } else if (IsTrue(inherit)) {
    for (Value x = start; x != NIL && !IsPersistenceClass(x); x = GetSuperclass(x))
      AddConfiguration(constructors, x, self);
  } else {
    AddConfiguration(constructors, start, self);
  }
  return constructors.list;
}

Value FindSelfConfig(Value configurations) {
  Value creator = GetSymbolValue(configCreatorSymbol);
  // The very list the creator was recorded with needs no search. The NIL test matters: without it,
  // an object with no recorded list would match a parent configuration that has no children.
  if (configurations != NIL && configurations == GetSymbolValue(configParentCreatorSymbol)) return creator;
  if (MemberEq(creator, configurations) != NIL) return creator;
  Value name = GetSymbolValue(NameSymbol);
  if (name == NIL) return NIL;
  // Bare headers are tried over the whole list before names inside list headers. For the name ok,
  // an entry headed ok wins even when one headed (button ok) stands before it.
  for (Value l = configurations; IsPair(l); l = Cdr(l))
    if (FirstOf(Car(l)) == name) return Car(l);
  for (Value l = configurations; IsPair(l); l = Cdr(l))
    if (HeaderName(FirstOf(Car(l))) == name) return Car(l);
  return NIL;
}

// --- native peers ---

CppObject* LivePeer(Value object) {
  Value peer = GetObjectPeer(object);
  // The peer may be NIL, t for an object linked without a native one, or a pointer whose raw
  // address has been nulled; all three give nullptr. PeerOfValue raises in these cases instead.
  return GetTag(peer) == TAG_POINTER ? CppObjectOf(peer) : nullptr;
}

void SetPeerName(Value object, Value name) {
  // Without a live peer the name is kept only in the language object's own value.
  if (CppObject* peer = LivePeer(object)) peer->name = name;
}

ObjInterface* InterfacePeer() {
  // A peer of another kind counts as no peer here, so it raises error 69 rather than error 2.
  return SelfOfKind<ObjInterface>(&CppObject::IsObjInterface, kErrNoNativePeer);
}

// Every raw pointer is cleared before any peer is destroyed, so no language value reaches a
// destroyed peer, and messages are not sent while the peers go.
void DestroyLivePeers() {
  std::vector<CppObject*> peers;
  for (int32_t i = 1; i <= CellCount; i++) {
    const Node* n = reinterpret_cast<const Node*>(NodeSpaceBase + CellOffset(i));
    // The first word of a node carries both the node tag and, for pointer nodes, the pointer type,
    // so both parts must match before the cell is read as a native object.
    if ((n->first & kTagMask) != NODE_POINTER || (n->first & kPayloadMask) != kCppObjectType) continue;
    Value pointer = TAG_POINTER | CellOffset(i);
    if (CppObject* peer = CppObjectOf(pointer)) {
      peers.push_back(peer);
      PointerType::SetRawPointer(pointer, nullptr);
    }
  }
  // Several pointer values may refer to one native object. Sorting brings equal addresses together
  // so that unique can drop the repeats, and each object is destroyed once.
  std::sort(peers.begin(), peers.end());
  peers.erase(std::unique(peers.begin(), peers.end()), peers.end());
  std::exception_ptr pending;
  {
    LanguageCallbacksBlocked blocked;
    for (CppObject* peer : peers) {
      try {
        peer->Destroy();
      } catch (...) {
        // One failing peer does not stop the others: the first exception is kept and rethrown
        // after the loop, once language callbacks are allowed again; later ones are dropped.
        if (!pending) pending = std::current_exception();
      }
    }
  }
  if (pending) std::rethrow_exception(pending);
}

// Fills the slots of the current object whose initialize field is exactly the wanted value, from
// the highest table index down. Values come from the constructor list first, then from the slot's
// initial value.
void InitializeSlots(Value wanted, bool throughWriter) {
  Value self = CurrentSelf;
  Value cls = ClassOf(self);
  CheckClassRecord(cls);
  for (int32_t i = MethodTableSize(cls) - 1; i >= 0; i--) {
    Value entry = MethodTableEntry(cls, i);
    if (!IsSlotEntry(entry) || SlotField(entry, kSlotInitialize) != wanted) continue;
    Value name = SlotField(entry, kSlotName);
    Value v = SearchObjectProperty(self, name);
    // Writable slots go through WriteSelfSlot. Otherwise a link slot still needs WriteSlot, while
    // a plain one is simply stored under its name.
    if (throughWriter)
      WriteSelfSlot(entry, v);
    else if (SlotHasFlag(entry, kSlotLink))
      WriteSlot(self, entry, v);
    else
      SetSymbolValue(name, v);
  }
}

}  // namespace

Value ObjInterface::GetTitle() {
  Value ref = GetTitleRef();
  // The title reference is turned into text by the language function resolve-string, so this call
  // can run language code.
  return ref == NIL ? NIL : CallFunction(resolveStringSymbol, ref, END);
}

void RaiseNoRoomForPeer() { RaiseError(kErrMemory, NIL); }

// Never answers null: GetCppPeer raises when the object has no native peer, and the test here
// catches a pointer value whose native object is already gone.
CppObject* PeerOfValue(Value v) {
  CppObject* peer = CppObjectOf(GetCppPeer(v));
  if (!peer) RaiseError(kErrNoNativePeer, v);
  return peer;
}

// Answers the rest of the property list from the keyword on, not the value, so callers can tell a
// property set to NIL from one that is absent. The first configuration holding the keyword wins.
Value SearchConstructor(Value object, Value keyword) {
  for (Value l = GetSymbolValueIn(object, constructorListSymbol); IsPair(l); l = Cdr(l)) {
    Value tail = FindPlistKey(keyword, ConfigProperties(Car(l)));
    if (tail != NIL) return tail;
  }
  return NIL;
}

Value SearchObjectProperty(Value object, Value symbol) {
  if (GetTag(symbol) != TAG_SYMBOL) RaiseError(kErrBadArgument, symbol);
  Value tail = SearchConstructor(object, SymbolToKeyword(symbol));
  // The tail is tested, not the value, so an explicit NIL in a configuration overrides the slot's
  // initial value. The fallback takes no object, so the object given should be the current one.
  return tail != NIL ? FirstOf(Cdr(tail)) : GetSlotInitialValue(symbol);
}

// --- primitives ---

static Value PrimIsTag(Value v) { return Bool(IsConfigurationTag(v)); }
static Value PrimHeaderType(Value header) { return HeaderType(header); }
static Value PrimHeaderName(Value header) { return HeaderName(header); }
static Value PrimHeaderOwner(Value header) { return HeaderOwner(header); }
static Value PrimConfigHeader(Value c) { return FirstOf(c); }
static Value PrimConfigProperties(Value c) { return ConfigProperties(c); }
static Value PrimConfigChildren(Value c) { return ConfigChildren(c); }
// Pages are not a fourth element but everything after the third, which is why set-config-pages
// replaces the Cdr of the third pair where the other setters use SetCar.
static Value PrimConfigPages(Value c) { return RestOf(RestOf(RestOf(c))); }
static Value PrimConfigType(Value c) { return HeaderType(FirstOf(c)); }
static Value PrimConfigName(Value c) { return HeaderName(FirstOf(c)); }
static Value PrimConfigOwner(Value c) { return HeaderOwner(FirstOf(c)); }

static Value PrimSetConfigHeader(Value c, Value v) {
  SetCar(ConfigPair(c, 0), v);
  return NO_VALUE;
}

static Value PrimSetConfigProperties(Value c, Value v) {
  SetCar(ConfigPair(c, 1), v);
  return NO_VALUE;
}

static Value PrimSetConfigChildren(Value c, Value v) {
  SetCar(ConfigPair(c, 2), v);
  return NO_VALUE;
}

static Value PrimSetConfigPages(Value c, Value v) {
  SetCdr(ConfigPair(c, 2), v);
  return NO_VALUE;
}

// Class methods: the receiver is the current object.

static Value MethodLinkObject() {
  Value self = CurrentSelf;
  // Linking an opened object again does nothing, so a second call cannot replace its peer.
  if (IsObjectOpened(self)) return NO_VALUE;
  ClassCreator creator = GetClassCreator(ClassOf(self));
  if (!creator) {
    // A class without a creator has no native side; t records that the object is linked all the
    // same, and LivePeer gives nullptr for it.
    SetObjectPeer(self, T);
    return NO_VALUE;
  }
  Value peer = creator();
  CppObject* native = GetTag(peer) == TAG_POINTER ? CppObjectOf(peer) : nullptr;
  // Checked before anything is stored, so a creator that fails leaves the object unlinked.
  if (!native) RaiseError(kErrNoNativePeer, self);
  SetObjectPeer(self, peer);
  // The link back from the native object to its language object; the line before sets the forward
  // one.
  native->boundInstance = self;
  return NO_VALUE;
}

static Value MethodDestroyC() {
  Value self = CurrentSelf;
  Value peer = GetObjectPeer(self);
  if (CppObject* native = LivePeer(self)) native->DestroyC();
  // DestroyC may change the peer field itself. It is cleared only while it still holds the value
  // read at the start, so a peer set in the meantime is kept. An object whose peer is t is cleared
  // here as well.
  if (GetObjectPeer(self) == peer) SetObjectPeer(self, NIL);
  return NO_VALUE;
}

static Value MethodGetName() { return GetSymbolValue(NameSymbol); }

static Value MethodSetName(Value name) {
  SetSymbolValue(NameSymbol, name);
  SetPeerName(CurrentSelf, name);
  return NO_VALUE;
}

// Keeps a name that is already set. Otherwise it tries :name in the properties, then the name in
// the configuration header, then standard-name. A :name given as NIL skips the configuration and
// goes straight to standard-name.
static Value MethodSetupName(Value properties) {
  Value self = CurrentSelf;
  if (GetSymbolValue(NameSymbol) != NIL) return NO_VALUE;
  Value name;
  Value tail = FindPlistKey(nameKeyword, properties);
  if (tail != NIL) {
    name = FirstOf(Cdr(tail));
  } else {
    Value c = GetSymbolValue(ConfigurationSymbol);
    name = IsPair(c) ? HeaderName(Car(c)) : NIL;
    // A configuration seen through the class belongs to all its instances, so its name is not
    // taken for one of them.
    if (IsInstanceValue(self) && c == GetSymbolValueIn(ClassOf(self), ConfigurationSymbol)) name = NIL;
  }
  if (name == NIL) name = GetSymbolValue(standardNameSymbol);
  SetSymbolValue(NameSymbol, name);
  SetPeerName(self, name);
  return NO_VALUE;
}

static Value MethodSetupConstructor(Value initargs) { return SetupConstructor(CurrentSelf, initargs); }
static Value MethodGetConstructor() { return GetSymbolValue(constructorListSymbol); }
static Value MethodSearchProperty(Value symbol) { return SearchObjectProperty(CurrentSelf, symbol); }
static Value MethodSearchConstructor(Value keyword) { return SearchConstructor(CurrentSelf, keyword); }
static Value MethodFindSelfConfig(Value configurations) { return FindSelfConfig(configurations); }

static Value MethodInitializeSetableSlots() {
  InitializeSlots(T, false);
  return NO_VALUE;
}

static Value MethodInitializeWritableSlots() {
  InitializeSlots(writeKeyword, true);
  return NO_VALUE;
}

static Value MethodOpen() {
  // Works on any native peer, not only interface ones, because open is defined on
  // obj-kernel-class; hence PeerOfValue and not InterfacePeer.
  PeerOfValue(CurrentSelf)->Open();
  return NO_VALUE;
}

// One body serves show, hide, enable and the other operations without arguments or result. The
// member function is a template argument, and the kind of the peer is checked before it is called.
template <void (ObjInterface::*operation)()>
Value MethodInterface() {
  (InterfacePeer()->*operation)();
  return NO_VALUE;
}

static Value MethodIsEnabled() { return Bool(InterfacePeer()->IsEnabled()); }
static Value MethodGetTitle() { return InterfacePeer()->GetTitle(); }
static Value MethodGetTitleRef() { return InterfacePeer()->GetTitleRef(); }

static Value MethodSetTitle(Value title) {
  InterfacePeer()->SetTitle(title, true);
  return NO_VALUE;
}

// --- module ---

namespace {
// Ties this code to the kernel's life cycle. Init must run InternSymbols, DefineClasses and
// DefineMethods in that order, as each uses what the one before has set up; Exit ends with the
// peers that are still alive, and MarkRoots keeps the five classes from being collected.
class PersistenceModule : public Module {
 public:
  PersistenceModule() : Module("Persist") {}
  void Init() override {
    Module::Init();
    InternSymbols();
    DefineClasses();
    DefineMethods();
    DefinePrimitive1("tag?", PrimIsTag);
    DefinePrimitive1("header-type", PrimHeaderType);
    DefinePrimitive1("header-name", PrimHeaderName);
    DefinePrimitive1("header-owner", PrimHeaderOwner);
    DefinePrimitive1("config-header", PrimConfigHeader);
    DefinePrimitive1("config-properties", PrimConfigProperties);
    DefinePrimitive1("config-children", PrimConfigChildren);
    DefinePrimitive1("config-pages", PrimConfigPages);
    DefinePrimitive1("config-type", PrimConfigType);
    DefinePrimitive1("config-name", PrimConfigName);
    DefinePrimitive1("config-owner", PrimConfigOwner);
    DefinePrimitive2("set-config-header", PrimSetConfigHeader);
    DefinePrimitive2("set-config-properties", PrimSetConfigProperties);
    DefinePrimitive2("set-config-children", PrimSetConfigChildren);
    DefinePrimitive2("set-config-pages", PrimSetConfigPages);
  }
  void Exit() override {
    Module::Exit();
    DestroyLivePeers();
  }
  void MarkRoots() override {
    for (Value cls : persistClasses) MarkValue(cls);
  }

 private:
  static void InternSymbols() {
    ConfigurationSymbol = InternSymbol("configuration");
    parentSymbol = InternSymbol("parent");
    pageParentSymbol = InternSymbol("page-parent");
    constructorListSymbol = InternSymbol("constructor-list");
    configCreatorSymbol = InternSymbol("config-creator");
    configParentCreatorSymbol = InternSymbol("config-parent-creator");
    inheritConfigurationSymbol = InternSymbol("inherit-configuration?");
    ownersInitedSymbol = InternSymbol("owners-inited?");
    standardNameSymbol = InternSymbol("standard-name");
    findPageConstructorSymbol = InternSymbol("find-page-constructor");
    initOwnersSymbol = InternSymbol("init-owners");
    resolveStringSymbol = InternSymbol("resolve-string");
    findSelfConfigSymbol = InternSymbol("find-self-config");
    reverseSymbol = InternSymbol("reverse");
    objPersistenceSymbol = InternSymbol("obj-persistence");
    objPageSymbol = InternSymbol("obj-page");
    objInterfaceSymbol = InternSymbol("obj-interface");
    InternSymbol("dispatch-property");
    nameKeyword = InternKeyword(":name");
    initargsKeyword = InternKeyword(":initargs");
    writeKeyword = InternKeyword(":write");
    InternKeyword(":parent");
  }
  static void DefineClasses() {
    // Each class takes the entry before it as superclass, so the order is fixed. The first two
    // have no creator and the last three each make their own kind of peer.
    persistClasses[0] = DefineClass("Node-With-Children", nullptr, ObjRootClass());
    persistClasses[1] = DefineClass("obj-persistence", nullptr, persistClasses[0]);
    persistClasses[2] = DefineClass("obj-kernel-class", CreatePeer<CppObject>, persistClasses[1]);
    persistClasses[3] = DefineClass("obj-interface", CreatePeer<ObjInterface>, persistClasses[2]);
    persistClasses[4] = DefineClass("obj-behavior", CreatePeer<ObjBehavior>, persistClasses[3]);
  }
  void DefineMethods() {
    // Naming, configuration and linking are defined on obj-persistence, so they also work for
    // objects without a native peer; the interface operations below need one and are defined lower
    // in the chain.
    Value persistence = persistClasses[1];
    DefineClassPrimitive0(persistence, "link-object", MethodLinkObject);
    DefineClassPrimitive0(persistence, "destroy-c", MethodDestroyC);
    DefineClassPrimitive0(persistence, "get-name", MethodGetName);
    DefineClassPrimitive1(persistence, "set-name", MethodSetName);
    DefineClassPrimitive1(persistence, "setup-name", MethodSetupName);
    DefineClassPrimitive1(persistence, "setup-constructor", MethodSetupConstructor);
    DefineClassPrimitive0(persistence, "get-constructor", MethodGetConstructor);
    DefineClassPrimitive1(persistence, "search-property", MethodSearchProperty);
    DefineClassPrimitive1(persistence, "search-constructor", MethodSearchConstructor);
    DefineClassPrimitive1(persistence, "find-self-config", MethodFindSelfConfig);
    DefineClassPrimitive0(persistence, "initialize-setable-slots", MethodInitializeSetableSlots);
    DefineClassPrimitive0(persistence, "initialize-writable-slots", MethodInitializeWritableSlots);
    DefineClassPrimitive0(persistClasses[2], "open", MethodOpen);
    Value interfaceClass = persistClasses[3];
    DefineClassPrimitive0(interfaceClass, "show", MethodInterface<&ObjInterface::Show>);
    DefineClassPrimitive0(interfaceClass, "hide", MethodInterface<&ObjInterface::Hide>);
    DefineClassPrimitive0(interfaceClass, "enable", MethodInterface<&ObjInterface::Enable>);
    DefineClassPrimitive0(interfaceClass, "disable", MethodInterface<&ObjInterface::Disable>);
    DefineClassPrimitive0(interfaceClass, "hilite", MethodInterface<&ObjInterface::Hilite>);
    DefineClassPrimitive0(interfaceClass, "dehilite", MethodInterface<&ObjInterface::Dehilite>);
    DefineClassPrimitive0(interfaceClass, "enabled?", MethodIsEnabled);
    DefineClassPrimitive0(interfaceClass, "get-title", MethodGetTitle);
    DefineClassPrimitive0(interfaceClass, "get-title-ref", MethodGetTitleRef);
    DefineClassPrimitive1(interfaceClass, "set-title", MethodSetTitle);
  }
};
PersistenceModule module;
}  // namespace
// The module class is local to this source, so other code reaches the module only through this
// base-class reference.
Module& PersistModule = module;
