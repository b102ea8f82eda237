// Times the region and polygon primitives through the evaluator: milliseconds per 10,000 calls of
// sectrgn, unionrgn, diffrgn and xorrgn on regions of 100 rects, poly->rgn of a 500-point polygon,
// ptinrgn, and point-in-poly? on that polygon. The empty loop's time is shown for comparison.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "bench/bench_eval.h"
#include "bench/bench_runtime.h"

namespace {

constexpr int kPer = 10000;  // the figures are milliseconds per this many calls
constexpr int kPolygonPoints = 500;

// Runs the form `calls` times and answers the milliseconds that kPer calls would take.
double Milliseconds(const std::string& form, int calls) {
  const double elapsed = 1000.0 * SecondsOf([&] { Evaluate("(repeat " + std::to_string(calls) + " " + form + ")"); });
  return elapsed * kPer / calls;
}

// A star of 500 points around (200, 200), its radius alternating between 190 and 60.
std::string Polygon() {
  std::string points = "'(";
  for (int i = 0; i < kPolygonPoints; i++) {
    double angle = 2 * 3.141592653589793 * i / kPolygonPoints;
    double radius = i % 2 ? 60 : 190;
    points += "(" + std::to_string(static_cast<int>(200 + radius * std::sin(angle))) + " . " +
              std::to_string(static_cast<int>(200 + radius * std::cos(angle))) + ") ";
  }
  return points + ")";
}

}  // namespace

int main() {
  BenchRuntime runtime;
  // Two regions of 100 squares each, on grids offset by 3 pixels.
  Evaluate("(define (grid _offset) (let ((_region (newrgn)) (_cell (newrgn)) (_i 0))"
           "  (repeat 100 (setrectrgn _cell (+ _offset (* 10 (remainder _i 10))) (+ _offset (* 10 (quotient _i 10)))"
           "                          (+ _offset 6 (* 10 (remainder _i 10))) (+ _offset 6 (* 10 (quotient _i 10))))"
           "              (unionrgn _region _cell _region) (set! _i (+ _i 1)))"
           "  _region))");
  Evaluate("(define a (grid 0))");
  Evaluate("(define b (grid 3))");
  Evaluate("(define c (newrgn))");
  Evaluate("(define star " + Polygon() + ")");
  const struct {
    const char* name;
    const char* form;
    int calls;  // fewer for the slow ones, scaled to kPer
  } cases[] = {
      {"empty loop", "nil", kPer},
      {"sectrgn", "(sectrgn a b c)", kPer},
      {"unionrgn", "(unionrgn a b c)", kPer},
      {"diffrgn", "(diffrgn a b c)", kPer},
      {"xorrgn", "(xorrgn a b c)", kPer},
      {"poly->rgn (500 points)", "(disposergn (poly->rgn star))", kPer / 20},
      {"ptinrgn", "(ptinrgn '(47 . 33) a)", kPer},
      {"point-in-poly? (500 points)", "(point-in-poly? '(210 . 190) star)", kPer},
  };
  printf("milliseconds per %d calls\n", kPer);
  for (const auto& c : cases) printf("%-30s %10.1f\n", c.name, Milliseconds(c.form, c.calls));
  return 0;
}
