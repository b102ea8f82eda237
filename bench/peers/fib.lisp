; fib 25, twenty times (bench/fib.kv).
(defun fib (n) (if (< n 2) n (+ (fib (- n 1)) (fib (- n 2)))))
(defun iterate (times) (let ((result nil)) (dotimes (i times) (setq result (fib 25))) result))
(format t "~a~%" (iterate 20))
