% Naive reverse of a thirty-element list.
app([], L, L).
app([X|R], L, [X|R2]) :- app(R, L, R2).
nrev([], []).
nrev([X|R], Y) :- nrev(R, R1), app(R1, [X], Y).
thirty(L) :- numlist(1, 30, L).
answers(nrev, [R]) :- thirty(L), nrev(L, R).
work(nrev) :- thirty(L), ( between(1, 8000, _), nrev(L, _), fail ; true ).
