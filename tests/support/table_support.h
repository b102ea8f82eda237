// Tables in window tests: a Kavrel class of tables inside the window `w`.
#pragma once

// Evaluated after the window library: the class tab (a subclass of obj-table) notes adjust-scroll
// and show-cell-selection; (make-tab properties) makes, links and opens a tab of 300 x 100 at the
// top left of w.
extern const char kTableLibrary[];
