// Slots: slot descriptors and their fifteen options, propagation to subclasses, layout, reads and writes.
#pragma once

#include <cstdint>

#include "kernel/value.h"

// Slot descriptor fields: twelve Values, then the flag byte.
constexpr uint32_t kSlotName = 0;
constexpr uint32_t kSlotClassValue = 4;  // END while the slot has none
constexpr uint32_t kSlotDefault = 8;
constexpr uint32_t kSlotInitform = 12;
constexpr uint32_t kSlotInitialize = 16;
constexpr uint32_t kSlotLinker = 20;
constexpr uint32_t kSlotType = 24;
constexpr uint32_t kSlotReader = 28;
constexpr uint32_t kSlotWriter = 32;
constexpr uint32_t kSlotChooser = 36;
constexpr uint32_t kSlotOwner = 40;
constexpr uint32_t kSlotInfo = 44;
constexpr uint32_t kSlotFlags = 48;
constexpr uint32_t kSlotValueFields = 12;
constexpr uint32_t kSlotDescriptorSize = 50;  // the flag byte rounded up to an even size

enum SlotFlag : uint8_t {
  kSlotAllocate = 0x01,
  kSlotLink = 0x02,
  kSlotList = 0x04,
  kSlotEditable = 0x08,
  kSlotInvalidate = 0x10,
  kSlotRequired = 0x20,
};

// Interns the option keywords and the symbols slots use, and tells the collector how to size and
// trace descriptor blocks; the object system's init hook calls it.
void InitSlots();
bool IsSlotOption(Value keyword);
// True for the options whose value defslot and set-slot-field evaluate.
bool IsEvaluatedSlotOption(Value keyword);

Value SlotDescriptorOf(Value entry);
Value SlotField(Value entry, uint32_t field);
bool SlotHasFlag(Value entry, uint8_t flag);

Value NewSlotDescriptor(Value name, Value owner);
Value CopySlotDescriptor(Value entry, Value owner);
void OwnSlotDescriptor(Value cls, Value entry);
// Kernel error 2 with the keyword for anything but an option.
Value GetSlotOption(Value option, Value entry);
void StoreSlotOption(Value option, Value entry, Value value);
// Mode 4 for the class itself, 7 for each subclass.
void SetSlotOption(Value cls, Value name, Value option, Value value, Value old, Value parentEntry, int mode);
void LayOutSlots(Value cls);
// An instance's word, or a class's class value; kernel error 2 with the slot name for a slot that
// lies outside the instance's record (a record made before the class was laid out again).
Value ReadSlot(Value object, Value entry);
void WriteSlot(Value object, Value entry, Value value);
// The worker of defslot: options is the list of alternating option keywords and forms.
Value DefineSlot(Value cls, Value name, Value options);

// Slot entry of a name in the class of CurrentSelf; kernel error 2 with the name when there is none.
Value SelfSlotEntry(Value name);
Value GetSlotInitialValue(Value name);
Value WriteSelfSlot(Value entry, Value value);
Value ReadSlotWorker(Value entry);
Value ReadSlotRefWorker(Value entry);
// The slot-reference operations on the slots of CurrentSelf.
Value ObjectReference(Value v);
Value GetSlotReference(Value name);
Value SetSelfSlot(Value name, Value value);
bool IsLinkedSlot(Value name);
