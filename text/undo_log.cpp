// The steps of a text view's undo bookkeeping.
#include "text/undo_log.h"

#include "text/plain_text.h"

// An edit's records gather on a chain, each pushed at the head, until EndEdit hands the chain over
// or DropEdit forgets it; the recording and grouping switches answer their old value so a caller
// can put it back.
bool UndoLog::Record(bool on) {
  const bool was = recording_;
  recording_ = on;
  return was;
}

void UndoLog::BeginEdit() { editing_ = true; }

TextUndo* UndoLog::EndEdit() {
  editing_ = false;
  TextUndo* head = recording_ ? chain_ : nullptr;
  // Cleared with recording off too, so the next edit's first Push links to null.
  chain_ = nullptr;
  return head;
}

void UndoLog::DropEdit() {
  chain_ = nullptr;
  if (!grouping_) editing_ = false;
}

void UndoLog::OpenAction(int16_t kind) { actionKind_ = kind; }

void UndoLog::CloseAction() { actionKind_ = 0; }

void UndoLog::Push(TextUndo* record) {
  record->next = chain_;
  chain_ = record;
}

bool UndoLog::Group(bool on) {
  const bool was = grouping_;
  grouping_ = on;
  return was;
}
