// The number of mutants a mutation loop runs: KAVREL_MUTANTS when set (the bench/ scripts run the
// full counts), else the loop's own count for CI.
#pragma once

int MutantCount(int countInCI);
