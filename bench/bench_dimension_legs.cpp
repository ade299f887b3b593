// A run's legs routed on a plant whose every straight carries a 3D dimension,
// against the same legs on the same plant without them: each leg's cut-back
// straight replaces the one before through the rule of what stands on it,
// which looks at the dimension blocks near the straight, never at all the
// plant's.
//
//   BM_LegsOnPlant/500/0  100 legs 3 m above a 500-leg staircase run
//   BM_LegsOnPlant/500/1  the same with its 500 straights dimensioned
//   counter per_item_us: the process CPU time per leg, the best of the rounds.
// The ratio dimensioned / bare is printed; the program exits with status 1
// when it is above 3 (a walk of every block of the plant on each leg costs 230).
#include <cstdio>
#include <map>
#include <string>

#include "staircase_run.hpp"

namespace {

constexpr int kLegs = 100;

std::map<bool, double>& per_leg() {
  static std::map<bool, double> m;
  return m;
}

void BM_LegsOnPlant(benchmark::State& state) {
  const bool dimensioned = state.range(1) != 0;
  per_leg()[dimensioned] = staircase::measure(
      state, [](int) { return staircase::route(kLegs, 3000); }, [](int) { return true; }, [](int) { return kLegs; },
      [dimensioned](int) {
        return std::string(dimensioned ? "fv_put_dimension_on_straight :assy pick /Piping1\ncomplete\n" : "");
      });
}
BENCHMARK(BM_LegsOnPlant)->Args({500, 0})->Args({500, 1})->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!staircase::run_benchmarks(argc, argv)) return 1;
  auto& m = per_leg();
  if (!m[false] || !m[true]) return 0;
  const double ratio = m[true] / m[false], limit = 3.0;
  std::printf("cost per leg, plant dimensioned / bare: %.2f (limit %.2f)\n", ratio, limit);
  return ratio > limit ? 1 : 0;
}
