% The zebra puzzle: five houses, fourteen clues besides the houses' own, one answer.
houses([house(_, norwegian, _, _, _), _, house(_, _, _, milk, _), _, _]).
right_of(A, B, [B, A|_]).
right_of(A, B, [_|Y]) :- right_of(A, B, Y).
next_to(A, B, [A, B|_]).
next_to(A, B, [B, A|_]).
next_to(A, B, [_|Y]) :- next_to(A, B, Y).
elem(X, [X|_]).
elem(X, [_|Y]) :- elem(X, Y).
zebra(Hs) :-
    houses(Hs),
    elem(house(red, english, _, _, _), Hs), elem(house(_, spanish, dog, _, _), Hs),
    elem(house(green, _, _, coffee, _), Hs), elem(house(_, ukrainian, _, tea, _), Hs),
    right_of(house(green, _, _, _, _), house(ivory, _, _, _, _), Hs),
    elem(house(_, _, snails, _, winstons), Hs), elem(house(yellow, _, _, _, kools), Hs),
    next_to(house(_, _, _, _, chesterfields), house(_, _, fox, _, _), Hs),
    next_to(house(_, _, _, _, kools), house(_, _, horse, _, _), Hs),
    elem(house(_, _, _, juice, luckies), Hs), elem(house(_, japanese, _, _, parliaments), Hs),
    next_to(house(_, norwegian, _, _, _), house(blue, _, _, _, _), Hs),
    elem(house(_, _, zebra, _, _), Hs), elem(house(_, _, _, water, _), Hs).
answers(zebra, [Hs]) :- zebra(Hs).
work(zebra) :- ( between(1, 60, _), once(zebra(_)), fail ; true ).
