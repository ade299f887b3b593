// Equal tees placed one after the other, each connected to an open end of the
// one before (the second to the first's branch end, the others to the far end
// of the run), through the journal (as a designer would: a pick near that end
// of the last tee), against the bare tee body: the same workplanes,
// circles, extrusions and cuts given as op lines.
//
//   BM_ConnectedTees  200 tees in one dialog run; the median time per tee of
//                     the first 50 and of the last 50 and their ratio (the cost
//                     per tee must not grow with the number of parts: limit
//                     1.3), and the median bare body of 50 (the command may
//                     cost at most 1.5 times the bare body); the first tee
//                     (built at home) against a repeat (a moved copy of it).
// The program exits with status 1 when a limit is exceeded.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fv/kept_parts.hpp"
#include "host/dialog/engine.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/journal.hpp"
#include "host/kernel.hpp"
#include "host/module.hpp"
#include "host/seltype.hpp"
#include "host/session.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "bench_support.hpp"

namespace {

constexpr int kTees = 200;
constexpr int kGroup = 50;
constexpr double kGrowthLimit = 1.3;
constexpr double kBareLimit = 1.5;
double g_growth = 0, g_over_bare = 0;

using fvbench::median;

using fvbench::micros_since;

std::string pt(const host::Point3& p) { return host::format("~a,~a,~a", {host::Value(p.x), host::Value(p.y), host::Value(p.z)}); }

// A point on the end face of the end circle at c with normal n, just inside its outer edge.
host::Point3 on_end_face(const host::Point3& c, const host::Point3& n) {
  const host::Point3 side =
      oli::sd_vec_normalize(host::cross(n, std::abs(n.x) < 0.9 ? host::Point3{1, 0, 0} : host::Point3{0, 1, 0}))
          .value_or(host::Point3{0, 0, 1});
  return oli::sd_vec_add(c, oli::sd_vec_scale(side, 28.7));
}

// The open end the next tee is connected to: the branch end of a tee (the end
// circle that is not on the run axis, whose two ends lie 2C apart), or the
// far end of its run. Only the first tee gives its branch: a tee joined at a
// branch turns the same way each time, in the same plane, so that any chain
// of branches and runs closes after four turns, where a tee meets the first
// (an end taken, so refused).
host::Point3 next_end(const host::Value& tee, const host::Point3& run_start, const host::Point3& run_dir, bool branch,
                      host::Point3& centre) {
  for (const auto& e : oli::get_selection_in_part(host::SelType::Circle3d, tee, false)) {
    auto g = oli::sd_inq_geo_props(e);
    if (!g) continue;
    const host::Point3 c = k2::sd_circle_center(*g);
    const host::Point3 d = oli::sd_vec_subtract(c, run_start);
    const bool on_axis = oli::sd_vec_length(host::cross(d, run_dir)) < 1e-6;
    if (branch ? on_axis : !on_axis || oli::sd_vec_length(d) < 1e-6) continue;
    centre = c;
    return on_end_face(c, k2::sd_circle_normal(*g));
  }
  return {};
}

void start(const std::filesystem::path& state_file) {
  std::filesystem::remove(state_file);
  host::HostOptions opts;
  opts.state_file = state_file.string();
  host::start_host(opts);
}

// The bare body of a DN50 equal tee at x, through op lines.
std::string bare_body(int i, double x) {
  const std::string part = "/B" + std::to_string(i);
  return host::format(
      "op elan_ui::create_workplane :new :name \"B_wp1\" :pt_dir :origin ~a,0,0 :normal 1,0,0\n"
      "op ppg_ui::circle :cen_rad 0,0 30.15\n"
      "op elan::extrude :auto_direction :yes :keep_wp :yes :keep_profile :no :sel_part ~a :distance 128\n"
      "op elan_ui::create_workplane :new :name \"B_wp2\" :pt_dir :origin ~a,64,0 :normal 0,1,0\n"
      "op ppg_ui::circle :cen_rad 0,0 30.15\n"
      "op elan::extrude :auto_direction :yes :keep_wp :yes :keep_profile :no :sel_part ~a :direction :-w "
      ":distance 64\n"
      "op ppg_ui::circle :cen_rad 0,0 27.25\n"
      "op elan::mill :auto_direction :yes :keep_wp :no :keep_profile :no :direction :-w :distance 64\n"
      "op elan::current_wp \"/B_wp1\"\n"
      "op ppg_ui::circle :cen_rad 0,0 27.25\n"
      "op elan::punch :parts ~a :keep_wp :no :keep_profile :no\n",
      {host::Value(x), host::Value(part), host::Value(x + 64), host::Value(part), host::Value(part)});
}

void BM_ConnectedTees(benchmark::State& state) {
  const auto state_file = std::filesystem::temp_directory_path() / ("fluvane_bench_tee_" + std::to_string(::getpid()));
  for (auto _ : state) {
    state.PauseTiming();
    start(state_file);
    host::JournalRunner r;
    r.set_stop_on_error(false);
    // The bare bodies first, in a model of their own.
    std::vector<double> bare;
    for (int i = 0; i < kGroup; ++i) {
      elan_ui::create_part(oli::sd_pathname_to_obj("/"), "B" + std::to_string(i));
      const std::string ops = bare_body(i, 300.0 * i);
      const auto t0 = std::chrono::steady_clock::now();
      r.run_text(ops, "bare.jou");
      bare.push_back(micros_since(t0));
    }
    start(state_file);
    std::vector<double> per;
    state.ResumeTiming();
    auto t0 = std::chrono::steady_clock::now();
    fv::forget_kept_parts();
    int errors = r.run_text("fv_tee :normreihe \"DIN\" :dia1 \"DN50\"\n", "bench.jou");
    // The first tee alone, without the start of the dialog.
    t0 = std::chrono::steady_clock::now();
    errors += r.run_text(":origin 0,0,0 :zdir dir 1,0,0\n", "bench.jou");
    per.push_back(micros_since(t0));
    host::Point3 joined{0, 0, 0};  // where the tee just made was connected
    for (int i = 1; i < kTees && errors == 0; ++i) {
      state.PauseTiming();
      const host::Value tee = oli::sd_pathname_to_obj("/Tee" + std::to_string(i));
      // The tee just made starts where it was connected, its run along its direction.
      const auto circles = oli::get_selection_in_part(host::SelType::Circle3d, tee, false);
      host::Point3 start_pt{}, dir{};
      {
        // Its run: the two end circles 2C = 128 apart on one axis, the start the one where it was joined.
        std::vector<host::Point3> cs;
        for (const auto& e : circles)
          if (auto g = oli::sd_inq_geo_props(e)) cs.push_back(k2::sd_circle_center(*g));
        double nearest = HUGE_VAL;
        for (std::size_t a = 0; a < cs.size(); ++a)
          for (std::size_t b = 0; b < cs.size(); ++b)
            if (const double off = oli::sd_vec_length(oli::sd_vec_subtract(cs[a], joined));
                std::abs(oli::sd_vec_length(oli::sd_vec_subtract(cs[a], cs[b])) - 128) < 1e-6 && off < nearest)
              nearest = off, start_pt = cs[a], dir = oli::sd_vec_subtract(cs[b], cs[a]);
      }
      const host::Point3 at = next_end(tee, start_pt, dir, i == 1, joined);
      const std::string line = ":connection_part pick /Tee" + std::to_string(i) + " @ " + pt(at) + "\n";
      state.ResumeTiming();
      t0 = std::chrono::steady_clock::now();
      errors += r.run_text(line, "bench.jou");
      per.push_back(micros_since(t0));
    }
    r.run_text("complete\n", "bench.jou");
    state.PauseTiming();
    int tees = 0;
    for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/")))
      tees += oli::sd_inq_item_attribute(c, "FV_INFO", "Typ") == host::Value("TEE");
    if (errors != 0 || tees != kTees) {
      state.SkipWithError("the tees were not all built");
      break;
    }
    const double first = median({per.begin() + 1, per.begin() + kGroup});
    const double last = median({per.end() - kGroup, per.end()});
    const double body = median(bare);
    g_growth = last / first;
    g_over_bare = std::max(first, last) / body;
    state.counters["first50_us"] = first;
    state.counters["last50_us"] = last;
    state.counters["bare_us"] = body;
    state.counters["growth"] = g_growth;
    state.counters["over_bare"] = g_over_bare;
    state.counters["first_tee_us"] = per.front();
    state.counters["repeat_vs_first"] = median({per.begin() + 1, per.end()}) / per.front();
    host::ui_log().clear();
    std::filesystem::remove(state_file);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ConnectedTees)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  int status = 0;
  if (g_growth > kGrowthLimit) {
    std::fprintf(stderr, "cost per tee grows: last 50 / first 50 = %.2f (limit %.2f)\n", g_growth, kGrowthLimit);
    status = 1;
  }
  if (g_over_bare > kBareLimit) {
    std::fprintf(stderr, "a tee costs %.2f times its bare body (limit %.2f)\n", g_over_bare, kBareLimit);
    status = 1;
  }
  return status;
}
