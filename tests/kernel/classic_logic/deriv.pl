% Symbolic differentiation, Warren's four expressions: ops8, divide10, log10 and times10.
d(U + V, X, DU + DV) :- !, d(U, X, DU), d(V, X, DV).
d(U - V, X, DU - DV) :- !, d(U, X, DU), d(V, X, DV).
d(U * V, X, DU * V + U * DV) :- !, d(U, X, DU), d(V, X, DV).
d(U / V, X, (DU * V - U * DV) / pow(V, 2)) :- !, d(U, X, DU), d(V, X, DV).
d(pow(U, N), X, DU * N * pow(U, N1)) :- !, integer(N), N1 is N - 1, d(U, X, DU).
d(-U, X, -DU) :- !, d(U, X, DU).
d(exp(U), X, exp(U) * DU) :- !, d(U, X, DU).
d(log(U), X, DU / U) :- !, d(U, X, DU).
d(X, X, 1) :- !.
d(_, _, 0).
expressions([(x + 1) * ((pow(x, 2) + 2) * (pow(x, 3) + 3)),
             x / x / x / x / x / x / x / x / x / x,
             log(log(log(log(log(log(log(log(log(log(x)))))))))),
             x * x * x * x * x * x * x * x * x * x]).
derivative(E, R) :- d(E, x, R).
answers(deriv, Rs) :- expressions(Es), maplist(derivative, Es, Rs).
work(deriv) :- expressions(Es), ( between(1, 10000, _), maplist(derivative, Es, _), fail ; true ).
