// The viewport's cost on long pipe runs routed through the "Polygon Pipe"
// dialog (straights and elbows with their attributes):
//
//   BM_StepExport/N   STEP export of the run: the baseline, per part
//   BM_ViewPage/N     the model page (volumes, tessellation, binary glTF, scene
//                     record, the page text) of the same run, per part; reports
//                     the ratio to the baseline. Target under 1.5; the program
//                     exits with status 1 above it.
//   BM_ViewPage/2500  also writes the page of a run of about 5,000 parts and,
//                     when headless Chromium is installed, loads it and
//                     reports how much longer the browser's run takes than
//                     on a blank page: the page's loading and first frame
//                     plus the browser's release of it, and the page's own
//                     time to its first frame (target: page under 10 s,
//                     first frame under 5 s).
//
// Every timed pass starts from the model file just loaded, so nothing one pass
// measured or meshed is left for the next; one untimed pass before them warms
// the libraries' thread pools for both.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/files.hpp"
#include "host/journal.hpp"
#include "host/model.hpp"
#include "host/modelfile.hpp"
#include "host/session.hpp"
#include "host/ui.hpp"
#include "host/view.hpp"
#include "bench_support.hpp"

namespace {

namespace fs = std::filesystem;

constexpr double kLimit = 1.5;
std::map<long, double> g_step_per_part;  // by run length
double g_worst_ratio = 0;

fs::path temp(const std::string& name) {
  return fs::temp_directory_path() / ("fluvane_bench_view_" + std::to_string(::getpid()) + "_" + name);
}

// A run of n legs (a straight and an elbow each) on right-angle turns from a
// fixed seed, the same on every machine.
std::size_t build_run(int legs) {
  const fs::path state = temp("state.json");
  fs::remove(state);
  host::HostOptions opts;
  opts.state_file = state.string();
  host::start_host(opts);
  std::uint32_t seed = 20261217u;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  std::string text = "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pnt1 0,0,0 :pntx\n";
  std::array<long, 3> p{0, 0, 0};
  int axis = -1;
  for (int i = 0; i < legs; ++i) {
    int a = static_cast<int>(next() % 3);
    if (a == axis) a = (a + 1 + static_cast<int>(next() % 2)) % 3;
    p[static_cast<std::size_t>(a)] += ((next() % 2) ? 1 : -1) * (1000 + 500 * static_cast<long>(next() % 3));
    axis = a;
    text += std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "\n";
  }
  text += "complete\n";
  host::JournalRunner r;
  const int errors = r.run_text(text, "bench.jou");
  host::ui_log().clear();
  fs::remove(state);
  std::size_t parts = 0;
  for (const auto& h : host::model().tree(host::model().root()))
    if (host::model().get(h)->kind == host::ObjKind::Part) ++parts;
  if (errors) return 0;
  host::save_model(temp("run.fvm").string());
  return parts;
}

// Seconds per part of `op` over the benchmark's passes, each on the run
// loaded afresh from its model file.
template <class Op>
double per_part(benchmark::State& st, std::size_t parts, Op op) {
  const std::string file = temp("run.fvm").string();
  op();
  double seconds = 0;
  for (auto _ : st) {
    st.PauseTiming();
    host::load_model(file);
    st.ResumeTiming();
    seconds += fvbench::timed_us(op) / 1e6;
  }
  fs::remove(file);
  return seconds / static_cast<double>(st.iterations()) / static_cast<double>(parts);
}

void BM_StepExport(benchmark::State& st) {
  const std::size_t parts = build_run(static_cast<int>(st.range(0)));
  if (!parts) {
    st.SkipWithError("the run was not built");
    return;
  }
  const fs::path file = temp("run.step");
  const double per_part_s = per_part(st, parts, [&] { host::export_step(file.string()); });
  g_step_per_part[st.range(0)] = per_part_s;
  st.counters["parts"] = static_cast<double>(parts);
  st.counters["per_part_us"] = per_part_s * 1e6;
  fs::remove(file);
}

void BM_ViewPage(benchmark::State& st) {
  const std::size_t parts = build_run(static_cast<int>(st.range(0)));
  if (!parts) {
    st.SkipWithError("the run was not built");
    return;
  }
  const fs::path page = temp("run.html");
  const double per_part_s = per_part(st, parts, [&] { host::write_view(page.string()); });
  st.counters["parts"] = static_cast<double>(parts);
  st.counters["page_s"] = per_part_s * static_cast<double>(parts);
  st.counters["page_MB"] = static_cast<double>(fs::file_size(page)) / 1e6;
  st.counters["per_part_us"] = per_part_s * 1e6;
  if (auto base = g_step_per_part.find(st.range(0)); base != g_step_per_part.end()) {
    const double ratio = per_part_s / base->second;
    st.counters["ratio_to_step"] = ratio;
    g_worst_ratio = std::max(g_worst_ratio, ratio);
  }
  if (parts >= 4000 && !host::browser::find().empty()) {
    // The browser's own start, measured on a blank page, is not the page's.
    const fs::path blank = temp("blank.html");
    host::write_file_atomic(blank.string(), "<!DOCTYPE html><html><body></body></html>\n");
    std::string dom;
    double start_s = 0, load_s = 0;
    try {
      start_s = fvbench::timed_us([&] { host::browser::dump_dom(host::browser::file_url(blank.string()), 1200, 800); }) / 1e6;
      load_s = fvbench::timed_us([&] { dom = host::browser::dump_dom(host::browser::file_url(page.string()), 1200, 800); }) / 1e6;
    } catch (const std::exception& e) {
      st.SkipWithError(e.what());
    }
    fs::remove(blank);
    st.counters["browser_start_s"] = start_s;
    st.counters["page_in_browser_s"] = load_s - start_s;
    if (dom.find("data-fv-state=\"ready\"") == std::string::npos) st.SkipWithError("the page did not get ready");
    // The page's own clock: from its navigation to its first frame.
    const std::string key = "data-fv-first-frame-ms=\"";
    if (auto at = dom.find(key); at != std::string::npos) st.counters["first_frame_s"] = std::atof(dom.c_str() + at + key.size()) / 1e3;
  }
  fs::remove(page);
}

}  // namespace

BENCHMARK(BM_StepExport)->Arg(100)->Arg(400)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewPage)->Arg(100)->Arg(400)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewPage)->Arg(2500)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_worst_ratio > kLimit) {
    std::fprintf(stderr, "the page costs %.2f times the STEP export per part (limit %.2f)\n", g_worst_ratio, kLimit);
    return 1;
  }
  return 0;
}
