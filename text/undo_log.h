// A text view's undo bookkeeping: whether records are made, the edit in progress (its chain of
// records, newest first), the insertion or deletion action open in it, and whether group-actions
// holds the edit open. The state is private; undo_log.cpp alone changes it.
#pragma once

#include <cstdint>

class TextUndo;

class UndoLog {
 public:
  bool Recording() const { return recording_; }
  bool Editing() const { return editing_; }
  bool Grouping() const { return grouping_; }
  // kUndoInsertion, kUndoDeletion, or 0 with no action open.
  int16_t ActionKind() const { return actionKind_; }
  TextUndo* Chain() const { return chain_; }

  // Records on or off; answers whether they were on.
  bool Record(bool on);
  void BeginEdit();
  // Ends the edit and answers its chain when records are on (null otherwise); the log keeps none.
  TextUndo* EndEdit();
  // Forgets the chain, which then reaches no one; the edit ends unless group-actions holds it.
  void DropEdit();
  void OpenAction(int16_t kind);
  void CloseAction();
  // The record of the action just closed joins the head of the chain.
  void Push(TextUndo* record);
  // group-actions holds the edit open, or lets it go; answers whether it held it before.
  bool Group(bool on);

 private:
  bool recording_ = false;
  bool editing_ = false;
  bool grouping_ = false;
  int16_t actionKind_ = 0;
  TextUndo* chain_ = nullptr;
};
