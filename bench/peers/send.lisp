; Message sending to an instance method that reads and writes a slot (bench/send.kv).
(defclass account () ((balance :initform 0 :accessor balance)))
(defgeneric deposit (account amount))
(defmethod deposit ((a account) amount) (setf (balance a) (+ (balance a) amount)))
(defun deposits (n)
  (let ((a (make-instance 'account)) (i 0))
    (loop while (< i n) do (deposit a 2) (setq i (+ i 1)))
    (balance a)))
(format t "~a~%" (deposits 2000000))
