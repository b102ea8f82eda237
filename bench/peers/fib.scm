; fib 25, twenty times (bench/fib.kv).
(define (fib n) (if (< n 2) n (+ (fib (- n 1)) (fib (- n 2)))))
(define (iterate times) (let loop ((i 0) (result #f)) (if (= i times) result (loop (+ i 1) (fib 25)))))
(display (iterate 20))
(newline)
