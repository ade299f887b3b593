// The outward test of a run continued from a flange's end, before and after
// it asked how far the part reaches beyond the end's plane.
//
//   OutwardBefore  the test as it was: a workplane at the end along its
//                  direction, the flange's tight box in it, the probe one
//                  length out tested against the box, the workplane deleted
//   OutwardAfter   fv::outward_direction as it is (the kept box, the
//                  vertices and the plain box first, the tight box only
//                  where they leave the answer open)
// Each asks the weld end of a PN25 DN50 flange at a run's end, on a run
// along X and on one tilted up by 53 degrees, both ways round. Prints the median CPU time of each and their ratio, then
// (unless --no-instructions) the instruction counts under callgrind and
// their ratio, which hold still on a busy machine (the test after over a
// thousand rounds, since one costs too few to show).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "fv/connection.hpp"
#include "host/inquiry.hpp"
#include "host/journal.hpp"
#include "host/kernel.hpp"
#include "host/session.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/model.hpp"
#include "host/vec.hpp"
#include "bench_support.hpp"
#include "instruction_ratios.hpp"

namespace {

namespace fs = std::filesystem;
using host::Point3;
using host::Value;

const fs::path kState = fs::temp_directory_path() / ("fluvane_bench_outward_" + std::to_string(::getpid()) + ".json");

std::string typed(const Point3& v) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%.4f,%.4f,%.4f", v.x, v.y, v.z);
  return buf;
}

// The newest part of the kind in tree order.
Value newest(const char* kind) {
  Value out;
  for (const host::Handle& h : host::model().tree(host::model().root()))
    if (const Value t = oli::sd_inq_item_attribute(Value(h), "FV_INFO", "Typ"); t.is_text() && t.as_text() == kind)
      out = Value(h);
  return out;
}

// A DN50 run from `from` along `along` (a unit vector square to Y, so that
// +Y is on the pipe's outside at its end) with a PN25 flange at its end.
Value flanged_run(host::JournalRunner& r, const Point3& from, const Point3& along) {
  const Point3 end = oli::sd_vec_add(from, oli::sd_vec_scale(along, 1000));
  int errors = r.run_text("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pnt1 " + typed(from) +
                              " :pntx " + typed(end) + "\ncomplete\n",
                          "bench.jou");
  const std::string straight = oli::sd_inq_obj_pathname(newest("STRAIGHT")).as_text();
  errors += r.run_text("fv_flange :normreihe \"EN 1092-1\" :pclass \"PN25\" :connection_part pick " + straight + " @ " +
                           typed(oli::sd_vec_add(end, {0, 30.15, 0})) + "\ncomplete\n",
                       "bench.jou");
  if (errors) std::fprintf(stderr, "the flanged run was not built\n");
  return newest("Flange");
}

struct AskedEnd {
  Value part;
  fv::FoundEnd found;
};
std::vector<AskedEnd> g_ends;

// The test as it stood: the part's tight box in a workplane along the end.
Point3 outward_before(const Value& part, const fv::FoundEnd& found) {
  const Point3& center = found.end.center;
  const Point3& direction = found.end.direction;
  const Value wp = elan_ui::create_workplane_pt_dir(center, direction);
  const auto box = oli::sd_inq_exact_box(part, host::Space::of(wp));
  const Point3 probe =
      oli::sd_vec_xform(oli::sd_vec_add(center, direction), host::Space::global(), host::Space::of(wp));
  elan::delete_3d(wp);
  if (!box) return direction;
  auto between = [](double v, double a, double b) { return v >= std::min(a, b) && v <= std::max(a, b); };
  const auto& [lo, hi] = *box;
  const bool inside = between(probe.x, lo.x, hi.x) && between(probe.y, lo.y, hi.y) && between(probe.z, lo.z, hi.z);
  return inside ? oli::sd_vec_scale(direction, -1.0) : direction;
}

void before() {
  for (const AskedEnd& e : g_ends) benchmark::DoNotOptimize(outward_before(e.part, e.found));
}
void after() {
  for (const AskedEnd& e : g_ends) benchmark::DoNotOptimize(fv::outward_direction(e.part, e.found));
}

void warm_up() {
  host::HostOptions o;
  o.state_file = kState.string();
  host::start_host(o);
  host::ui_log().keep_calls = false;
  host::JournalRunner r;
  r.set_stop_on_error(false);
  const Point3 tilt{0.6, 0, 0.8};
  for (const Value& part : {flanged_run(r, {0, 0, 0}, {1, 0, 0}), flanged_run(r, {0, 3000, 0}, tilt)}) {
    const std::string path = oli::sd_inq_obj_pathname(part).is_text() ? oli::sd_inq_obj_pathname(part).as_text() : "?";
    const auto found = fv::flange_end_by_element_name(part);
    if (!found) {
      std::fprintf(stderr, "%s: no end found\n", path.c_str());
      continue;
    }
    for (const double way : {1.0, -1.0}) {
      fv::FoundEnd f = *found;
      f.end.direction = oli::sd_vec_scale(f.end.direction, way);
      if (!oli::sd_vec_equal_p(outward_before(part, f), fv::outward_direction(part, f)))
        std::fprintf(stderr, "%s: the two tests disagree\n", path.c_str());
      g_ends.push_back({part, f});
    }
  }
  before();
  after();
}

double cpu_ms(void (*f)()) {
  timespec a{}, b{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
  f();
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
  return (b.tv_sec - a.tv_sec) * 1e3 + (b.tv_nsec - a.tv_nsec) / 1e6;
}

// The test after is counted over a thousand rounds, the one before over one:
// no worse than before is 1000.
constexpr int kAfterRounds = 1000;
void after_rounds() {
  for (int i = 0; i < kAfterRounds; ++i) after();
}
const std::vector<std::array<const char*, 3>> kPairs = {{"OutwardAfterx1000", "OutwardBefore", "1000"}};

}  // namespace

int main(int argc, char** argv) {
  const std::string flag = argc > 1 ? argv[1] : "";
  const std::vector<CountedStep> steps = {{"OutwardBefore", before}, {"OutwardAfterx1000", after_rounds}};
  int rc = 0;
  if (flag == "--instructions") {
    rc = run_instruction_ratios(flag, steps, kPairs, warm_up);
  } else {
    warm_up();
    std::vector<double> b, a;
    for (int round = 0; round < 15; ++round) {
      b.push_back(cpu_ms(before));
      a.push_back(cpu_ms(after));
    }
    const double mb = fvbench::median(b), ma = fvbench::median(a);
    const double per = static_cast<double>(std::max<std::size_t>(g_ends.size(), 1));
    std::printf("outward test at %zu flange ends, median of 15 interleaved rounds (CPU)\n", g_ends.size());
    std::printf("  OutwardBefore %9.3f ms an end\n  OutwardAfter  %9.3f ms an end\n", mb / per, ma / per);
    std::printf("  OutwardAfter / OutwardBefore %.4f  (before / after %.0fx)\n", ma / mb, mb / ma);
    std::fflush(stdout);
    if (flag != "--no-instructions") rc = run_instruction_ratios("--instructions", steps, kPairs, warm_up);
  }
  fs::remove(kState);
  fs::remove(kState.string() + ".lock");
  return rc;
}
