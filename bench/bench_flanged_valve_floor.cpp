// One DIN DN50 flanged gearbox valve (length 300, gearbox at H 150, wheel of
// diameter 200 at X 100, EN 1092-1 PN25 flanges with four bolt holes) built by
// its command against a floor program of bare OpenCASCADE calls for the same
// solid, in one run; CPU times count every thread.
//
//   FlangedGearbox_first  the valve through the command's dialog, nothing of
//                         its sizes built before (kept parts forgotten
//                         before each round)
//   FlangedGearbox_floor  pipe piece, capsule, gearbox block, stem and hub,
//                         rim and six spokes as OpenCASCADE primitives fused
//                         one after the other (the spokes in one call), the
//                         bore cut, and the flange (its profile turned, its
//                         holes cut) fused at both ends, one thread
//   Flanged<Kind>_first_DN<n>
//                         the first handwheel, handle and gearbox valve of
//                         each size DN20 to DN65 (PN25, length 300), its CPU
//                         time (the median and the slowest round) against
//                         the target of 300 ms
//
// Nine rounds of each, shuffled together, after one untimed build of each;
// the medians' ratios of CPU and wall times and the valves' CPU times are
// printed at the end. Then every first valve as whole processes
// (whole_process.hpp): `fluvane run` of its journal less that of an empty
// journal, the median and the largest of nine rounds against 300 ms
// (--no-processes leaves them out).
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <TopTools_ListOfShape.hxx>
#include <gp_Ax2.hxx>
#include <gp_Trsf.hxx>

#include "fv/kept_parts.hpp"
#include "host/format.hpp"
#include "bare_boolean.hpp"
#include "first_build.hpp"
#include "ratio_reporter.hpp"
#include "whole_process.hpp"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDy = 60.3, kT = 2.9, kLength = 300, kH = 150, kD = 200, kX = 100, kBar = 5;

// The three flanged valves: command, actuator sizes and kind.
struct Kind {
  const char* name;
  const char* command;
  const char* actuator;
  const char* typ;
};
constexpr Kind kHandwheel{"Handwheel", "fv_flange_valve_handwheel", ":wheel_at_h 300 :wheel_dia 300", "F_VALVE_WHEEL"};
constexpr Kind kHandle{"Handle", "fv_flange_valve_handle", ":wheel_at_h 150 :wheel_rad 200", "F_VALVE_HANDLE"};
constexpr Kind kGearbox{"Gearbox", "fv_flange_valve_gearbox", ":wheel_at_h 150 :wheel_dia 200 :wheel_at_x 100",
                        "F_VALVE_GEARBOX"};
constexpr const char* kSizes[] = {"DN20", "DN25", "DN32", "DN40", "DN50", "DN65"};

// One valve through the dialog, its sizes given before the timed build.
host::Value valve_once(benchmark::State* st, const Kind& kind = kGearbox, const char* size = "DN50") {
  static int n = 0;
  return fvbench::build_through_dialog(
      st,
      host::format("~a :pclass \"PN25\" :pipe_dia1 \"~a\" :pipelen ~a ~a\n",
                   {host::Value(kind.command), host::Value(size), host::Value(kLength), host::Value(kind.actuator)}),
      host::format(":origin 0,~a,0\n:zdir\ndir 1,0,0\n", {host::Value(600.0 * ++n)}), kind.typ);
}

void FlangedGearbox_first(benchmark::State& st) {
  fvbench::first_builds(st, fv::forget_kept_parts, [](benchmark::State* s) { return valve_once(s); });
}
void Flanged_first(benchmark::State& st, const Kind& kind, const char* size) {
  fvbench::first_builds(st, fv::forget_kept_parts, [&](benchmark::State* s) { return valve_once(s, kind, size); });
}

TopoDS_Shape moved(const TopoDS_Shape& s, const gp_Trsf& t) { return s.Moved(TopLoc_Location(t)); }

// The same valve from the origin along x, the gearbox along +y, its hub and
// wheel towards -z.
TopoDS_Shape floor_valve() {
  const gp_Dir x(1, 0, 0), z(0, 0, 1);
  const double ro = kDy / 2;
  TopoDS_Shape v = bare_gearbox_on(bare_capsule_valve_body(ro, kLength), kLength, kLength / 6, kH, kD, kX);
  v = bare_cut(v, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), x), ro - kT, kLength).Shape());
  // One flange, a copy of it at either end: sealing faces flush with the ends.
  const TopoDS_Shape f = bare_pn25_dn50_flange();
  gp_Trsf far, near;
  far.SetTranslation(gp_Vec(kLength - 48, 0, 0));
  near.SetRotation(gp_Ax1(gp_Pnt(24, 0, 0), z), kPi);
  v = bare_fuse(v, moved(f, far));
  return bare_fuse(v, moved(f, near));
}

void FlangedGearbox_floor(benchmark::State& st) { floor_rounds(st, floor_valve); }

BENCHMARK(FlangedGearbox_first)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()
    ->Iterations(1);
BENCHMARK(FlangedGearbox_floor)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()
    ->Iterations(1);

void warm_up() {
  for (const Kind* kind : {&kHandwheel, &kHandle, &kGearbox})
    for (const char* size : kSizes) {
      fv::forget_kept_parts();
      if (const host::Value v = valve_once(nullptr, *kind, size); !v.is_nil()) elan::delete_3d(v);
    }
  fv::forget_kept_parts();
  floor_valve();
}

// Every first valve as whole processes: `fluvane run` of its journal less
// that of an empty one.
std::vector<fvbench::BuildRow> process_rows() {
  const std::string nothing = fvbench::journal_file("valve_nothing", "");
  std::vector<fvbench::BuildRow> rows;
  for (const Kind* kind : {&kHandwheel, &kHandle, &kGearbox})
    for (const char* size : kSizes) {
      const std::string name = std::string("Flanged") + kind->name + "_first_" + size;
      const std::string valve = host::format("~a :pclass \"PN25\" :pipe_dia1 \"~a\" :pipelen ~a ~a\n:origin 0,0,0\n:zdir\ndir 1,0,0\ncomplete\n",
                                             {host::Value(kind->command), host::Value(size), host::Value(kLength),
                                              host::Value(kind->actuator)});
      rows.push_back({name, fvbench::fluvane_run(fvbench::journal_file("valve_" + name, valve)), fvbench::fluvane_run(nothing)});
    }
  return rows;
}

const char* const kPairs[][3] = {
    {"FlangedGearbox_first", "FlangedGearbox_floor", "1.2"},
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> names;
  std::vector<std::array<const char*, 2>> times;
  for (const Kind* kind : {&kHandwheel, &kHandle, &kGearbox})
    for (const char* size : kSizes) names.push_back(std::string("Flanged") + kind->name + "_first_" + size);
  std::size_t i = 0;
  for (const Kind* kind : {&kHandwheel, &kHandle, &kGearbox})
    for (const char* size : kSizes) {
      slowest_round(benchmark::RegisterBenchmark(names[i].c_str(), Flanged_first, *kind, size))
          ->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(1);
      times.push_back({names[i++].c_str(), "300 ms"});
    }
  bool processes = true;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i)
    if (std::string_view(argv[i]) == "--no-processes") processes = false;
    else args.push_back(argv[i]);
  const int rc = run_rounds_with_ratios(static_cast<int>(args.size()), args.data(), kPairs, warm_up, times);
  if (rc != 0 || !processes) return rc;
  return fvbench::print_process_times(process_rows(), 9, "300 ms") ? 0 : 1;
}
