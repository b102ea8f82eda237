% The rules of the family tree whose facts tests/kernel/family_tree.awk writes, as
% tests/kernel/family_rules.kv states them.
parent(X, Y) :- father(X, Y).
parent(X, Y) :- mother(X, Y).
ancestor(A, D) :- parent(A, D).
ancestor(A, D) :- parent(A, X), ancestor(X, D).
sibling(X, Y) :- father(F, X), father(F, Y), mother(M, X), mother(M, Y), X \== Y.
cousin(X, Y) :- parent(PX, X), sibling(PX, PY), parent(PY, Y).
