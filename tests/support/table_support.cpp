// Tables in window tests.
#include "tests/support/table_support.h"

// Kavrel source that makes a table class whose scroll and selection handlers only log through
// `note`, and a maker that sets parent and initargs before linking and opening the table.
const char kTableLibrary[] = R"(
(define tab (new-class 'tab obj-table))
(tab (defslot name :default nil))
(tab (defslot parent :default nil))
(tab (defslot constructor-list :default nil))
(tab (define (adjust-scroll) (note 'adjust-scroll)))
(tab (define (show-cell-selection _c _r _on) (note 'show _c _r _on)))
(define (make-tab _props)
  (let ((_t (make-instance tab)))
    (put! _t parent w)
    (put! _t constructor-list (list (list :initargs (append '(:position (0 . 0) :size (100 . 300)) _props) nil)))
    (_t (link-object))
    (_t (open))
    _t))
)";
