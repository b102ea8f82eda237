// Function bodies compiled on their first call, kept in a table by the node of their function until
// the function dies or the nodes their code was made from change.
#include "kernel/compiled_body.h"

#include <algorithm>

#include "kernel/code_nodes.h"
#include "kernel/collector.h"
#include "kernel/eval_internals.h"

namespace {

constexpr size_t kFirstArenaChunk = 256;  // bytes; most bodies are small, and each chunk doubles
constexpr size_t kLargestArenaChunk = 8192;
constexpr uint32_t kFirstTableSize = 256;  // entries; a power of two

// A function's node offset and its body; a body that cannot be compiled is tried again only
// after a change of code.
struct Entry {
  uint32_t key;  // 0: free
  uint32_t failedAt;
  CompiledBody* body;
};

std::vector<Entry> table(kFirstTableSize);
uint32_t entries = 0;
std::vector<CompiledBody*> retired;  // replaced or dropped while running
bool marksOutdated = false;          // some nodes are marked for bodies no longer in the table

uint32_t Home(uint32_t key, size_t size) { return ((key >> 3) * 2654435761u) & static_cast<uint32_t>(size - 1); }

[[gnu::always_inline]] inline Entry* Lookup(uint32_t key) {
  size_t mask = table.size() - 1;
  for (uint32_t i = Home(key, table.size());; i = (i + 1) & mask)
    if (table[i].key == key || table[i].key == 0) return &table[i];
}

void Rehash(size_t size) {
  std::vector<Entry> old(size);
  old.swap(table);
  for (const Entry& e : old)
    if (e.key) *Lookup(e.key) = e;
}

Entry* Insert(uint32_t key) {
  if ((entries + 1) * 2 > table.size()) Rehash(table.size() * 2);
  Entry* e = Lookup(key);
  if (e->key == 0) {
    *e = Entry{key, 0, nullptr};
    entries++;
  }
  return e;
}

// A body no longer in the table lives on while an activation runs it; its marks stay until the
// next collection renews them.
void Retire(CompiledBody* body) {
  marksOutdated = true;
  if (body->active > 0) {
    body->retired = true;
    retired.push_back(body);
  } else {
    delete body;
  }
}

void MarkSource(const CompiledBody& body) {
  for (const SourceWords& w : body.source) MarkCodeNode(TAG_LIST | w.offset);
}

// The nodes of code marked again from the bodies in the table and those retired.
void MarkCodeNodesAfresh() {
  marksOutdated = false;
  ClearCodeNodeMarks();
  for (const Entry& e : table)
    if (e.body) MarkSource(*e.body);
  for (const CompiledBody* body : retired) MarkSource(*body);
}

bool Matches(const SourceWords& w) {
  const Node* n = NodeOf(w.offset);
  return (n->first & ~(kMarkBit | kPermanentBit)) == w.first && n->second == w.second;
}

}  // namespace

void ForgetRetiredBody(CompiledBody* body) {
  retired.erase(std::find(retired.begin(), retired.end(), body));
  delete body;
  marksOutdated = true;
}

void* CodeArena::Allocate(size_t bytes) {
  bytes = (bytes + 7) & ~size_t{7};
  if (used_ + bytes > size_) {
    size_ = std::max(bytes, size_ == 0 ? kFirstArenaChunk : std::min(2 * size_, kLargestArenaChunk));
    chunks_.emplace_back(new uint8_t[size_]());
    used_ = 0;
  }
  void* p = chunks_.back().get() + used_;
  used_ += bytes;
  return p;
}

bool SourceStillMatches(CompiledBody* body) {
  for (const SourceWords& w : body->source)
    if (!Matches(w)) return false;
  body->writes = CodeChanges.writes;
  return true;
}

namespace {

// The body of a function not found current at the count of writes: checked against its source,
// compiled anew, or compiled for the first time.
[[gnu::noinline]] CompiledBody* CheckOrMakeBody(Value function) {
  uint32_t key = GetPayload(function);
  Entry* e = Insert(key);
  if (CompiledBody* body = e->body) {
    if (BodyIsCurrent(body)) return body;
    e->body = nullptr;
    Retire(body);
    NoteCodeChange();
  } else if (e->failedAt == CodeChanges.writes + 1) {
    return nullptr;
  }
  std::unique_ptr<CompiledBody> made = CompileBody(function);
  if (!made) {
    e->failedAt = CodeChanges.writes + 1;
    return nullptr;
  }
  MarkSource(*made);
  e->body = made.release();
  return e->body;
}

}  // namespace

CompiledBody* BodyFor(Value function) {
  uint32_t key = GetPayload(function);
  const Entry* e = Lookup(key);
  if (e->key == key && e->body && e->body->writes == CodeChanges.writes) return e->body;
  return CheckOrMakeBody(function);
}

Value RunBody(Value function, LambdaFrame* frame) {
  if (CompiledBody* body = BodyFor(function)) return RunCompiledBody(body, frame);
  return EvalFunctionBody(Cdr(Cdr(function)));
}

void MarkRunningBodies() {
  for (const Entry& e : table)
    if (e.body && e.body->active > 0)
      for (const Value* field : e.body->held) MarkValue(*field);
  for (CompiledBody* body : retired)
    for (const Value* field : body->held) MarkValue(*field);
}

void DropDeadBodies() {
  bool dropped = false;
  for (Entry& e : table) {
    if (!e.key) continue;
    bool live = NodeSurvivesCollection(e.key);
    if (live && (!e.body || BodyIsCurrent(e.body))) continue;
    if (e.body) {
      Retire(e.body);
      dropped = true;
    }
    e = Entry{0, 0, nullptr};
    entries--;
  }
  Rehash(table.size());
  if (dropped) NoteCodeChange();
  if (marksOutdated) MarkCodeNodesAfresh();
}

void ForwardBodies(Value (*forwarded)(Value)) {
  auto forwardBody = [forwarded](CompiledBody& body) {
    body.function = forwarded(body.function);
    for (Value* field : body.held) *field = forwarded(*field);
    for (SourceWords& words : body.source) {
      words.offset = GetPayload(forwarded(TAG_LIST | words.offset));
      words.first = forwarded(words.first);
      words.second = forwarded(words.second);
    }
  };
  for (Entry& e : table) {
    if (!e.key) continue;
    if (e.body) forwardBody(*e.body);
    e.key = GetPayload(forwarded(TAG_LIST | e.key));
  }
  Rehash(table.size());
  for (CompiledBody* body : retired) forwardBody(*body);
  MarkCodeNodesAfresh();
}

void ForgetAllBodies() {
  for (Entry& e : table) delete e.body;
  table.assign(kFirstTableSize, Entry{0, 0, nullptr});
  entries = 0;
  for (CompiledBody* body : retired) delete body;
  retired.clear();
  ClearCodeNodeMarks();
  marksOutdated = false;
  NoteCodeChange();
}
