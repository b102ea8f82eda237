; Global functions and variables in a loop (bench/globals.kv).
(defparameter *limit* 3000000)
(defparameter *step* 2)
(defparameter *total* 0)
(defun add-step () (setq *total* (+ *total* *step*)))
(defun count-up () (let ((i 0)) (loop while (< i *limit*) do (add-step) (setq i (+ i 1))) *total*))
(format t "~a~%" (count-up))
