% Writes terms as the logic engine's programs display them: a list or a compound term f(a, b) as
% (f a b), every other term as SWI-Prolog writes it.
sexp([]) :- !, write('()').
sexp([H|T]) :- !, write('('), sexp(H), sexp_tail(T), write(')').
sexp(X) :- compound(X), !, X =.. [F|Args], write('('), write(F), forall(member(A, Args), (write(' '), sexp(A))), write(')').
sexp(X) :- write(X).
sexp_tail([]) :- !.
sexp_tail([H|T]) :- !, write(' '), sexp(H), sexp_tail(T).
sexp_tail(X) :- write(' . '), sexp(X).
% Each benchmark's name, then its answers one a line.
show(Names) :- forall(member(B, Names), (writeln(B), answers(B, L), forall(member(A, L), (sexp(A), nl)))).
