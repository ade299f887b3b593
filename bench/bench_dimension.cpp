// Dimensioning whole runs through the journal, as a designer would: every
// straight of a 50-leg and of a 500-leg staircase run in one assembly input.
//
//   BM_DimensionRun/50, BM_DimensionRun/500  counter per_item_us: the cost per
//                       dimension.
// The ratio per dimension 500 legs / 50 legs is printed; the program exits
// with status 1 when it is above 1.5 (the neighbour search must not scan the
// whole assembly for each pipe).
#include "host/model.hpp"
#include "host/tree.hpp"
#include "staircase_run.hpp"

namespace {

int dimensions() {
  int n = 0;
  for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/Piping1/Dummy")))
    if (const auto* o = host::model().get(host::handle_of(c)); o && o->kind == host::ObjKind::Annotation) ++n;
  return n;
}

void BM_DimensionRun(benchmark::State& state) {
  staircase::measure(
      state, [](int) { return std::string("fv_put_dimension_on_straight :assy pick /Piping1\ncomplete\n"); },
      [](int legs) { return dimensions() == legs; }, [](int legs) { return legs; });
}
BENCHMARK(BM_DimensionRun)->Arg(50)->Arg(500)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return staircase::ratio_main(argc, argv, "dimension", 1.5); }
