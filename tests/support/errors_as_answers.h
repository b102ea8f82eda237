// Kavrel source that the tests' child programs begin with, so that what they print can be compared.
#pragma once

// Errors are caught and answered as (error kind code culprit) instead of shown in their alert:
// `(try f)` calls f under a catch for toplevel and answers f's value or the error caught;
// `(wait-for name)` waits until the file of the name exists.
inline constexpr char kErrorsAsAnswers[] = R"(
(define caught nil)
(define reporter (new-class 'reporter))
(reporter (define (error-trap _kind _code _culprit _self _a _b) (set! caught (list 'error _kind _code _culprit))))
(set! Error-Handler reporter)
(define (try _f) (set! caught nil) (let ((_r (catch 'toplevel (_f)))) (or caught _r)))
(define (wait-for _name) (while (not (file-exists? _name)) (sleep-milliseconds 20)) _name)
)";
