// Function bodies compiled on their first call into trees of native operations, kept beside their
// functions until the function dies or its code changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/code_marks.h"
#include "kernel/frame.h"
#include "kernel/value.h"

struct CodeNode;

// Memory for the nodes of one body, given back all at once.
class CodeArena {
 public:
  void* Allocate(size_t bytes);

 private:
  std::vector<std::unique_ptr<uint8_t[]>> chunks_;
  size_t used_ = 0;
  size_t size_ = 0;
};

// A node of the source as the body was compiled from it, the marks bits left out.
struct SourceWords {
  uint32_t offset;
  uint32_t first;
  uint32_t second;
};

struct CompiledBody {
  Value function;   // the function, syntax or gamma whose body this is
  uint32_t writes;  // CodeWrites when the body was last found to match its source
  CodeNode* root = nullptr;
  uint8_t required = 0;
  bool rest = false;
  uint16_t locals = 0;
  int active = 0;          // activations running it
  bool retired = false;    // replaced or dropped: deleted when its last activation ends
  std::vector<SourceWords> source;  // every pair and variable reference the nodes were made from
  std::vector<Value> held;          // the values its nodes hold, kept while it runs
  CodeArena arena;
};

// Runs the body of a function, syntax or gamma whose frame is current with its slots filled.
Value RunBody(Value function, LambdaFrame* frame);
// The compiled body of a function, syntax or gamma, compiled or checked against its source now;
// null when it runs from its list.
CompiledBody* BodyFor(Value function);
// Deletes a body replaced or dropped while it ran, once its last activation has ended.
void ForgetRetiredBody(CompiledBody* body);

// An activation of a body: the body lives while one runs it.
class Activation {
 public:
  explicit Activation(CompiledBody* body) : body_(body) { body_->active++; }
  ~Activation() {
    if (--body_->active == 0 && body_->retired) ForgetRetiredBody(body_);
  }
  Activation(const Activation&) = delete;
  Activation& operator=(const Activation&) = delete;

 private:
  CompiledBody* body_;
};
// After a change of code: true, with the body's count brought up to date, when the nodes it was
// made from still hold what they held.
bool SourceStillMatches(CompiledBody* body);
// True when the body still matches its source, so that a running activation may go on with it.
inline bool BodyIsCurrent(CompiledBody* body) { return body->writes == CodeWrites || SourceStillMatches(body); }

// Marks the values held by the bodies that are running (their source may be gone).
void MarkRunningBodies();
// After the collector's marking: drops the bodies of dead functions and those whose source
// changed, and marks the source nodes of the others afresh.
void DropDeadBodies();
// Deletes every body and clears the marks, while the memory they were made from goes.
void ForgetAllBodies();
// The compiler: a body's nodes from its source, or null when the body cannot be compiled.
std::unique_ptr<CompiledBody> CompileBody(Value function);
