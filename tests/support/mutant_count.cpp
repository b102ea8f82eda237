// The number of mutants a mutation loop runs.
#include "tests/support/mutant_count.h"

#include <cstdlib>

int MutantCount(int countInCI) {
  const char* count = getenv("KAVREL_MUTANTS");
  return count ? atoi(count) : countInCI;
}
