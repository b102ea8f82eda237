; tak 18 12 6, a hundred times (bench/tak.kv).
(define (tak x y z) (if (< y x) (tak (tak (- x 1) y z) (tak (- y 1) z x) (tak (- z 1) x y)) z))
(define (iterate times) (let loop ((i 0) (result #f)) (if (= i times) result (loop (+ i 1) (tak 18 12 6)))))
(display (iterate 100))
(newline)
