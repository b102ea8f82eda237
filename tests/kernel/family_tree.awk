# Writes a family tree of people p1, p2, ... over seven generations as logic facts: person, male,
# female, father and mother, each predicate's facts together in the order of the people.
# Usage: awk -v syntax=kv|pl [-v people=2000] -f family_tree.awk
# The tree is the same on every machine: a Park-Miller generator, whose products stay within the
# 53 bits that awk's numbers hold exactly. The first generation has no parents; in each later one
# every child has a father and a mother of the generation before, who are not brother and sister.
function rnd() { seed = (seed * 16807) % 2147483647; return seed / 2147483647 }
function born(g) { n++; gen[n] = g; male[n] = rnd() < 0.5; return n }
function fact(name, a, b) {
  if (syntax == "pl") printf "%s(p%d%s).\n", name, a, b ? ", p" b : ""
  else printf "(defclause (%s p%d%s))\n", name, a, b ? " p" b : ""
}
BEGIN {
  if (people == "") people = 2000
  seed = 4711
  generations = 7
  for (i = 0; i < int(people * 0.155); i++) born(0)
  for (g = 0; g < generations - 1 && n < people; g++) {
    men = women = 0
    for (p = 1; p <= n; p++)
      if (gen[p] == g) { if (male[p]) man[++men] = p; else woman[++women] = p }
    for (i = 1; i <= men && women > 0 && n < people; i++) {
      m = man[i]
      for (tries = 0; tries < 4; tries++) {
        j = 1 + int(rnd() * women)
        w = woman[j]
        if (!dad[m] || dad[m] != dad[w]) break
      }
      if (dad[m] && dad[m] == dad[w]) continue
      woman[j] = woman[women--]
      children = 1 + int(rnd() * 3.1)
      for (k = 0; k < children && n < people; k++) {
        c = born(g + 1)
        dad[c] = m
        mum[c] = w
      }
    }
  }
  for (i = 1; i <= n; i++) fact("person", i)
  for (i = 1; i <= n; i++) if (male[i]) fact("male", i)
  for (i = 1; i <= n; i++) if (!male[i]) fact("female", i)
  for (i = 1; i <= n; i++) if (dad[i]) fact("father", dad[i], i)
  for (i = 1; i <= n; i++) if (mum[i]) fact("mother", mum[i], i)
}
