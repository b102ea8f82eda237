; tak 18 12 6, a hundred times (bench/tak.kv).
(defun tak (x y z) (if (< y x) (tak (tak (- x 1) y z) (tak (- y 1) z x) (tak (- z 1) x y)) z))
(defun iterate (times) (let ((result nil)) (dotimes (i times) (setq result (tak 18 12 6))) result))
(format t "~a~%" (iterate 100))
