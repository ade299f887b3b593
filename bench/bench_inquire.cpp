// Part reports through the journal: 500 reports in one dialog run, of every
// straight of a 50-leg staircase run ten times over and of every straight of
// a 500-leg run once.
//
//   BM_InquireRun/50, BM_InquireRun/500  counter per_item_us: the cost per
//                       report (the fastest of three).
// The ratio per report 500 legs / 50 legs is printed. A report searches
// nothing (its cost is the part's own edges, attributes and lines), so the
// ratio shows the allocator and caches of a larger model; it is reported,
// not enforced.
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "staircase_run.hpp"

namespace {

constexpr int kReports = 500;

std::string picks(int legs) {
  std::string out = "fv_inquire_part\n";
  for (int round = 0; round < kReports / legs; ++round)
    for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/Piping1")))
      if (oli::sd_inq_item_attribute(c, "FV_INFO", "Typ") == host::Value("STRAIGHT"))
        out += ":part pick " + oli::sd_inq_obj_pathname(c).as_text() + "\n";
  return out + "complete\n";
}

void BM_InquireRun(benchmark::State& state) {
  staircase::measure(
      state, picks, [](int) { return host::ui_log().output_box.size() == static_cast<std::size_t>(11 * kReports); },
      [](int) { return kReports; });
}
BENCHMARK(BM_InquireRun)->Arg(50)->Arg(500)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return staircase::ratio_main(argc, argv, "report", 0); }
