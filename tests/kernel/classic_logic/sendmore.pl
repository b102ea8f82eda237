% SEND + MORE = MONEY, a distinct digit a letter, column by column from the right: every answer.
sel(X, [X|Xs], Xs).
sel(X, [Y|Ys], [Y|Zs]) :- sel(X, Ys, Zs).
send([S, E, N, D, M, O, R, Y]) :-
    sel(D, [0, 1, 2, 3, 4, 5, 6, 7, 8, 9], R1), sel(E, R1, R2),
    Y is (D + E) mod 10, C1 is (D + E) // 10, sel(Y, R2, R3),
    sel(N, R3, R4), sel(R, R4, R5),
    E =:= (N + R + C1) mod 10, C2 is (N + R + C1) // 10,
    sel(O, R5, R6), N =:= (E + O + C2) mod 10, C3 is (E + O + C2) // 10,
    sel(S, R6, R7), S > 0, sel(M, R7, _), M > 0,
    O =:= (S + M + C3) mod 10, M =:= (S + M + C3) // 10.
answers(sendmore, All) :- findall(L, send(L), All).
work(sendmore) :- ( between(1, 40, _), findall(L, send(L), _), fail ; true ).
