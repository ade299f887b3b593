// A pick on an assembly of 100, 1,000 and 10,000 parts: runs of 100 DN50
// straights end to end along a direction typed off the axes, one beside the
// other, all in /Piping1; the same 64 points picked on the first run at every
// size (on a leg, on the rim two legs share, off a leg), half as a part and
// half as a cylinder, as `pick /Piping1 @ x,y,z` resolves them.
//
//   BM_Pick/N          a pick on the assembly as it stands (counter per_pick_us)
//   BM_PickAfterChange/N  a pick after an attribute was attached, as every
//                      command does: where the parts stand did not change
//   BM_PickAfterNewPart/N  a pick after an empty part was added to the assembly
//   BM_AddPartThenPick/N  a straight added to the assembly (a run continued
//                      beside the others), then a pick: counters add_us, the
//                      part's creation and extrusion, and pick_us, the pick
//                      after it; per_pick_us is the two together
// The ratios of a pick's cost on 1,000 and 10,000 parts over 100 are printed:
// a pick measures the parts whose kept boxes lie nearest its point, so it
// costs the same on an assembly of any size (target <= 1.5); a part added
// costs the index of the parts' boxes a small update, so adding a part and
// picking after it costs the same too. Reported, not enforced.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"

namespace {

constexpr int kLegs = 100;
constexpr double kLeg = 500;
const host::Point3 kAlong{0.866, 0.5, 0};

host::Point3 on_run(int run, double s, const host::Point3& off) {
  return {kAlong.x * s + off.x, kAlong.y * s + 400.0 * run + off.y, off.z};
}

// The i-th straight of /Piping1: leg i % 100 of run i / 100.
void add_straight(int i, const std::string& name) {
  const int run = i / kLegs, leg = i % kLegs;
  const host::Value part = elan_ui::create_part("/Piping1", name);
  elan_ui::create_workplane_pt_dir(on_run(run, leg * kLeg, {0, 0, 0}), kAlong, {.name = "Temp_wp"});
  ppg_ui::circle({0, 0}, 30.15);
  ppg_ui::circle({0, 0}, 27.25);
  elan::extrude({.part = part, .distance = kLeg, .keep_wp = false});
}

void build(int parts) {
  host::model().reset();
  ppg_ui::geometry_mode(host::Value::kw("real"));
  elan_ui::create_assembly("/", "Piping1");
  for (int i = 0; i < parts; ++i) add_straight(i, "Straight" + std::to_string(i + 1));
}

struct Pick {
  host::Point3 at;
  host::SelType kind;
};

std::vector<Pick> picks() {
  std::vector<Pick> out;
  for (int k = 0; k < 64; ++k) {
    // On the rim a leg shares with the one before it, or along the leg; on
    // the pipe, just off it, or a little way off.
    const double s = (1 + k % 16) * kLeg + (k % 4 == 1 ? 0.0 : 50.0 + 6.0 * k);
    const double z = k % 4 == 2 ? 31.0 : k % 4 == 3 ? 90.0 : 30.15;
    out.push_back({on_run(0, s, {0, 0, z}), k % 2 ? host::SelType::Cylinder : host::SelType::Part});
  }
  return out;
}

enum class Before { Nothing, Attribute, NewPart, AddedStraight };

std::map<int, double>& per_pick(Before b) {
  static std::map<Before, std::map<int, double>> m;
  return m[b];
}

void measure(benchmark::State& state, Before before) {
  const int parts = static_cast<int>(state.range(0));
  build(parts);
  const std::vector<Pick> all = picks();
  const host::Handle first = host::model().pathname_to_obj("/Piping1/Straight1");
  int errors = 0, round = 0;
  // A first pick makes what every pick after it reads.
  host::resolve_pick("/Piping1", all.front().at, {all.front().kind});
  std::vector<double> rounds, adds, after;
  for (auto _ : state) {
    double us = 0, add_us = 0;
    for (const Pick& p : all) {
      ++round;
      if (before == Before::Attribute)
        host::model().attach_attribute(first, "BENCH", {host::PList{{host::Value("Round"), host::Value(round)}}});
      if (before == Before::NewPart) elan_ui::create_part("/Piping1", "Added" + std::to_string(round));
      // Past the assembly's last run, as a designer continues the plant.
      if (before == Before::AddedStraight)
        add_us += fvbench::cpu_us([&] { add_straight(parts + round - 1, "Added" + std::to_string(round)); });
      us += fvbench::cpu_us([&] { errors += host::resolve_pick("/Piping1", p.at, {p.kind}).error.empty() ? 0 : 1; });
    }
    rounds.push_back((us + add_us) / static_cast<double>(all.size()));
    adds.push_back(add_us / static_cast<double>(all.size()));
    after.push_back(us / static_cast<double>(all.size()));
  }
  if (errors) state.SkipWithError("a pick found nothing");
  const double us = fvbench::median(rounds);
  per_pick(before)[parts] = us;
  state.counters["per_pick_us"] = us;
  if (before == Before::AddedStraight) {
    state.counters["add_us"] = fvbench::median(adds);
    state.counters["pick_us"] = fvbench::median(after);
  }
}

void BM_Pick(benchmark::State& state) { measure(state, Before::Nothing); }
void BM_PickAfterChange(benchmark::State& state) { measure(state, Before::Attribute); }
void BM_PickAfterNewPart(benchmark::State& state) { measure(state, Before::NewPart); }
void BM_AddPartThenPick(benchmark::State& state) { measure(state, Before::AddedStraight); }
BENCHMARK(BM_Pick)->Arg(100)->Arg(1000)->Arg(10000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickAfterChange)->Arg(100)->Arg(1000)->Arg(10000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickAfterNewPart)->Arg(100)->Arg(1000)->Arg(10000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddPartThenPick)->Arg(100)->Arg(1000)->Arg(10000)->Iterations(5)->Unit(benchmark::kMillisecond);

void print(const char* what, std::map<int, double>& m, const char* target) {
  if (!m.count(100)) return;
  for (int n : {1000, 10000})
    if (m.count(n))
      std::printf("  %-26s %5d parts / 100 parts: %6.2f  (%.1f us against %.1f us; %s)\n", what, n, m[n] / m[100],
                  m[n], m[100], target);
}

}  // namespace

int main(int argc, char** argv) {
  if (!fvbench::run_benchmarks(argc, argv)) return 1;
  std::printf("\nratios of a pick's CPU time\n");
  print("a pick", per_pick(Before::Nothing), "target <= 1.5");
  print("a pick after an attribute", per_pick(Before::Attribute), "target <= 1.5");
  print("a pick after a new part", per_pick(Before::NewPart), "target <= 1.5");
  print("a straight added, a pick", per_pick(Before::AddedStraight), "target <= 1.5");
  return 0;
}
