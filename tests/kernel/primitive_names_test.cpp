// The language's names, both ways: every name of the lists below is bound, after start-up, to a
// primitive of its arity code, a special form or a special word, and every class of the lists holds
// its native method; and every primitive, special form, special word and native method that the
// modules registered is in a list, so that a name added to a module without its line here fails.
// The lists are the runtime's names, by the folder that registers them.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "kernel/memory.h"
#include "kernel/module.h"
#include "kernel/object.h"
#include "kernel/send.h"
#include "kernel/symbol.h"
#include "tests/support/kernel_fixture.h"

namespace {

// kArityRest is a flag bit added to the number of fixed arguments, so kRest alone means no fixed
// argument and any number of others, as for + or list.
constexpr uint32_t kRest = kArityRest;
// One fixed argument, then any number of others, which ArityText prints as kRest1. The constants
// must keep this naming pattern, as the reported lines are meant to compile when pasted into the
// lists.
constexpr uint32_t kRest1 = kArityRest | 1;
// Two is the highest fixed count the lists combine with a rest. A primitive with three fixed
// arguments and a rest would be reported as kRest3, so that constant has to be declared here
// before such a line is pasted.
constexpr uint32_t kRest2 = kArityRest | 2;

// The forward test looks the name up and compares the code; the reverse test uses the name alone.
// A changed arity is therefore caught by EachPrimitiveHasItsArity, and a missing line by
// EveryRegisteredNameIsListed.
struct PrimitiveName {
  // Compared letter for letter, case included, with the text SymbolName gives, so the spelling
  // must be the registered one.
  const char* name;
  // A plain count, or a count with kArityRest set. The whole code is compared, so kRest1 and 1 are
  // different arities, and a primitive that gains a rest argument needs its line changed.
  uint32_t arity;
};

// The tests look up by name, so the order of the lines and the folder comments mean nothing to
// them; they only tell a reader where a name is registered. A selector whose symbol is owned by a
// class does not belong here even though its global value is a primitive: the reverse test files
// it under its class, and kClassMethods has to hold it. A name listed twice changes nothing in the
// reverse test, which puts the names into a set.
const PrimitiveName kPrimitives[] = {
    // kernel/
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
    {"caaaar", 1}, {"caaadr", 1}, {"caaar", 1}, {"caadar", 1}, {"caaddr", 1}, {"caadr", 1}, {"caar", 1},
    {"cadaar", 1}, {"cadadr", 1}, {"cadar", 1}, {"caddar", 1}, {"cadddr", 1}, {"caddr", 1}, {"cadr", 1}, {"car", 1},
    {"cdaaar", 1}, {"cdaadr", 1}, {"cdaar", 1}, {"cdadar", 1}, {"cdaddr", 1}, {"cdadr", 1}, {"cdar", 1},
    {"cddaar", 1}, {"cddadr", 1}, {"cddar", 1}, {"cdddar", 1}, {"cddddr", 1}, {"cdddr", 1}, {"cddr", 1}, {"cdr", 1},
    {"compare-buffers", 4}, {"eighth", 1}, {"fifth", 1}, {"first", 1}, {"format", kRest2}, {"fourth", 1},
    {"ninth", 1}, {"recycle", 2}, {"second", 1}, {"set-car!", 2}, {"set-cdr!", 2}, {"set-eighth!", 2},
    {"set-fifth!", 2}, {"set-first!", 2}, {"set-fourth!", 2}, {"set-language", 1}, {"set-ninth!", 2},
    {"set-second!", 2}, {"set-seventh!", 2}, {"set-sixth!", 2}, {"set-tenth!", 2}, {"set-third!", 2},
    {"seventh", 1}, {"sixth", 1}, {"tenth", 1}, {"third", 1}, {"type-of", 1}, {"type?", 2},
    // storage/
    {"add-record", 6}, {"addresource", 4}, {"adjust-bundle", 3}, {"cd-rom?", 1}, {"changed-record", 1},
    {"changedresource", 1}, {"close-database", 2}, {"closeresfile", 1}, {"compact-database", 1},
    {"compress-data", 1}, {"copy-file", 3}, {"copy-file-info", 2}, {"count-record-types", 1}, {"count-records", 2},
    {"count1resources", 1}, {"count1types", 0}, {"countresources", 1}, {"create-database", kRest1},
    {"create-database-in", kRest1}, {"create-dir", 1}, {"create-file", 5}, {"create-resource-file", 5},
    {"curresfile", 0}, {"database-read-only?", 1}, {"database?", 1}, {"detach-record", 1}, {"detachresource", 1},
    {"dir-exists?", 1}, {"dir-files", 3}, {"dir-subdirs", 1}, {"dispose-file-info", 1}, {"encode-url", 2},
    {"erasable?", 1}, {"expand-pathname", 1}, {"file-creation-time", 1}, {"file-exists?", 1},
    {"file-get-creator", 1}, {"file-get-locked?", 1}, {"file-get-type", 1}, {"file-get-visible?", 1},
    {"file-length", 2}, {"file-modification-time", 1}, {"file-remove", 2}, {"file-rename", 2},
    {"file-set-creation-time", 2}, {"file-set-creator", 2}, {"file-set-length", 2}, {"file-set-locked?", 2},
    {"file-set-modification-time", 2}, {"file-set-type", 2}, {"file-set-visible?", 2}, {"find-desktop-folder", 0},
    {"find-old-preference-folder", 0}, {"find-opened-database", 1}, {"find-preference-folder", 0},
    {"find-program-folder", 0}, {"get-bndl-creator", 0}, {"get-file-info", 1}, {"get-finder-info", 2},
    {"get-ind-string", 2}, {"get-indexed-record", 4}, {"get-indexed-type", 2}, {"get-nb-string", 1},
    {"get-online-volumes", 0}, {"get-record", 4}, {"get-record-array", 3}, {"get-record-attributes", 1},
    {"get-record-id", 1}, {"get-record-into-file", 5}, {"get-record-name", 1}, {"get-record-number", 3},
    {"get-record-purgeable", 1}, {"get-record-size", 1}, {"get-record-string", 3}, {"get-record-time", 1},
    {"get-record-vector", 3}, {"get-resource-name", 2}, {"get-strings-count", 1}, {"get-volume-type", 1},
    {"get1indresource", 2}, {"get1indtype", 1}, {"get1resource", 2}, {"getindresource", 2}, {"getresattrs", 1},
    {"getresfileattrs", 1}, {"getresid", 1}, {"getresname", 1}, {"getresource", 2}, {"getresource-into-file", 4},
    {"home-database", 1}, {"homeresfile", 1}, {"kavrel->os", 1}, {"kavrel-choose-directory", 4},
    {"kavrel-choose-file", 8}, {"kavrel-choose-new-file", 6}, {"load", 1}, {"load-from-handle", 2},
    {"load-record", 1}, {"loadresource", 1}, {"match-filename", 2}, {"open-database", kRest1}, {"openresfile", 2},
    {"openrf?", 1}, {"os->kavrel", 1}, {"pathname-directory", 1}, {"pathname-inclusion", 2}, {"pathname-name", 1},
    {"pathname-volume", 1}, {"pathname-volume?", 1}, {"pathname=?", 2}, {"put-record-array", 4},
    {"put-record-number", 4}, {"put-record-string", 4}, {"put-record-vector", 4}, {"release-record", 1},
    {"releaseresource", 1}, {"remove-empty-dir", 1}, {"remove-record", 1}, {"reserror", 0}, {"resolve-alias", 1},
    {"resolve-alias-file", 1}, {"resource-fork-exists?", 1}, {"resource-pathname?", 1}, {"rmveresource", 1},
    {"set-file-info", 2}, {"set-finder-info", 2}, {"set-record-attributes", 2}, {"set-record-info", 3},
    {"set-record-purgeable", 1}, {"set-record-time", 2}, {"set-symbols-table", 1}, {"setresattrs", 2},
    {"setresfileattrs", 2}, {"setresinfo", 3}, {"setresload", 1}, {"sizeresource", 1}, {"uncompress-data", 1},
    {"unique-record-id", kRest1}, {"unique1id", 1}, {"uniqueid", 1}, {"update-database", 1}, {"updateresfile", 1},
    {"useresfile", 1}, {"volume-lock?", 1}, {"volume-space", 1}, {"with-record-content", 2}, {"write-record", 1},
    {"writeresource", 1},
    // graphics/
    {"3d-line-to", 4}, {"3d-move-to", 4}, {"3d-transform", 4}, {"add-point", 2}, {"convert-image", 4},
    {"copy-point", 1}, {"copyrgn", 2}, {"create-oval-rgn", 1}, {"diffrgn", 3}, {"dispose-offscreen", 1},
    {"disposergn", 1}, {"distance-line-point", 4}, {"distance-point", 4}, {"divide-point", 2}, {"empty-rect?", 1},
    {"emptyrgn", 1}, {"enclosing-rect", 1}, {"equalrgn", 2}, {"get-depth", 0}, {"get-image-bitmap-rect", 2},
    {"get-image-depth", 1}, {"get-image-mode", 1}, {"get-image-rect", 2}, {"get-rgn-rect", 2},
    {"get-system-color", 1}, {"has-depth", 1}, {"in-edge?", 4}, {"inflate-rect", 3}, {"is-image-file?", 2},
    {"is-image?", 2}, {"kavrel-choose-color", 3}, {"make-point", 2}, {"newrgn", 0}, {"offset-point", 3},
    {"offset-rect", 3}, {"offsetrgn", 3}, {"picture->offscreen", 1}, {"point->rect", 1},
    {"point-and-size->rect", 2}, {"point-in-oval?", 2}, {"point-in-poly?", 2}, {"point-in-rect?", 3},
    {"point-on-oval?", 3}, {"point-on-poly?", 4}, {"point-x", 1}, {"point-y", 1}, {"points->rect", 2},
    {"poly->rgn", 1}, {"product-point", 2}, {"ptinrgn", 2}, {"rect-center", 1}, {"rect-height", 1},
    {"rect-in-rect?", 2}, {"rect-in-rgn?", 2}, {"rect-intersection", 2}, {"rect-overlaps?", 2},
    {"rect-position", 1}, {"rect-region", 2}, {"rect-rgn", 2}, {"rect-size", 1}, {"rect-width", 1}, {"sectrgn", 3},
    {"set-3d-transformation", 8}, {"set-alpha-param", 2}, {"set-depth", 1}, {"set-image-mode", 2},
    {"set-point-x!", 2}, {"set-point-y!", 2}, {"setemptyrgn", 1}, {"setrectrgn", 5}, {"stick-in-rect", 2},
    {"subtract-point", 2}, {"unionrgn", 3}, {"xorrgn", 3},
    // windows/
    {"capslock-key?", 0}, {"cmd-key?", 0}, {"control-key?", 0}, {"desktop-get-position", 0},
    {"desktop-maximize", 0}, {"desktop-maximized?", 0}, {"desktop-minimize", 0}, {"desktop-restore", 0},
    {"desktop-set-position", 1}, {"double-click?", 1}, {"flush-all-events", 0}, {"flush-mouse-events", 0},
    {"get-cursor-visible?", 0}, {"get-default-scroll-height", 0}, {"get-default-scroll-width", 0},
    {"get-event-flag", 0}, {"get-focus", 0}, {"get-menubar-height", 0}, {"get-paper-size", 0},
    {"get-print-orientation", 0}, {"get-print-rect", 1}, {"has-mouse-moved?", 1}, {"hide-cursor", 0},
    {"hilite-menu", 1}, {"in-mouse-down?", 0}, {"last-click-point", 0}, {"last-click-point-x", 0},
    {"last-click-point-y", 0}, {"last-click-window", 0}, {"last-mouse-point", 0}, {"menu-key?", 0},
    {"mouse-window", 0}, {"next-print-page", 0}, {"option-key?", 0}, {"process-events", 3}, {"process-updates", 0},
    {"reset-mouse", 0}, {"scale-print-rect", 1}, {"screen-height", 0}, {"screen-width", 0},
    {"set-block-alt-key", 1}, {"set-cursor", 1}, {"set-cursor-visible?", 1}, {"set-event-flag", 1},
    {"set-focus", 1}, {"set-print-orientation", 1}, {"shift-key?", 0}, {"show-arrow", 0}, {"show-cursor", 0},
    {"show-watch", 0}, {"wait-key", 1},
    // services/
    {"add-program-group", 1}, {"add-program-item", 3}, {"application-running?", 1}, {"can-play-sound?", 0},
    {"convert-aiff-to-resource", 1}, {"convert-aiff-to-wave", 2}, {"convert-resource-to-wave", 1},
    {"convert-wave-to-resource", 1}, {"create-alias-file", 2}, {"date!=?", 2}, {"date->time", 1}, {"date<=?", 2},
    {"date<?", 2}, {"date=?", 2}, {"date>=?", 2}, {"date>?", 2}, {"day!=?", 2}, {"day-between", 2}, {"day<=?", 2},
    {"day<?", 2}, {"day=?", 2}, {"day>=?", 2}, {"day>?", 2}, {"end-of-month", 1}, {"find-application-pathname", 1},
    {"get-date", 0}, {"get-dotmark", 0}, {"get-duration-movie", 1}, {"get-http", 5}, {"get-mail-host", 0},
    {"get-mail-name", 0}, {"get-mail-password", 0}, {"get-os-version", 0}, {"get-scrap", 1},
    {"get-sound-volume", 0}, {"get-time", 0}, {"get-user-email", 0}, {"gmt->local-time", 1}, {"internet-close", 0},
    {"internet-connect", 1}, {"internet-open", 0}, {"internet-unconnect", 0}, {"iudatestring", 2},
    {"iutimestring", 2}, {"kavrel-send-mail", kRest}, {"launch-application", 3}, {"leap-year?", 1},
    {"local->gmt-time", 1}, {"milliseconds", 0}, {"month=?", 2}, {"open-url", 2}, {"play-sound", 1},
    {"play-sound-background", 1}, {"post-http", 6}, {"put-http", 6}, {"put-scrap", 3}, {"quicktime-version", 0},
    {"quicktime?", 0}, {"record-sound", 2}, {"register-get-value", 1}, {"register-ibm-variable", 2},
    {"remove-program-item", 2}, {"resource-header", 1}, {"scrap-available?", 1}, {"set-sound-volume", 1},
    {"show-application", 1}, {"sleep", 1}, {"sleep-milliseconds", 1}, {"sound-file-header", 1},
    {"sound-playing?", 0}, {"sound-recording?", 0}, {"start-sound-recording", 4}, {"stop-sounds", 0},
    {"sysbeep", 0}, {"tick-count", 0}, {"time->date", 1}, {"week-day", 1},
    // morva/
    {"get-morva-rect", 2}, {"intercode-code", 1}, {"intercode-decode", 1},
    // lexer/
    {"normalise-whites", 1}, {"not-alpha-char?", 1},
    // start/
    {"test-wait-dlg", 0}, {"wait-boot-time", 1},
};

// Special forms are listed by name only, because both directions check nothing but TAG_SPECIAL and
// compare no arity. The text is interned as it stands, so an entry such as overriden must keep the
// spelling under which the form is registered.
const char* const kSpecialForms[] = {
    "unless", "typecase", "prog1", "with", "try", "put!", "free?", "comment", "apply", "quasiquote", "bind",
    "bind-keywords", "bind-optionals", "bind-properties", "define", "catch", "unwind-protect", "defclause", "free",
    "defslot", "overriden", "profile",
    // windows/
    "without-event",
};

// A special word is recognised by its value alone: the word number stands in the top byte and the
// rest is zero. Several names may share one number, so the number does not identify the name.
struct SpecialWord {
  // The reverse test matches on this name rather than on the number, so another name bound to an
  // already listed number, a fourth one for 0x36 say, is still reported.
  const char* name;
  uint32_t word;  // the value's tag, payload 0
};

// The 21 names cover 19 numbers: let, let* and letrec share 0x36, the others have their own. These
// are exactly the numbers IsSpecialWordValue accepts, 0x20 to 0x22, 0x24 to 0x32 and 0x36, that is
// 3 + 15 + 1. A word with a number outside them needs both a line here and a wider range there, or
// the reverse test passes over it.
const SpecialWord kSpecialWords[] = {
    {"quote", 0x20}, {"if", 0x21}, {"when", 0x22}, {"cond", 0x24}, {"case", 0x27}, {"set!", 0x25}, {"begin", 0x2b},
    {"repeat", 0x28}, {"while", 0x2a}, {"until", 0x29}, {"or", 0x2c}, {"and", 0x2d}, {"let", 0x36}, {"let*", 0x36},
    {"letrec", 0x36}, {"fluid-let", 0x32}, {"lambda", 0x2e}, {"syntax", 0x31}, {"gamma", 0x30},
    {"new-clause", 0x26}, {"send", 0x2f},
};

// The class name and the selector together are the key: paint is listed for both bhv-drag and
// obj-window, and close for both obj-menu and obj-window, each with its own line.
struct ClassMethod {
  // Symbol whose global value is the class, as GlobalValue reads it. It should name the class that
  // defines the method, since NativeMethods reports the topmost holder and the reverse test looks
  // for that very pair.
  const char* className;
  // Looked up within the class, so one selector may have a different arity in each: start-drag-c
  // takes 3 arguments in bhv-drag and 4 in bhv-drag-and-drop.
  const char* selector;
  // Counts the arguments after the receiver: open is listed with 0 and is sent with none. The same
  // codes as in PrimitiveName apply, though the present lines are all plain counts.
  uint32_t arity;
};

// A class may appear under several folders: obj-window gets methods from graphics/, windows/ and
// morva/. A method inherited unchanged needs a line for its defining class alone, while a class
// that registers a primitive of its own for the selector needs its own line, as with
// set-text-style for obj-text and obj-text-xml.
const ClassMethod kClassMethods[] = {
    // kernel/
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
    {"obj-interface", "enabled?", 0}, {"obj-interface", "get-title", 0}, {"obj-interface", "get-title-ref", 0},
    {"obj-interface", "set-title", 1},
    // storage/
    {"obj-file", "flush", 0}, {"obj-file", "read-only?", 0}, {"obj-file", "set-file-origin", 1},
    {"obj-file", "set-length", 1}, {"obj-resfork", "set-length", 1},
    // graphics/
    {"Text-Style", "get-text-style-alinea-margin", 1}, {"Text-Style", "get-text-style-background-color", 1},
    {"Text-Style", "get-text-style-basis", 0}, {"Text-Style", "get-text-style-bottom-margin", 1},
    {"Text-Style", "get-text-style-color", 1}, {"Text-Style", "get-text-style-default-tab", 1},
    {"Text-Style", "get-text-style-font", 1}, {"Text-Style", "get-text-style-force-line-ascent", 1},
    {"Text-Style", "get-text-style-force-line-descent", 1}, {"Text-Style", "get-text-style-interline", 1},
    {"Text-Style", "get-text-style-justification", 1}, {"Text-Style", "get-text-style-left-margin", 1},
    {"Text-Style", "get-text-style-line-height", 1}, {"Text-Style", "get-text-style-properties", 1},
    {"Text-Style", "get-text-style-right-margin", 1}, {"Text-Style", "get-text-style-size", 1},
    {"Text-Style", "get-text-style-style", 1}, {"Text-Style", "get-text-style-style-mask", 1},
    {"Text-Style", "get-text-style-tabulation", 1}, {"Text-Style", "get-text-style-top-margin", 1},
    {"Text-Style", "set-text-style-alinea-margin", 1}, {"Text-Style", "set-text-style-background-color", 1},
    {"Text-Style", "set-text-style-basis", 1}, {"Text-Style", "set-text-style-bottom-margin", 1},
    {"Text-Style", "set-text-style-color", 1}, {"Text-Style", "set-text-style-default-tab", 1},
    {"Text-Style", "set-text-style-font", 1}, {"Text-Style", "set-text-style-force-line-ascent", 1},
    {"Text-Style", "set-text-style-force-line-descent", 1}, {"Text-Style", "set-text-style-interline", 1},
    {"Text-Style", "set-text-style-justification", 1}, {"Text-Style", "set-text-style-left-margin", 1},
    {"Text-Style", "set-text-style-line-height", 1}, {"Text-Style", "set-text-style-properties", 1},
    {"Text-Style", "set-text-style-right-margin", 1}, {"Text-Style", "set-text-style-size", 1},
    {"Text-Style", "set-text-style-style", 1}, {"Text-Style", "set-text-style-style-mask", 1},
    {"Text-Style", "set-text-style-tabulation", 1}, {"Text-Style", "set-text-style-top-margin", 1},
    {"obj-window", "char-width", 1}, {"obj-window", "clip-rect", 1}, {"obj-window", "draw-offscreen", 1},
    {"obj-window", "draw-picture", 5}, {"obj-window", "draw-picture-in-rect", 3}, {"obj-window", "draw-string", 1},
    {"obj-window", "draw-string-unicode", 3}, {"obj-window", "erase-oval", 1}, {"obj-window", "erase-rect", 1},
    {"obj-window", "fill-rect", 2}, {"obj-window", "frame-arc", 3}, {"obj-window", "frame-oval", 1},
    {"obj-window", "frame-poly", 1}, {"obj-window", "frame-rect", 1}, {"obj-window", "frame-round-rect", 3},
    {"obj-window", "get-line-ascent", 1}, {"obj-window", "get-line-height", 1},
    {"obj-window", "get-text-height", 2}, {"obj-window", "inval-rect", 4}, {"obj-window", "inval-view", 0},
    {"obj-window", "inval-window", 1}, {"obj-window", "invert-oval", 1}, {"obj-window", "invert-rect", 1},
    {"obj-window", "invert-rect-hilite", 1}, {"obj-window", "line", 2}, {"obj-window", "line-to", 2},
    {"obj-window", "move", 2}, {"obj-window", "move-to", 2}, {"obj-window", "paint-arc", 4},
    {"obj-window", "paint-oval", 5}, {"obj-window", "paint-poly", 1}, {"obj-window", "paint-rect", 5},
    {"obj-window", "paint-round-rect", 4}, {"obj-window", "pen-mode", 1}, {"obj-window", "pen-size", 1},
    {"obj-window", "string-width", 2}, {"obj-window", "string-width-unicode", 3}, {"obj-window", "text-box", 4},
    {"obj-window", "valid-rect", 1}, {"obj-window", "with-drawing", 2}, {"obj-window", "with-fore-color", 2},
    {"obj-window", "with-pattern", 3}, {"obj-window", "with-system-drawing", 1},
    {"obj-window", "with-window-style", 2},
    // windows/
    {"bhv-drag", "drag-action-c", 2}, {"bhv-drag", "drag-hide", 0}, {"bhv-drag", "drag-release-c", 2},
    {"bhv-drag", "drag-show", 0}, {"bhv-drag", "drag-started?", 0}, {"bhv-drag", "get-drag-axis", 0},
    {"bhv-drag", "get-drag-constrained?", 0}, {"bhv-drag", "get-draw-on-drag?", 0}, {"bhv-drag", "paint", 0},
    {"bhv-drag", "set-drag-axis", 1}, {"bhv-drag", "set-drag-constrained?", 1},
    {"bhv-drag", "set-draw-on-drag?", 1}, {"bhv-drag", "start-drag-c", 3},
    {"bhv-drag-and-drop", "drag-action-c", 2}, {"bhv-drag-and-drop", "drag-release-c", 2},
    {"bhv-drag-and-drop", "drag-started?", 0}, {"bhv-drag-and-drop", "start-drag-c", 4},
    {"bhv-grow", "grow-action-c", 2}, {"bhv-grow", "grow-release-c", 2}, {"bhv-grow", "grow-started?", 0},
    {"bhv-grow", "start-grow-c", 2}, {"obj-menu", "add-apple-items", 0}, {"obj-menu", "add-font-items", 0},
    {"obj-menu", "check", 0}, {"obj-menu", "children", 1}, {"obj-menu", "close", 0}, {"obj-menu", "draw", 0},
    {"obj-menu", "get-accelerator", 0}, {"obj-menu", "get-apple?", 0}, {"obj-menu", "get-before-menu", 0},
    {"obj-menu", "get-checked?", 0}, {"obj-menu", "get-color", 0}, {"obj-menu", "get-color-ref", 0},
    {"obj-menu", "get-font?", 0}, {"obj-menu", "get-icon", 0}, {"obj-menu", "get-id", 0},
    {"obj-menu", "get-item?", 0}, {"obj-menu", "get-popup?", 0}, {"obj-menu", "get-selection", 0},
    {"obj-menu", "get-separator?", 0}, {"obj-menu", "get-size", 0}, {"obj-menu", "get-visible?", 0},
    {"obj-menu", "named", 1}, {"obj-menu", "set-accelerator", 1}, {"obj-menu", "set-apple?", 1},
    {"obj-menu", "set-before-menu", 1}, {"obj-menu", "set-color", 1}, {"obj-menu", "set-font?", 1},
    {"obj-menu", "set-icon", 1}, {"obj-menu", "set-item?", 1}, {"obj-menu", "set-popup?", 1},
    {"obj-menu", "set-selection", 1}, {"obj-menu", "set-separator?", 1}, {"obj-menu", "uncheck", 0},
    {"obj-menu", "update-menu-font", 1}, {"obj-picture", "set-picture-cache", 1},
    {"obj-scroll-system", "get-value", 0}, {"obj-scroll-system", "set-max", 1}, {"obj-scroll-system", "set-min", 1},
    {"obj-scroll-system", "set-value", 1}, {"obj-table", "add-column", 2}, {"obj-table", "add-row", 2},
    {"obj-table", "auto-scroll", 0}, {"obj-table", "cell-rect", 2}, {"obj-table", "cell-visible?", 2},
    {"obj-table", "del-column", 2}, {"obj-table", "del-row", 2}, {"obj-table", "find-cell", 2},
    {"obj-table", "find-intercell", 2}, {"obj-table", "get-bounds", 0}, {"obj-table", "get-cell", 2},
    {"obj-table", "get-cell-height", 0}, {"obj-table", "get-cell-properties", 0},
    {"obj-table", "get-cell-property", 3}, {"obj-table", "get-cell-size", 0}, {"obj-table", "get-cell-width", 0},
    {"obj-table", "get-column-properties", 0}, {"obj-table", "get-column-width", 1},
    {"obj-table", "get-column-widths", 0}, {"obj-table", "get-draw?", 0}, {"obj-table", "get-global-properties", 0},
    {"obj-table", "get-modifiers?", 0}, {"obj-table", "get-nb-columns", 0}, {"obj-table", "get-nb-rows", 0},
    {"obj-table", "get-row-properties", 0}, {"obj-table", "get-table?", 0}, {"obj-table", "paint-cell", 4},
    {"obj-table", "reset-keytime", 0}, {"obj-table", "set-cell", 3}, {"obj-table", "set-cell-properties", 1},
    {"obj-table", "set-cell-size", 1}, {"obj-table", "set-column-properties", 1},
    {"obj-table", "set-column-width", 2}, {"obj-table", "set-column-widths", 1},
    {"obj-table", "set-content-and-top-row", 2}, {"obj-table", "set-content-no-flicker", 2},
    {"obj-table", "set-draw?", 1}, {"obj-table", "set-global-properties", 1},
    {"obj-table", "set-row-properties", 1}, {"obj-table", "set-table-values", 3}, {"obj-table", "set-table?", 1},
    {"obj-table", "show-cell-selection", 3}, {"obj-table", "top-visible-column", 0},
    {"obj-table", "top-visible-row", 0}, {"obj-window", "action-effect", 2}, {"obj-window", "activate", 0},
    {"obj-window", "active-window?", 0}, {"obj-window", "after-paint", 0}, {"obj-window", "animate-rect", 7},
    {"obj-window", "before-paint", 0}, {"obj-window", "blinds", 3}, {"obj-window", "bring-forward", 0},
    {"obj-window", "bring-to-front", 0}, {"obj-window", "capture-mouse", 0}, {"obj-window", "capture-window", 0},
    {"obj-window", "center-in", 2}, {"obj-window", "center-out", 2}, {"obj-window", "checkerboard", 2},
    {"obj-window", "children", 1}, {"obj-window", "clear", 0}, {"obj-window", "closable?", 0},
    {"obj-window", "close", 0}, {"obj-window", "copy", 0}, {"obj-window", "copy-bits", 1},
    {"obj-window", "copy-bits-from", 3}, {"obj-window", "copy-mask", 3}, {"obj-window", "cover-sides", 2},
    {"obj-window", "cut", 0}, {"obj-window", "deactivate", 0}, {"obj-window", "dissolve", 1},
    {"obj-window", "do-page-setup", 0}, {"obj-window", "draw-frame", 0}, {"obj-window", "draw-grow-icon", 0},
    {"obj-window", "end-scroll", 0}, {"obj-window", "find-handles-keys", 0}, {"obj-window", "find-in-children", 4},
    {"obj-window", "find-window", 2}, {"obj-window", "finishing-effect", 1}, {"obj-window", "for-each-child", 4},
    {"obj-window", "front-windoid", 0}, {"obj-window", "front-window", 0}, {"obj-window", "get-brother", 0},
    {"obj-window", "get-can-double-click?", 0}, {"obj-window", "get-click-zone", 0}, {"obj-window", "get-color", 0},
    {"obj-window", "get-color-disabled", 0}, {"obj-window", "get-color-hilight", 0},
    {"obj-window", "get-color-ref", 0}, {"obj-window", "get-color-shadow", 0}, {"obj-window", "get-content", 0},
    {"obj-window", "get-default?", 0}, {"obj-window", "get-edit?", 0}, {"obj-window", "get-effect", 0},
    {"obj-window", "get-erase?", 0}, {"obj-window", "get-floating?", 0}, {"obj-window", "get-frame-kind", 0},
    {"obj-window", "get-frame-thickness", 0}, {"obj-window", "get-frame-width", 0}, {"obj-window", "get-frame?", 0},
    {"obj-window", "get-modal", 0}, {"obj-window", "get-mouse", 0}, {"obj-window", "get-nb-pages", 1},
    {"obj-window", "get-nb-step", 1}, {"obj-window", "get-offscreen", 0}, {"obj-window", "get-offscreen-level", 0},
    {"obj-window", "get-offscreen?", 0}, {"obj-window", "get-opaque?", 0}, {"obj-window", "get-pages-range", 0},
    {"obj-window", "get-parent-rect", 1}, {"obj-window", "get-pixel", 4}, {"obj-window", "get-position", 0},
    {"obj-window", "get-pushed?", 0}, {"obj-window", "get-region", 0}, {"obj-window", "get-root-rect", 1},
    {"obj-window", "get-scroll-h", 0}, {"obj-window", "get-scroll-v", 0}, {"obj-window", "get-scroll?", 0},
    {"obj-window", "get-selection", 0}, {"obj-window", "get-size", 0}, {"obj-window", "get-size-x", 0},
    {"obj-window", "get-size-y", 0}, {"obj-window", "get-structure-rect", 1},
    {"obj-window", "get-structure-size", 0}, {"obj-window", "get-system", 0}, {"obj-window", "get-system-rect", 1},
    {"obj-window", "get-syswin", 0}, {"obj-window", "get-transfer-mode", 0}, {"obj-window", "get-update-rect", 1},
    {"obj-window", "get-view-rect", 1}, {"obj-window", "get-virtual-rect", 1}, {"obj-window", "get-visible?", 0},
    {"obj-window", "get-was-visible?", 0}, {"obj-window", "get-window-image", 3},
    {"obj-window", "get-window-rect", 1}, {"obj-window", "get-window-style", 0},
    {"obj-window", "get-zoom-factor", 0}, {"obj-window", "grow-window", 2}, {"obj-window", "hide-drag-feedback", 0},
    {"obj-window", "in-close?", 0}, {"obj-window", "key-down", 1}, {"obj-window", "last-windoid", 0},
    {"obj-window", "line-height", 0}, {"obj-window", "line-width", 0}, {"obj-window", "load-from-pathname", 1},
    {"obj-window", "loop-effect", 2}, {"obj-window", "mouse-down-c", 2}, {"obj-window", "mouse-drag-c", 2},
    {"obj-window", "mouse-move-c", 2}, {"obj-window", "mouse-up-c", 2}, {"obj-window", "move-window", 2},
    {"obj-window", "named", 1}, {"obj-window", "next-window", 0}, {"obj-window", "page-height", 0},
    {"obj-window", "page-width", 0}, {"obj-window", "paint", 0}, {"obj-window", "paste", 0},
    {"obj-window", "pixel-scroll", 2}, {"obj-window", "point-in-click-zone?", 2},
    {"obj-window", "point-in-view?", 2}, {"obj-window", "point-in-window?", 2}, {"obj-window", "pop-button", 0},
    {"obj-window", "popup-select", 3}, {"obj-window", "position-update", 2}, {"obj-window", "previous-window", 0},
    {"obj-window", "print-window", 3}, {"obj-window", "push-button", 0}, {"obj-window", "push-sides", 2},
    {"obj-window", "quick-dissolve", 1}, {"obj-window", "release-drag", 0}, {"obj-window", "release-mouse", 0},
    {"obj-window", "reset-window-style", 0}, {"obj-window", "reveal-sides", 2},
    {"obj-window", "right-mouse-drag", 2}, {"obj-window", "right-mouse-up", 2},
    {"obj-window", "rotate-offscreen", 0}, {"obj-window", "scroll", 3}, {"obj-window", "select-all", 0},
    {"obj-window", "send-backward", 0}, {"obj-window", "send-behind", 1}, {"obj-window", "send-to-back", 0},
    {"obj-window", "set-can-double-click?", 1}, {"obj-window", "set-click-zone", 1}, {"obj-window", "set-color", 1},
    {"obj-window", "set-color-disabled", 1}, {"obj-window", "set-color-hilight", 1},
    {"obj-window", "set-color-shadow", 1}, {"obj-window", "set-content", 1}, {"obj-window", "set-default?", 1},
    {"obj-window", "set-edit?", 1}, {"obj-window", "set-effect", 1}, {"obj-window", "set-erase?", 1},
    {"obj-window", "set-frame-kind", 1}, {"obj-window", "set-frame-thickness", 1}, {"obj-window", "set-frame?", 1},
    {"obj-window", "set-modal", 1}, {"obj-window", "set-mouse", 1}, {"obj-window", "set-offscreen-level", 1},
    {"obj-window", "set-offscreen?", 1}, {"obj-window", "set-opaque?", 1}, {"obj-window", "set-position", 1},
    {"obj-window", "set-pushed?", 1}, {"obj-window", "set-scroll?", 1}, {"obj-window", "set-selection", 1},
    {"obj-window", "set-size", 1}, {"obj-window", "set-transfer-mode", 1}, {"obj-window", "set-view-rect", 1},
    {"obj-window", "set-virtual-rect", 1}, {"obj-window", "set-was-visible?", 1},
    {"obj-window", "set-window-dirty", 1}, {"obj-window", "set-window-style", 1},
    {"obj-window", "show-drag-feedback", 0}, {"obj-window", "start-scroll", 0}, {"obj-window", "touch-rect?", 1},
    {"obj-window", "translate", 2}, {"obj-window", "translate-x", 2}, {"obj-window", "translate-y", 2},
    {"obj-window", "update-offscreen", 0}, {"obj-window", "use-copy-bits", 0}, {"obj-window", "user-visible?", 0},
    {"obj-window", "windoids", 1}, {"obj-window", "window-size-update", 2}, {"obj-window", "wipe-sides", 2},
    {"obj-window", "wipe-slash", 2}, {"obj-window", "with-printer", 1}, {"obj-window", "zoom-in", 2},
    {"obj-window", "zoom-out", 2},
    // text/
    {"Clone-Text-Window", "get-cloning-window", 0}, {"obj-plain-text", "auto-scroll", 0},
    {"obj-plain-text", "can-undo?", 0}, {"obj-plain-text", "ed-replace-char", 2},
    {"obj-plain-text", "execute-undo", 1}, {"obj-plain-text", "get-ascent", 1},
    {"obj-plain-text", "get-auto-scroll?", 0}, {"obj-plain-text", "get-bounds-rect", 3},
    {"obj-plain-text", "get-char", 1}, {"obj-plain-text", "get-drawing?", 0}, {"obj-plain-text", "get-end", 0},
    {"obj-plain-text", "get-full-line-only?", 0}, {"obj-plain-text", "get-height", 2},
    {"obj-plain-text", "get-length", 0}, {"obj-plain-text", "get-line", 1},
    {"obj-plain-text", "get-line-offset", 1}, {"obj-plain-text", "get-nb-lines", 0},
    {"obj-plain-text", "get-needed-height", 1}, {"obj-plain-text", "get-needed-width", 0},
    {"obj-plain-text", "get-offset", 2}, {"obj-plain-text", "get-password-char", 0},
    {"obj-plain-text", "get-point", 1}, {"obj-plain-text", "get-save-undo?", 0}, {"obj-plain-text", "get-start", 0},
    {"obj-plain-text", "get-text", 0}, {"obj-plain-text", "get-width", 0}, {"obj-plain-text", "group-actions", 1},
    {"obj-plain-text", "hide-caret", 0}, {"obj-plain-text", "insert-buffer", 2},
    {"obj-plain-text", "insert-string", 1}, {"obj-plain-text", "invert-bounds", 2},
    {"obj-plain-text", "move-char-left", 1}, {"obj-plain-text", "move-char-right", 1},
    {"obj-plain-text", "move-line-down", 1}, {"obj-plain-text", "move-line-up", 1},
    {"obj-plain-text", "redo-undo", 1}, {"obj-plain-text", "refresh-stream", 0},
    {"obj-plain-text", "set-auto-scroll?", 1}, {"obj-plain-text", "set-drawing?", 1},
    {"obj-plain-text", "set-full-line-only?", 1}, {"obj-plain-text", "set-password-char", 1},
    {"obj-plain-text", "set-save-undo?", 1}, {"obj-plain-text", "set-selection", 2},
    {"obj-plain-text", "set-text", 2}, {"obj-plain-text", "set-width", 1},
    {"obj-plain-text", "stop-current-undo", 0}, {"obj-plain-text", "text-activate-focus", 0},
    {"obj-plain-text", "text-backspace", 0}, {"obj-plain-text", "text-deactivate-focus", 0},
    {"obj-plain-text", "text-forward-delete", 0}, {"obj-plain-text", "text-key-down", 1},
    {"obj-plain-text", "update-lines", 0}, {"obj-plain-text", "without-auto-scroll", 1},
    {"obj-plain-text", "without-undo", 1}, {"obj-text", "add-linked-object", 3},
    {"obj-text", "clear-all-linked-objects", 0}, {"obj-text", "dispose-styled-text", 1},
    {"obj-text", "ed-line-end", 2}, {"obj-text", "ed-line-start", 1}, {"obj-text", "get-all-linked-objects", 0},
    {"obj-text", "get-font-background-color", 2}, {"obj-text", "get-font-color", 2},
    {"obj-text", "get-font-default-tab", 2}, {"obj-text", "get-font-interline", 2},
    {"obj-text", "get-font-justification", 2}, {"obj-text", "get-font-margin", 2}, {"obj-text", "get-font-size", 2},
    {"obj-text", "get-font-style", 2}, {"obj-text", "get-font-tabs", 2},
    {"obj-text", "get-linked-object-position", 1}, {"obj-text", "get-nb-run", 0},
    {"obj-text", "get-one-properties", 2}, {"obj-text", "get-picture-justification", 2}, {"obj-text", "get-run", 1},
    {"obj-text", "get-run-color", 1}, {"obj-text", "get-run-interval", 1}, {"obj-text", "get-style-res", 0},
    {"obj-text", "get-styled-text", 2}, {"obj-text", "get-text-font", 2}, {"obj-text", "get-text-style", 2},
    {"obj-text", "insert-picture", 1}, {"obj-text", "insert-styled-text", 1},
    {"obj-text", "insert-variable-space", 1}, {"obj-text", "remove-linked-object", 1},
    {"obj-text", "set-linked-object-text-visible?", 2}, {"obj-text", "set-old-edit-res", 1},
    {"obj-text", "set-picture-justification", 3}, {"obj-text", "set-style-res", 1},
    {"obj-text", "set-text-style", 3}, {"obj-text", "update-linked-object", 1},
    {"obj-text", "update-linked-objects", 2}, {"obj-text", "with-text-style", 2},
    {"obj-text", "without-line-update", 1}, {"obj-text-xml", "set-text-style", 3},
    // morva/
    {"obj-window", "apply-line-art", 1}, {"obj-window", "apply-mask", 2}, {"obj-window", "compute-mask", 2},
    {"obj-window", "get-morva-picture", 4}, {"obj-window", "init-mask", 1}, {"obj-window", "put-morva-picture", 4},
    // lexer/
    {"Charset", "match?", 1}, {"Charset", "setup-char", 2}, {"Charset", "setup-charset", 3},
    {"Charset", "setup-predicate", 1}, {"Charset", "setup-predicate-char", 3}, {"Lexer", "add-state", 1},
    {"Lexer", "get-current-state", 0}, {"Lexer", "get-handler", 0}, {"Lexer", "get-states", 0},
    {"Lexer", "get-stream-position", 0}, {"Lexer", "get-token", 0}, {"Lexer", "resume", 0},
    {"Lexer", "run-automaton", 3}, {"Lexer", "set-handler", 1}, {"Lexer", "set-next-state", 1},
    {"Lexer", "stop", 0}, {"Lexer", "suspend", 0}, {"Lexer-State", "add-trans", 1},
    {"Lexer-State", "get-transitions", 0}, {"Lexer-Trans", "get-buffer-action-internal", 0},
    {"Lexer-Trans", "get-callback", 0}, {"Lexer-Trans", "get-move", 0}, {"Lexer-Trans", "get-outcome", 0},
    {"Lexer-Trans", "set-buffer-action-internal", 1}, {"Lexer-Trans", "set-callback", 1},
    {"Lexer-Trans", "set-move", 1}, {"Lexer-Trans", "set-outcome", 1}, {"Lexer-Trans-Char", "get-trigger", 0},
    {"Lexer-Trans-Char", "set-trigger", 1}, {"Lexer-Trans-Charset", "get-charset", 0},
    {"Lexer-Trans-Charset", "set-charset-internal", 1}, {"Lexer-Trans-Pred", "get-predicate", 0},
    {"Lexer-Trans-Pred", "set-predicate-internal", 1}, {"Lexer-Trans-String", "get-target-string", 0},
    {"Lexer-Trans-String", "set-target-string", 1},
};

// Reads the value field of the symbol's own entry, with no class involved; the lookup inside a
// class goes through GetSymbolValueIn. The text is interned first, so asking for a name adds it to
// the symbol table if it was not there yet.
Value GlobalValue(const char* name) { return SymbolEntryOf(InternSymbol(name))->value; }

// Turns an arity code back into the source text of the lists, so that a reported line can be
// copied as it is: 2 gives "2", kArityRest alone gives "kRest", and kArityRest | 2 gives "kRest2".
std::string ArityText(uint32_t arity) {
  // Without the flag the code is just the count. Testing this first keeps the flag bit out of the
  // printed number.
  if (!(arity & kArityRest)) return std::to_string(arity);
  // Clearing the flag leaves the fixed count: kArityRest | 2 becomes 2.
  uint32_t fixed = arity & ~kArityRest;
  // Zero is written without a digit, because the constant is named kRest and there is no kRest0.
  return fixed == 0 ? "kRest" : "kRest" + std::to_string(fixed);
}

// Tells whether a value is a bare special word, by the numbers kSpecialWords uses. The reverse
// test needs it because there the only thing known about a symbol is what its entry holds, not
// which list it ought to be in.
bool IsSpecialWordValue(Value v) {
  // GetTag leaves the tag in the top byte, so shifting by 24 gives the number as the table writes
  // it: 0x2e000000 becomes 0x2e. SpecialFormsAndWords goes the other way with word << 24.
  uint32_t tag = GetTag(v) >> 24;
  // 0x23 and 0x33 to 0x35 lie in the gaps between the ranges, and a value with one of them is not
  // taken for a special word. The payload must be zero as well, since a value that carries
  // something beside the tag is not the bare word.
  return GetPayload(v) == 0 && ((tag >= 0x20 && tag <= 0x22) || (tag >= 0x24 && tag <= 0x32) || tag == 0x36);
}

// Every symbol of the table with a name, in table order.
std::vector<Value> NamedSymbols() {
  std::vector<Value> symbols;
  // SymbolTableSize bounds the places of the table, not the symbols in use: places whose name
  // field is 0 are skipped, since SymbolName is later called on what is returned here.
  for (int32_t i = 0; i < SymbolTableSize; i++)
    if (SymbolEntryOf(SymbolAt(i))->name != 0) symbols.push_back(SymbolAt(i));
  // The order of this vector decides the order of the reported lines, as both the scan for plain
  // names and the selectors in NativeMethods follow it.
  return symbols;
}

// A native method with the class that defined it: of the classes whose selector answers the same
// primitive, the one that every other descends from.
struct FoundMethod {
  // The class record, not its name symbol; the report converts it with GetClassName and
  // SymbolName.
  Value cls;
  Value selector;
  // Carried along for its arity, which spares the report a second lookup in the class.
  Value primitive;
};

// Works from the class tables instead of the global values, because a selector answered by several
// classes cannot be described by the one value and owner in its symbol entry. For each selector
// the classes are grouped by the primitive they answer, and each group is reduced to the class the
// others descend from. Without that reduction an inherited method would be reported again for its
// descendants.
std::vector<FoundMethod> NativeMethods(const std::vector<Value>& symbols) {
  // One walk over the symbols fills both vectors, as a symbol may name a class, be a selector,
  // both or neither.
  std::vector<Value> classes, selectors;
  for (Value s : symbols) {
    // A symbol counts as a class only when the record it holds gives that same symbol as its name.
    // Another variable that happens to hold the class is thus ignored, and no class is entered
    // twice.
    if (IsClassRecord(SymbolEntryOf(s)->value) && GetClassName(SymbolEntryOf(s)->value) == s)
      classes.push_back(SymbolEntryOf(s)->value);
    // Only symbols with a selector index can have a place in a method table; a negative value
    // means that none was given.
    if (SymbolEntryOf(s)->selector >= 0) selectors.push_back(s);
  }
  std::vector<FoundMethod> found;
  for (Value selector : selectors) {
    // Made anew for each selector, so a primitive registered under two selectors forms two groups
    // and needs a line for each.
    std::map<Value, std::vector<Value>> holders;  // primitive -> classes answering it
    // The classes are tried in the order they were collected, so each group keeps that order too.
    // The search for the root below does not rely on it, as a descendant may come before its
    // ancestor.
    for (Value cls : classes) {
      // The entry only answers whether the class has anything for the selector; END means it has
      // not. The value itself is read through GetSymbolValueIn.
      Value entry = GetClassEntry(cls, selector);
      // Both conditions are needed: the entry may be absent, and an entry that is there may lead
      // to something other than a primitive, which is no native method and belongs in no list.
      if (entry != END && GetTag(GetSymbolValueIn(cls, selector)) == TAG_PRIMITIVE)
        holders[GetSymbolValueIn(cls, selector)].push_back(cls);
    }
    // One group per primitive. A class that replaces an inherited native method by another answers
    // a different primitive, so it falls in a group of its own and is reported beside its
    // ancestor.
    for (const auto& [primitive, owners] : holders) {
      // Each owner is tried as the root, because the ancestor's place in the vector is not known.
      for (Value candidate : owners) {
        // Starts true and can only be turned false, so a class alone in its group stays the root
        // as long as it passes the test against its own name.
        bool root = true;
        // The root is the class from which all owners descend, itself included, so ClassIsA has to
        // hold for a class and its own name. With owners base, left and right, the last two
        // derived from base, base passes all three checks; left fails at base, which is no left,
        // and right fails the same way. Once root is false, && skips the remaining calls.
        for (Value other : owners) root = root && ClassIsA(other, GetClassName(candidate));
        if (root) found.push_back({candidate, selector, primitive});
      }
    }
  }
  // An inherited method appears once, under its ancestor; a selector implemented separately in two
  // classes appears twice, with a different primitive each time.
  return found;
}

// Derived from KernelTest for its start-up, since the tests read names that the modules must have
// registered before the body runs. The class adds nothing itself but gives the suite its own name.
class PrimitiveNamesTest : public KernelTest {};

// Looks up the listed names in the running system, so a name dropped or renamed in a module fails
// here, as does one whose arity changed. EXPECT rather than ASSERT lets one run show all the wrong
// lines.
TEST_F(PrimitiveNamesTest, EachPrimitiveHasItsArity) {
  for (const PrimitiveName& p : kPrimitives) {
    // The global value is enough here, as a plain primitive is found by its name without a class.
    Value v = GlobalValue(p.name);
    // The failed comparison shows only two tags, so the name is added to tell which line of the
    // list is meant.
    EXPECT_EQ(GetTag(v), TAG_PRIMITIVE) << p.name;
    // PrimitiveArity is asked only of a primitive; for a value of another tag the check above has
    // failed already and an arity would mean nothing.
    if (GetTag(v) == TAG_PRIMITIVE) {
      // Compares the full code with the rest flag: a primitive registered with kRest2 does not
      // match a line that says 2.
      EXPECT_EQ(PrimitiveArity(v), p.arity) << p.name;
    }
  }
}

// Checks the two kinds of syntax names side by side. A special form needs only the right tag, a
// special word the exact value.
TEST_F(PrimitiveNamesTest, SpecialFormsAndWords) {
  // Nothing beyond the tag is compared, so a form may be bound to another special value without a
  // change here.
  for (const char* name : kSpecialForms) EXPECT_EQ(GetTag(GlobalValue(name)), TAG_SPECIAL) << name;
  // Comparing whole values also shows that the payload is zero: quote must be 0x20000000 and let
  // 0x36000000. word is unsigned, so the shift into the top byte is well defined whatever the
  // number.
  for (const SpecialWord& w : kSpecialWords) EXPECT_EQ(GlobalValue(w.name), w.word << 24) << w.name;
}

// The forward check for methods. It would also accept a class that merely inherits the method, so
// on its own it does not prove who defines it; the reverse test does, by looking for the defining
// class in the list.
TEST_F(PrimitiveNamesTest, ClassesHoldTheirMethods) {
  for (const ClassMethod& m : kClassMethods) {
    // The line's class name must be bound to its class by now, because the record found there is
    // what the selector is looked up in.
    Value method = GetSymbolValueIn(GlobalValue(m.className), InternSymbol(m.selector));
    // Class and selector are both printed, since a selector alone can stand in several lines.
    EXPECT_EQ(GetTag(method), TAG_PRIMITIVE) << m.className << " " << m.selector;
    // Keeps PrimitiveArity away from a value that is no primitive, so a missing method costs one
    // failure and the loop goes on.
    if (GetTag(method) == TAG_PRIMITIVE) {
      EXPECT_EQ(PrimitiveArity(method), m.arity) << m.className << " " << m.selector;
    }
  }
}

// The other way: a name the modules registered that no list holds fails, with the line to add.
TEST_F(PrimitiveNamesTest, EveryRegisteredNameIsListed) {
  // std::string keys make the lookups compare text; sets of const char* would compare addresses
  // and find nothing for names read from the symbol table.
  std::set<std::string> listed, forms, words;
  // Only the names go in: a name listed with the wrong arity is the concern of the forward test
  // and is not reported again here.
  for (const PrimitiveName& p : kPrimitives) listed.insert(p.name);
  for (const char* name : kSpecialForms) forms.insert(name);
  for (const SpecialWord& w : kSpecialWords) words.insert(w.name);
  // Pairs of class and selector, because neither part is unique by itself: get-selection stands
  // under both obj-menu and obj-window, and obj-table has a line for each of its many selectors.
  std::set<std::pair<std::string, std::string>> methods;
  for (const ClassMethod& m : kClassMethods) methods.insert({m.className, m.selector});

  // Gathers a line for each unlisted name instead of failing at the first, so one run shows the
  // full set to add.
  std::string missing;
  // Taken once and used for both passes, the scan of global values and the search of the class
  // tables, so that they work on the same symbols.
  std::vector<Value> symbols = NamedSymbols();
  // First pass, over the global values. It finds plain primitives, forms, words and the methods
  // whose selector has a class as owner; methods that show only in the class tables are left to
  // the second pass.
  for (Value s : symbols) {
    std::string name = SymbolName(s);
    // The owner is needed beside the value, because the value alone does not show whether a
    // primitive is a plain one or a class method.
    Value v = SymbolEntryOf(s)->value, owner = SymbolEntryOf(s)->owner;
    // A selector that one class alone answers keeps its method as its global value, owned by it.
    if (GetTag(v) == TAG_PRIMITIVE && IsClassRecord(owner)) {
      // The owner's name completes the key, so the method is looked for in kClassMethods and not
      // in kPrimitives. Testing for a class owner before the plain case matters: in the other
      // order, a method properly listed under its class would be reported as an unlisted plain
      // primitive.
      std::string cls = SymbolName(GetClassName(owner));
      // The pair must match, so a selector listed for another class does not count.
      if (!methods.count({cls, name}))
        missing += "  {\"" + cls + "\", \"" + name + "\", " + ArityText(PrimitiveArity(v)) + "},\n";
    } else if (GetTag(v) == TAG_PRIMITIVE && !listed.count(name)) {
      // For an unlisted add-ptr the text would be {"add-ptr", kRest1}, which goes into kPrimitives
      // under the comment of the folder that registers it.
      missing += "  {\"" + name + "\", " + ArityText(PrimitiveArity(v)) + "},\n";
    }
    // Independent of the primitive cases, since a value has a single tag. No ready line is made
    // for a form, only its name, because kSpecialForms holds plain strings.
    if (GetTag(v) == TAG_SPECIAL && !forms.count(name)) missing += "  special form \"" + name + "\"\n";
    // The report gives the name without its number, which has to be added by hand in
    // kSpecialWords.
    if (IsSpecialWordValue(v) && !words.count(name)) missing += "  special word \"" + name + "\"\n";
  }
  // Second pass, over the class tables, for selectors that several classes answer and whose symbol
  // entry therefore cannot stand for all of them. Each method arrives here once, already reduced
  // to its defining class.
  for (const FoundMethod& m : NativeMethods(symbols)) {
    // Both names are read from symbols, the class's by way of its record, so that they can be
    // compared as text with the list.
    std::string cls = SymbolName(GetClassName(m.cls)), selector = SymbolName(m.selector);
    // Reported under the defining class, which is also the class the new line must name; a line
    // for a descendant would satisfy ClassesHoldTheirMethods but not this check.
    if (!methods.count({cls, selector}))
      missing += "  {\"" + cls + "\", \"" + selector + "\", " + ArityText(PrimitiveArity(m.primitive)) + "},\n";
  }
  // The string is printed a second time through the message because Google Test shows a compared
  // string in escaped form, while the streamed copy keeps its line breaks and quotes and can be
  // pasted into the lists.
  EXPECT_EQ(missing, "") << "registered but in no list:\n" << missing;
}

}  // namespace
