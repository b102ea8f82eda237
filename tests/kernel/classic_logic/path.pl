% A path search over 2,000 edges with a list of the nodes visited: 500 nodes with four edges each,
% drawn by a fixed sequence; the first path found from node 1 to each of seven others.
:- dynamic edge/2.
make_edges :- make_edges(1, 1).
make_edges(I, _) :- I > 500, !.
make_edges(I, S0) :- next_edges(I, 4, S0, S), I1 is I + 1, make_edges(I1, S).
next_edges(_, 0, S, S) :- !.
next_edges(I, K, S0, S) :-
    S1 is (S0 * 75 + 74) mod 65537, J is S1 mod 500 + 1, assertz(edge(I, J)),
    K1 is K - 1, next_edges(I, K1, S1, S).
:- initialization(make_edges).
path(X, X, V, V).
path(X, Y, V, P) :- edge(X, Z), nonmember(Z, V), path(Z, Y, [Z|V], P).
nonmember(X, L) :- elem(X, L), !, fail.
nonmember(_, _).
elem(X, [X|_]).
elem(X, [_|T]) :- elem(X, T).
path_to(T, P) :- path(1, T, [1], P), !.
targets([2, 50, 137, 200, 300, 400, 499]).
answers(path, Ps) :- targets(Ts), maplist(path_to, Ts, Ps).
work(path) :- targets(Ts), ( between(1, 3, _), maplist(path_to, Ts, _), fail ; true ).
