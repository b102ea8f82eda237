// Text view tests: a Kavrel class of plain text views, evaluated after the window and paint
// libraries (tests/support/window_support.h).
#pragma once

// - the class txt (a subclass of obj-plain-text) keeps in `undos` the records it is sent with
//   save-undo, notes refresh-stream, adjust-scroll (while `note-adjust` is true) and scroll-window
//   (which then scrolls by pixels), hands the focus events to text-activate-focus and
//   text-deactivate-focus and the mouse events to the text, and drags the selection;
// - (text-view name parent v h width height property...) opens and shows one in Liberation Mono 12;
// - (reset-undos) empties `undos`.
extern const char kTextViewLibrary[];
