% N queens by placing each queen in turn where no queen placed before attacks it: all 92 answers
% of eight queens, and the first answer of twelve.
queens(N, Qs) :- range(1, N, Ns), place(Ns, [], Qs).
place([], Qs, Qs).
place(Unplaced, Safe, Qs) :- sel(Q, Unplaced, Rest), safe(Q, Safe), place(Rest, [Q|Safe], Qs).
safe(Q, Safe) :- no_attack(Safe, Q, 1).
no_attack([], _, _) :- !.
no_attack([Y|Ys], X, N) :- X =\= Y + N, X =\= Y - N, N1 is N + 1, no_attack(Ys, X, N1).
sel(X, [X|Xs], Xs).
sel(X, [Y|Ys], [Y|Zs]) :- sel(X, Ys, Zs).
range(N, N, [N]) :- !.
range(M, N, [M|Ns]) :- M < N, M1 is M + 1, range(M1, N, Ns).
answers(queens8, All) :- findall(Qs, queens(8, Qs), All).
answers(queens12, [Qs]) :- queens(12, Qs), !.
work(queens8) :- ( between(1, 30, _), findall(Qs, queens(8, Qs), _), fail ; true ).
work(queens12) :- ( between(1, 100, _), once(queens(12, _)), fail ; true ).
