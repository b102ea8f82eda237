// Every name of the kernel's primitive tables is bound, after start-up, to a primitive of its
// arity code, a special form or a special word; the kernel classes hold their native methods.
#include <gtest/gtest.h>

#include "kernel/module.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "tests/support/kernel_fixture.h"

namespace {

constexpr uint32_t kRest = kArityRest;
constexpr uint32_t kRest1 = kArityRest | 1;
constexpr uint32_t kRest2 = kArityRest | 2;

struct PrimitiveName {
  const char* name;
  uint32_t arity;
};

const PrimitiveName kPrimitives[] = {
    {"memory-growable?", 0}, {"set-memory-growable?", 1}, {"grow-nodes", 1}, {"grow-heap", 1},
    {"move-indirects", 1}, {"move-symbols", 1}, {"move-nodes", 1}, {"move-lisp-stack", 1}, {"move-prolog-stack", 1},
    {"space-subr", 0}, {"free-space-subr", 0}, {"space-size-subr", 0}, {"print-trace-string", 1}, {"new-ptr", 1},
    {"dispose-ptr", 1}, {"new-handle", 1}, {"dispose-handle", 1}, {"copy-handle", 1}, {"get-handle-size", 1},
    {"set-handle-size", 2}, {"pure-handle?", 1}, {"with-locked-handle", 2}, {"hpurge", 1}, {"hnopurge", 1},
    {"compact-memory", 1}, {"space-available?", 1}, {"equal-block?", 3}, {"block-move", 3}, {"null-ptr", 0},
    {"null-ptr?", 1}, {"ptr-equal?", 2}, {"number->pointer", 1}, {"pointer->number", 1}, {"add-ptr", kRest1},
    {"mref", kRest2}, {"mref-mac", kRest2}, {"mref-ibm", kRest2}, {"mset", kRest2}, {"mset-mac", kRest2},
    {"mset-ibm", kRest2}, {"reset-stack-flag", 0}, {"catched?", 1}, {"throw", 2}, {"toplevel", 0}, {"quit", 0},
    {"do-quit", 0}, {"error", kRest1}, {"debugger", 1}, {"asserte", 1}, {"clause?", 1}, {"logvar?", 1}, {"eval", 1},
    {"for-each", kRest1}, {"map", kRest1}, {"map-if", kRest2}, {"void", 0}, {"mapatoms", 1}, {"get-reference", 1},
    {"set-reference!", 2}, {"reset-link", 1}, {"linked?", 1}, {"text", 1}, {"symbol->value", 1}, {"set", 2},
    {"bound?", 1}, {"unbound?", 1}, {"find-symbol", 1}, {"symbol->keyword", 1}, {"keyword->symbol", 1},
    {"symbol?", 1}, {"keyword?", 1}, {"new-class", kRest1}, {"new-mixin", kRest1}, {"make-instance", 1},
    {"self", 0}, {"object?", 1}, {"class?", 1}, {"instance?", 1}, {"ascendants", 1}, {"descendants", 1},
    {"genealogy", 1}, {"superclass", 1}, {"class-name", 1}, {"object-class", 1}, {"object-slots", 1},
    {"object-opened?", 0}, {"class-table-size", 1}, {"class-united?", 1}, {"unite-class", kRest1},
    {"reset-inited", 1}, {"remove-class", 1}, {"new-method", 2}, {"set-slot-field", 3}, {"slot-exists?", 1},
    {"slot-name", 1}, {"slot-default", 1}, {"slot-initform", 1}, {"slot-initialize?", 1}, {"slot-linker", 1},
    {"slot-type", 1}, {"slot-reader", 1}, {"slot-writer", 1}, {"slot-chooser", 1}, {"slot-info", 1},
    {"slot-allocate?", 1}, {"slot-link?", 1}, {"slot-list?", 1}, {"slot-editable?", 1}, {"slot-invalidate?", 1},
    {"slot-required?", 1}, {"slot-initial-value", 1}, {"read-slot", 1}, {"read-slot-ref", 1}, {"write-slot", 2},
    {"add-override", 2}, {"remove-override", 1}, {"tag?", 1}, {"header-type", 1}, {"header-name", 1},
    {"header-owner", 1}, {"config-header", 1}, {"config-properties", 1}, {"config-children", 1},
    {"config-pages", 1}, {"config-type", 1}, {"config-name", 1}, {"config-owner", 1}, {"set-config-header", 2},
    {"set-config-properties", 2}, {"set-config-children", 2}, {"set-config-pages", 2}, {"new-hash", 0},
    {"hash-ref", 3}, {"hash-set!", 3}, {"for-each-hash", 2}, {"number?", 1}, {"complex?", 1}, {"real?", 1},
    {"rational?", 1}, {"integer?", 1}, {"exact?", 1}, {"inexact?", 1}, {"=", kRest}, {"<", kRest}, {">", kRest},
    {"<=", kRest}, {">=", kRest}, {"/=", kRest}, {"zero?", 2}, {"positive?", 1}, {"negative?", 1}, {"odd?", 1},
    {"even?", 1}, {"max", kRest}, {"min", kRest}, {"+", kRest}, {"*", kRest}, {"-", kRest}, {"/", kRest},
    {"old/", kRest}, {"abs", 1}, {"quotient", 2}, {"remainder", 2}, {"modulo", 2}, {"gcd", kRest}, {"lcm", kRest},
    {"numerator", 1}, {"denominator", 1}, {"floor", 2}, {"ceiling", 2}, {"truncate", 2}, {"round", 2}, {"exp", 1},
    {"log", 1}, {"sin", 1}, {"cos", 1}, {"tan", 1}, {"asin", 1}, {"acos", 1}, {"atan", 2}, {"sqrt", 1}, {"expt", 2},
    {"make-rectangular", 2}, {"make-polar", 2}, {"real-part", 1}, {"imag-part", 1}, {"magnitude", 1}, {"angle", 1},
    {"exact->inexact", 1}, {"inexact->exact", 1}, {"number->string", 1}, {"string->number", 1}, {"string->int", 1},
    {"random", 1}, {"bit-test", 2}, {"bit-set", 2}, {"bit-clear", 2}, {"bit-and", 2}, {"bit-or", 2}, {"bit-xor", 2},
    {"bit-not", 1}, {"interpolate", 4}, {"progressive-growth", 1}, {"pair?", 1}, {"list?", 1}, {"atom?", 1},
    {"cons", 2}, {"list", kRest}, {"cons-list", kRest}, {"append", kRest}, {"append!", kRest}, {"assq", 2},
    {"assv", 2}, {"assoc", 4}, {"associate", 3}, {"partition", 3}, {"reverse", 1}, {"reverse!", 1},
    {"transpose", 1}, {"transpose!", 1}, {"last", 1}, {"last-pair", 1}, {"list-ref", 2}, {"reversed-ref", 2},
    {"list-tail", 2}, {"butlast", 1}, {"add", 4}, {"length", 1}, {"memq", 2}, {"memv", 2}, {"member", 4},
    {"list-position", 5}, {"remove", 4}, {"remove!", 4}, {"remove-tail!", 2}, {"replace!", 3}, {"copy-list", 1},
    {"copy-tree", 1}, {"collect-if", 3}, {"count-if", 3}, {"find-if", 3}, {"find", 4}, {"find-best-if", 4},
    {"some", 2}, {"every", 2}, {"getprop", 2}, {"getf", 3}, {"remprop!", 2}, {"for-each-property", 2},
    {"sublist", 3}, {"change-rank!", 3}, {"for", 4}, {"for-collect", 4}, {"sort", 4}, {"sort!", 4}, {"eq?", 2},
    {"eqv?", 2}, {"equal?", 2}, {"neq?", 2}, {"true", 0}, {"false", 0}, {"boolean?", 1}, {"not", 1}, {"null?", 1},
    {"function?", 1}, {"procedure?", 1}, {"special?", 1}, {"include?", 4}, {"intersection", 4}, {"union", 4},
    {"difference", 4}, {"make-set", 4}, {"equal-set?", 4}, {"vector", kRest}, {"make-vector", 2}, {"vector?", 1},
    {"vector-ref", 2}, {"list->vector", 1}, {"vector->list", 1}, {"vector-set!", 3}, {"vector-fill!", 2},
    {"vector-length", 1}, {"copy-vector", 1}, {"make-array", kRest}, {"array?", 1}, {"array-ref", kRest1},
    {"array-set!", kRest2}, {"copy-array", 2}, {"search-buffer-subr", 7}, {"search-buffer-wild-card", 6},
    {"search-not-ascii", 3}, {"buffer-get-string", 4}, {"remove-cr-lf", 2}, {"mac->ibm-ptr", 3},
    {"mac->ibm-string", 1}, {"ibm->mac-ptr", 3}, {"ibm->mac-string", 1}, {"iso->mac", 4}, {"search-symbolic", 7},
    {"unify-expr", 5}, {"set-default-output-stream", 1}, {"with-output-to-stream", 2}, {"read", 1}, {"readline", 1},
    {"readch", 1}, {"with-dot-mark", 2}, {"genvarlog", 1}, {"typech", 2}, {"get-macro-character", 1},
    {"set-macro-character", 2}, {"princ", 2}, {"prin", 2}, {"new-line", 1}, {"write", 2}, {"display", 2},
    {"displ", 2}, {"debug-display", kRest}, {"char?", 1}, {"string?", 1}, {"string", 1}, {"copy-string", 1},
    {"string-append", kRest}, {"char", 1}, {"ascii", 1}, {"string-reverse", 1}, {"capitalize-word", 1},
    {"upper-string", 1}, {"lower-string", 1}, {"remove-accent", 1}, {"upper-char", 1}, {"lower-char", 1},
    {"alpha-char?", 1}, {"string<?", 2}, {"string<=?", 2}, {"string>=?", 2}, {"string>?", 2}, {"string=?", 2},
    {"string/=?", 2}, {"string-nocase=?", 3}, {"string-length", 1}, {"empty-string?", 1}, {"substring", 3},
    {"memstring", 3}, {"string-position", 5}, {"string-ref", 2}, {"string-set!", 3}, {"make-string", 1},
    {"string->symbol", 1}, {"symbol->string", 1}, {"string->list", 1}, {"list->string", 1}, {"ptr->string", 1},
    {"text->string", 2}, {"put-string", 2}, {"put-string-text", 2}, {"string->handle", 1}, {"handle->string", 1},
    {"strip-spaces", 2}, {"strip-all-spaces", 2}, {"string-every", 4}, {"decode-entities", 2},
    {"encode-entities", 2}, {"match-segment-pourcentage", 2}, {"add-process", kRest1}, {"kill-process", 1},
    {"get-processes", 0}, {"find-process", 1}, {"reset-process", 1}, {"wake-up-process", 1},
    {"suspend-process", 1}, {"resume-process", 1}, {"process-suspended?", 1}, {"get-process-suspended?", 1},
    {"get-process-running?", 1}, {"get-process-name", 1}, {"get-process-function", 1},
    {"get-process-context", 1}, {"get-process-quantum", 1}, {"get-process-wake-up", 1},
    {"set-process-quantum", 2}, {"give-time", 0}, {"cleanup-processes", 0}, {"get-profiler?", 0},
    {"set-profiler?", 1}, {"cpu-counter", 0},
};

const char* const kSpecialForms[] = {
    "unless", "typecase", "prog1", "with", "try", "put!", "free?", "comment", "apply", "quasiquote", "bind",
    "bind-keywords", "bind-optionals", "bind-properties", "define", "catch", "unwind-protect", "defclause", "free",
    "defslot", "overriden", "profile",
};

struct SpecialWord {
  const char* name;
  uint32_t word;  // the value's tag, payload 0
};

const SpecialWord kSpecialWords[] = {
    {"quote", 0x20}, {"if", 0x21}, {"when", 0x22}, {"cond", 0x24}, {"case", 0x27}, {"set!", 0x25}, {"begin", 0x2b},
    {"repeat", 0x28}, {"while", 0x2a}, {"until", 0x29}, {"or", 0x2c}, {"and", 0x2d}, {"let", 0x36}, {"let*", 0x36},
    {"letrec", 0x36}, {"fluid-let", 0x32}, {"lambda", 0x2e}, {"syntax", 0x31}, {"gamma", 0x30},
    {"new-clause", 0x26}, {"send", 0x2f},
};

struct ClassMethod {
  const char* className;
  const char* selector;
  uint32_t arity;
};

const ClassMethod kClassMethods[] = {
    {"obj-kernel-class", "end-of-stream?", 0}, {"obj-kernel-class", "read-block", 2},
    {"obj-kernel-class", "write-block", 2}, {"obj-kernel-class", "write-block-cr-lf", 2},
    {"obj-kernel-class", "get-stream-pos", 0}, {"obj-kernel-class", "set-stream-pos", 1},
    {"obj-kernel-class", "get-stream-length", 0}, {"obj-kernel-class", "load-from-stream", 0},
    {"obj-kernel-class", "open", 0}, {"obj-output-handle", "get-handle", 0},
    {"obj-output-handle", "remove-handle", 0}, {"obj-persistence", "link-object", 0},
    {"obj-persistence", "destroy-c", 0}, {"obj-persistence", "get-name", 0}, {"obj-persistence", "set-name", 1},
    {"obj-persistence", "setup-name", 1}, {"obj-persistence", "setup-constructor", 1},
    {"obj-persistence", "get-constructor", 0}, {"obj-persistence", "search-property", 1},
    {"obj-persistence", "search-constructor", 1}, {"obj-persistence", "find-self-config", 1},
    {"obj-persistence", "initialize-setable-slots", 0}, {"obj-persistence", "initialize-writable-slots", 0},
    {"obj-interface", "show", 0}, {"obj-interface", "hide", 0}, {"obj-interface", "enable", 0},
    {"obj-interface", "disable", 0}, {"obj-interface", "hilite", 0}, {"obj-interface", "dehilite", 0},
};

Value GlobalValue(const char* name) { return SymbolEntryOf(InternSymbol(name))->value; }

class PrimitiveNamesTest : public KernelTest {};

TEST_F(PrimitiveNamesTest, EachPrimitiveHasItsArity) {
  for (const PrimitiveName& p : kPrimitives) {
    Value v = GlobalValue(p.name);
    EXPECT_EQ(GetTag(v), TAG_PRIMITIVE) << p.name;
    if (GetTag(v) == TAG_PRIMITIVE) {
      EXPECT_EQ(PrimitiveArity(v), p.arity) << p.name;
    }
  }
}

TEST_F(PrimitiveNamesTest, SpecialFormsAndWords) {
  for (const char* name : kSpecialForms) EXPECT_EQ(GetTag(GlobalValue(name)), TAG_SPECIAL) << name;
  for (const SpecialWord& w : kSpecialWords) EXPECT_EQ(GlobalValue(w.name), w.word << 24) << w.name;
}

TEST_F(PrimitiveNamesTest, KernelClassesHoldTheirMethods) {
  for (const ClassMethod& m : kClassMethods) {
    Value method = GetSymbolValueIn(GlobalValue(m.className), InternSymbol(m.selector));
    EXPECT_EQ(GetTag(method), TAG_PRIMITIVE) << m.className << " " << m.selector;
    if (GetTag(method) == TAG_PRIMITIVE) {
      EXPECT_EQ(PrimitiveArity(method), m.arity) << m.className << " " << m.selector;
    }
  }
}

}  // namespace
