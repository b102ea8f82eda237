; Global functions and variables in a loop (bench/globals.kv).
(define limit 3000000)
(define step 2)
(define total 0)
(define (add-step) (set! total (+ total step)))
(define (count-up) (let loop ((i 0)) (when (< i limit) (add-step) (loop (+ i 1)))) total)
(display (count-up))
(newline)
