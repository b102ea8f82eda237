% 50,000 facts fact([k, N], N), asked 40,000 times with the second argument bound, and 40,000
% times with the first, a list.
:- dynamic fact/2.
:- discontiguous answers/2, work/1.
:- initialization(forall(between(1, 50000, N), assertz(fact([k, N], N)))).
by_value(V, K) :- ( fact(K0, V) -> K = K0 ; K = none ).
by_key(N, V) :- ( fact([k, N], V0) -> V = V0 ; V = none ).
asked(Ask, From) :- To is From + 999, forall(between(From, To, N), call(Ask, N, _)).
answers('facts-value', Ks) :- maplist(by_value, [1, 2, 25000, 49999, 50000, 50001, 0], Ks).
work('facts-value') :- forall(between(1, 40, _), asked(by_value, 49001)).
answers('facts-key', Vs) :- maplist(by_key, [1, 2, 25000, 49999, 50000, 50001, 0], Vs).
work('facts-key') :- forall(between(1, 40, _), asked(by_key, 49001)).
