// Centre-line models of whole runs through the journal: a 50-leg and a
// 500-leg staircase run, one assembly pick each.
//
//   BM_CenterlineRun/50, BM_CenterlineRun/500  counter per_item_us: the cost
//                       per rod (a run of n legs gives 2n - 1 rods).
// The ratio per rod 500 legs / 50 legs is printed; the program exits with
// status 1 when it is above 1.5 (a rod must not cost more in a larger run).
#include "host/tree.hpp"
#include "staircase_run.hpp"

namespace {

void BM_CenterlineRun(benchmark::State& state) {
  staircase::measure(
      state, [](int) { return std::string("fv_centerline_model :usedia 2 :assy pick /Piping1\ncomplete\n"); },
      [](int legs) {
        return oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/Piping1_centerline")).size() ==
               static_cast<std::size_t>(2 * legs - 1);
      },
      [](int legs) { return 2 * legs - 1; });
}
BENCHMARK(BM_CenterlineRun)->Arg(50)->Arg(500)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return staircase::ratio_main(argc, argv, "rod", 1.5); }
