// The rule of what stands on a part, asked by every host motion and
// deletion: a straight with a hanger on it, standing beside a 50-leg and a
// 500-leg staircase run, moved to and fro by the journal's host motion 40
// times (the hanger carried each time), then a bare straight deleted.
//
//   BM_MoveWithWhatStandsOnIt/50, /500  counter per_item_us: the cost per
//                       motion (the fastest of three).
// The ratio per motion 500 legs / 50 legs is printed: what the rule reads of
// the rest of the plant are the boxes kept with its parts, so a motion costs
// about the same beside a run of any size; reported, not enforced.
#include <string>

#include "fv/standing.hpp"
#include "host/tree.hpp"
#include "staircase_run.hpp"

namespace {

constexpr int kMoves = 40;

std::string moves(int) {
  std::string out =
      "fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :pipe_owner pick / :pipelen 1000 :origin 0,-5000,0 :zdir dir "
      "1,0,0\ncomplete\n"
      "fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :pipe_owner pick / :pipelen 1000 :origin 0,-8000,0 :zdir dir "
      "1,0,0\ncomplete\n"
      "fv_pipe_hanger_horizontal :pipe pick /Straight1 @ 500,-5000,30.15\ncomplete\n";
  for (int i = 0; i < kMoves; ++i)
    out += "op elan::position_pa :part_assembly /Straight1 :translate :dir_len 0,0,1 " +
           std::string(i % 2 ? "-100" : "100") + "\n";
  return out + "delete /Straight2\n";
}

// The hanger went with every motion: it still stands round the straight.
bool carried(int) {
  const auto on = fv::straight_under(oli::sd_pathname_to_obj("/Support1"), fv::Dependant::Support);
  return on && on->on == oli::sd_pathname_to_obj("/Straight1") && oli::sd_pathname_to_obj("/Straight2").is_nil();
}

void BM_MoveWithWhatStandsOnIt(benchmark::State& state) {
  staircase::measure(state, moves, carried, [](int) { return kMoves; });
}
BENCHMARK(BM_MoveWithWhatStandsOnIt)->Arg(50)->Arg(500)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return staircase::ratio_main(argc, argv, "host motion", 0); }
