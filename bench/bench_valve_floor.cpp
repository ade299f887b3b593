// One DN50 welded handwheel valve (length 300, wheel at H 300 of diameter
// 300) and one DN50 welded gearbox valve (length 300, gearbox at H 150, wheel
// of diameter 200 at X 100) built by the host against floor programs of bare
// OpenCASCADE calls for the same solids, in one run; CPU times count every
// thread.
//
//   Valve_first        the handwheel valve with nothing of its sizes built before
//   Valve_equal_before the same valve again: its solid was built before
//   Valve_floor        pipe piece, capsule, rim, six spokes and stem as
//                      OpenCASCADE primitives fused one after the other
//                      (the spokes in one call), the bore cut, one thread
//   Gearbox_first      the gearbox valve with nothing of its sizes built before
//   Gearbox_floor      pipe piece, capsule, gearbox block, stem and hub, rim
//                      and six spokes as primitives fused one after the other
//                      (the spokes in one call), the bore cut, one thread
//
// Each is measured in nine rounds, one build a round, the rounds of all three
// shuffled together; the medians' ratios of CPU and wall times are printed at
// the end with the targets. A valve and the floor are built once before, not
// timed: the first build in a process cost 45-55 ms more CPU (OpenCASCADE's
// statics, the libraries' pages), once per session, not per valve.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <TopTools_ListOfShape.hxx>
#include <gp_Ax2.hxx>
#include <gp_Trsf.hxx>

#include "fv/valve.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/session.hpp"
#include "host/tree.hpp"
#include "bare_boolean.hpp"
#include "ratio_reporter.hpp"

namespace {

constexpr double kDy = 60.3, kT = 2.9, kLength = 300, kH = 300, kD = 300, kBar = 5;
constexpr double kGearH = 150, kGearD = 200, kGearX = 100;

void start_once() {
  static bool started = false;
  if (started) return;
  host::HostOptions o;
  o.state_file = (std::filesystem::temp_directory_path() / ("fluvane_bench_valve_" + std::to_string(::getpid()))).string();
  host::start_host(o);
  started = true;
}

host::Value build(fv::ValveActuator actuator = fv::ValveActuator::Handwheel) {
  fv::ValveSpec v;
  v.owner = oli::sd_pathname_to_obj("/");
  v.name_prefix = "Valve";
  v.origin = {1000, 200, 30};
  v.direction = {1, 0, 0};
  v.dy = kDy;
  v.t = kT;
  v.length = kLength;
  v.actuator = actuator;
  v.sizes = actuator == fv::ValveActuator::Gearbox ? fv::ActuatorSizes{kGearH, kGearD, kGearX, kBar}
                                                   : fv::ActuatorSizes{kH, kD, 0, kBar};
  return fv::build_valve(v);
}

void run_host(benchmark::State& st, bool built_before,
              fv::ValveActuator actuator = fv::ValveActuator::Handwheel) {
  start_once();
  fv::forget_kept_valves();
  if (built_before) elan::delete_3d(build(actuator));
  double volume = 0;
  for (auto _ : st) {
    if (!built_before) fv::forget_kept_valves();
    const host::Value part = build(actuator);
    if (part.is_nil()) {
      st.SkipWithError("the valve was not built");
      return;
    }
    st.PauseTiming();
    if (volume == 0) volume = oli::part_volume(part);
    elan::delete_3d(part);
    st.ResumeTiming();
  }
  st.counters["volume"] = volume;
}

void Valve_first(benchmark::State& st) { run_host(st, false); }
void Valve_equal_before(benchmark::State& st) { run_host(st, true); }
void Gearbox_first(benchmark::State& st) { run_host(st, false, fv::ValveActuator::Gearbox); }

// The same valve from the origin along x, the wheel along +y.
TopoDS_Shape floor_valve() {
  const gp_Dir x(1, 0, 0), y(0, 1, 0);
  const double ro = kDy / 2, body = kLength / 6, r = kBar;
  TopoDS_Shape v = bare_capsule_valve_body(ro, kLength);
  // The wheel about the stem's axis (y) through the valve's middle.
  const gp_Pnt middle(kLength / 2, 0, 0);
  const gp_Ax1 stem_axis(middle, y);
  TopoDS_Shape rim =
      BRepPrimAPI_MakeTorus(gp_Ax2(gp_Pnt(kLength / 2, kH - r, 0), y, x), kD / 2 - r, r).Shape();
  TopTools_ListOfShape spokes;
  const TopoDS_Shape spoke = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(kLength / 2, kH - r, 0), x), r, kD / 2 - r).Shape();
  for (int i = 0; i < 6; ++i) {
    gp_Trsf t;
    t.SetRotation(stem_axis, i * M_PI / 3);
    spokes.Append(spoke.Moved(TopLoc_Location(t)));
  }
  TopoDS_Shape wheel = bare_fuse(rim, spokes);
  wheel = bare_fuse(wheel,
                    BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(kLength / 2, body - 5, 0), y), 10, kH - (body - 5)).Shape());
  v = bare_fuse(v, wheel);
  return bare_cut(v, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), x), kDy / 2 - kT, kLength).Shape());
}

// Its volume integrated as the host's is (to 1e-9): the plain integration
// gives this solid 884,534 mm3, 1.3e-5 short.
void Valve_floor(benchmark::State& st) { floor_rounds(st, floor_valve); }

// The gearbox valve the same way: its gearbox along +y, hub and wheel towards -z.
TopoDS_Shape floor_gearbox_valve() {
  const TopoDS_Shape v = bare_gearbox_on(bare_capsule_valve_body(kDy / 2, kLength), kLength, kLength / 6, kGearH,
                                         kGearD, kGearX);
  return bare_cut(v, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0)), kDy / 2 - kT, kLength).Shape());
}
void Gearbox_floor(benchmark::State& st) { floor_rounds(st, floor_gearbox_valve); }

BENCHMARK(Valve_first)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(1);
BENCHMARK(Valve_equal_before)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(Valve_floor)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(1);
BENCHMARK(Gearbox_first)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(1);
BENCHMARK(Gearbox_floor)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(1);

void warm_up() {
  start_once();
  fv::forget_kept_valves();
  elan::delete_3d(build());
  fv::forget_kept_valves();
  elan::delete_3d(build(fv::ValveActuator::Gearbox));
  fv::forget_kept_valves();
  floor_valve();
  floor_gearbox_valve();
}

const char* const kPairs[][3] = {
    {"Valve_first", "Valve_floor", "1.2, and 300 ms CPU"},
    {"Valve_equal_before", "Valve_floor", "50 ms CPU"},
    {"Gearbox_first", "Gearbox_floor", "1.2, and 300 ms CPU"},
    // Both valves have 23 faces: the gearbox's cost per face against the handwheel's.
    {"Gearbox_first", "Valve_first", "1.0"},
};

}  // namespace

int main(int argc, char** argv) { return run_rounds_with_ratios(argc, argv, kPairs, warm_up); }
