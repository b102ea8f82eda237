// The Value word, the type tags, the constant words and the Node layout shared by every module.
#pragma once

#include <cstdint>

typedef uint32_t Value;

// Bits 24..29 hold the tag, bits 0..23 the payload; bits 30 and 31 are used only in node words.
constexpr Value kTagMask = 0x3F000000;
constexpr Value kPayloadMask = 0x00FFFFFF;
constexpr Value kMarkBit = 0x80000000;       // collector's mark, first node word only
constexpr Value kPermanentBit = 0x40000000;  // node neither traced nor freed by ordinary collections

enum ValueTag : Value {
  TAG_ADDRESS = 0x00000000,
  TAG_INTEGER = 0x02000000,
  TAG_REAL = 0x03000000,
  TAG_VARIABLE = 0x04000000,
  TAG_NO_VALUE = 0x05000000,
  TAG_VECTOR = 0x06000000,
  TAG_STRING = 0x07000000,
  TAG_SYMBOL = 0x08000000,
  TAG_SYNTAX = 0x09000000,
  TAG_INSTANCE = 0x0A000000,
  TAG_FUNCTION = 0x0B000000,
  TAG_PRIMITIVE = 0x0C000000,
  TAG_SPECIAL = 0x0D000000,
  TAG_PREDICATE = 0x0E000000,
  TAG_CLASS = 0x0F000000,
  TAG_HASH_TABLE = 0x10000000,
  TAG_LEXICAL = 0x11000000,
  TAG_GAMMA = 0x12000000,
  TAG_RATIONAL = 0x13000000,
  TAG_POINTER = 0x14000000,
  TAG_CLOSED = 0x15000000,
  TAG_LINK = 0x16000000,
  TAG_COMPLEX = 0x19000000,
  TAG_LOGIC_REF = 0x1B000000,
  TAG_END = 0x1F000000,
  TAG_BIG_POSITIVE = 0x33000000,
  TAG_BIG_NEGATIVE = 0x34000000,
  TAG_SLOT_DESCRIPTOR = 0x3A000000,
  TAG_RAW_BLOCK = 0x3B000000,
  TAG_METHOD_SLOT = 0x3D000000,
  TAG_ARRAY = 0x3E000000,
  TAG_LIST = 0x3F000000,
};

// Tags that appear only in the first word of a node that owns data, never in a Value.
enum NodeTag : Value {
  NODE_ARRAY = 0x17000000,
  NODE_PRIMITIVE = 0x18000000,
  NODE_HASH = 0x1A000000,
  NODE_VECTOR = 0x1C000000,
  NODE_REAL = 0x1D000000,
  NODE_STRING = 0x1E000000,
  NODE_DIGIT = 0x23000000,
  NODE_POINTER = 0x35000000,
  NODE_SLOT_DESCRIPTOR = 0x37000000,
  NODE_CLASS = 0x38000000,
  NODE_INSTANCE = 0x39000000,
  NODE_RAW = 0x3C000000,
};

// The special-form keyword words, bound as the global values of their symbols.
enum SpecialWord : Value {
  KW_QUOTE = 0x20000000,
  KW_IF = 0x21000000,
  KW_WHEN = 0x22000000,
  KW_COND = 0x24000000,
  KW_SET = 0x25000000,
  KW_NEW_CLAUSE = 0x26000000,
  KW_CASE = 0x27000000,
  KW_REPEAT = 0x28000000,
  KW_UNTIL = 0x29000000,
  KW_WHILE = 0x2A000000,
  KW_BEGIN = 0x2B000000,
  KW_OR = 0x2C000000,
  KW_AND = 0x2D000000,
  KW_LAMBDA = 0x2E000000,
  KW_SEND = 0x2F000000,
  KW_GAMMA = 0x30000000,
  KW_SYNTAX = 0x31000000,
  KW_FLUID_LET = 0x32000000,
  KW_LET = 0x36000000,
};

constexpr Value NIL = 0x3F000000;
constexpr Value NO_VALUE = 0x05000000;
constexpr Value END = 0x1F000000;
constexpr Value ROOT_CLASS = 0x0F000000;

// The symbol t, set by the memory start-up.
extern Value T;

inline Value GetTag(Value v) { return v & kTagMask; }
inline uint32_t GetPayload(Value v) { return v & kPayloadMask; }
inline bool IsTrue(Value v) { return v != NIL && v != NO_VALUE; }
inline Value MakeValue(Value tag, uint32_t payload) { return tag | (payload & kPayloadMask); }
inline Value Bool(bool b) { return b ? T : NIL; }

inline bool IsKeywordWordTag(Value tag) {
  Value t = tag >> 24;
  return (t >= 0x20 && t <= 0x22) || (t >= 0x24 && t <= 0x32) || t == 0x36;
}

// An 8-byte node of the node space. For boxed data the second word is the byte offset of the
// node's block from the kernel block base, so node words stay 32 bits on every build.
struct Node {
  uint32_t first;
  uint32_t second;
};
static_assert(sizeof(Node) == 8, "nodes are two 32-bit words");

extern uint8_t* NodeSpaceBase;  // address of cell 0
extern uint8_t* KernelBlock;    // base of every block offset stored in a node

// The payload is taken from the Value at each use, through a step the optimiser cannot see into or
// share between uses: across a call it then keeps the Value itself, or the node's address, both of
// which the collector's stack scan takes for references; never the bare offset, which it does not.
inline Node* NodeOf(Value v) {
  asm volatile("" : "+r"(v));
  return reinterpret_cast<Node*>(NodeSpaceBase + GetPayload(v));
}
inline uint32_t NodeFirst(Value v) { return NodeOf(v)->first & ~kPermanentBit; }
inline uint32_t GetNodeData(Value v) { return NodeOf(v)->second; }
inline uint8_t* BlockAddress(uint32_t offset) { return KernelBlock + offset; }
inline uint32_t BlockOffset(const void* p) {
  return static_cast<uint32_t>(static_cast<const uint8_t*>(p) - KernelBlock);
}
// Address of the IndirectHeap block of a boxed value.
inline uint8_t* DataOf(Value v) { return BlockAddress(GetNodeData(v)); }

// Nodes that compiled function bodies were made from carry a bit here (one per cell); a write to
// such a node counts as a change of code, after which compiled bodies are checked against their
// source before they run again.
extern uint64_t CodeNodeBits[];
void NoteCodeNodeWrite();
inline bool IsCodeNode(Value v) {
  uint32_t cell = GetPayload(v) >> 3;
  return (CodeNodeBits[cell >> 6] >> (cell & 63)) & 1;
}

// Pair access (cons cells and every other pair-tagged node); NIL's element and rest are NIL.
inline Value Car(Value v) { return v == NIL ? NIL : NodeOf(v)->first & ~kPermanentBit; }
inline Value Cdr(Value v) { return v == NIL ? NIL : NodeOf(v)->second; }
inline void SetCar(Value v, Value x) {
  if (IsCodeNode(v)) NoteCodeNodeWrite();
  NodeOf(v)->first = (NodeOf(v)->first & kPermanentBit) | x;
}
inline void SetCdr(Value v, Value x) {
  if (IsCodeNode(v)) NoteCodeNodeWrite();
  NodeOf(v)->second = x;
}
inline bool IsPair(Value v) { return GetTag(v) == TAG_LIST && v != NIL; }
