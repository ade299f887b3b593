// Booleans of many small bodies: (a) a handwheel's spokes united one by one
// against all in one call, and rim, spokes and stem in one call (the wheel
// the host builds face by face) against the bare fuses of them, (b) our unite and punch against the bare
// OpenCASCADE boolean with the same options on the same shapes, (c) eight
// bolt holes punched one by one against all in one call. At the end the
// ratios of CPU times of this run are printed with their targets. TeeRows
// (run it alone: --benchmark_filter=TeeRows) builds every row of the four
// tee tables at the origin and under three random rigid motions and counts
// the rows whose volume differs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepPrimAPI_MakePrism.hxx>

#include "../tests/host/geom_parts.hpp"
#include "host/error.hpp"
#include "bare_boolean.hpp"
#include "ratio_reporter.hpp"

namespace {

using namespace geomparts;

// A flange plate of 230 x 24 on a DN100 bore and its eight bolt-hole
// profiles of 18 on the circle of 180.
struct Plate {
  Body body = tube(115, 57.15, 24);
  std::vector<TopoDS_Face> holes;
  Plate() {
    for (int i = 0; i < 8; ++i) holes.push_back(disk(at(90 * std::cos(i * kPi / 4), 90 * std::sin(i * kPi / 4), 24), 9));
  }
};

// --- (a) handwheel ----------------------------------------------------------------

struct Wheel {
  Place at;
  gp_Pnt hub{0, 0, 295};
  Body ring = rim(at, hub, kZ, kX, 145);
  std::vector<Body> sp = spokes(at, hub, kZ, kX, kY, 145);
  Body stem = extrude(Body(), {at.disk(gp_Pnt(0, 0, 45), kZ, kX, 10)}, gp_Dir(0, 0, 1), 255).body;
};

void Handwheel_sequential(benchmark::State& st) {
  const Wheel w;
  for (auto _ : st) {
    Body b = w.ring;
    for (const Body& s : w.sp) b = unite(b, {s}).body;
    benchmark::DoNotOptimize(unite(b, {w.stem}));
  }
}
void Handwheel_multi(benchmark::State& st) {
  const Wheel w;
  for (auto _ : st) benchmark::DoNotOptimize(unite(unite(w.ring, w.sp).body, {w.stem}));
}
void Handwheel_one_call(benchmark::State& st) {
  const Wheel w;
  std::vector<Body> tools = w.sp;
  tools.push_back(w.stem);
  for (auto _ : st) benchmark::DoNotOptimize(unite(w.ring, tools));
}

// --- (b) ours against the bare boolean with the same options -----------------------

template <class Op>
TopoDS_Shape bare(const TopoDS_Shape& a, const std::vector<TopoDS_Shape>& tools) {
  TopTools_ListOfShape tls;
  for (const auto& t : tools) tls.Append(t);
  return bare_boolean<Op>(a, tls);
}

// Rim and spokes, then the stem, as bare fuses.
void Handwheel_bare(benchmark::State& st) {
  const Wheel w;
  std::vector<TopoDS_Shape> spokes;
  for (const Body& b : w.sp) spokes.push_back(b.shape());
  for (auto _ : st)
    benchmark::DoNotOptimize(bare<BRepAlgoAPI_Fuse>(bare<BRepAlgoAPI_Fuse>(w.ring.shape(), spokes), {w.stem.shape()}));
}

void Unite_ours(benchmark::State& st) {
  const Wheel w;
  for (auto _ : st) benchmark::DoNotOptimize(unite(w.ring, w.sp));
}
void Unite_bare(benchmark::State& st) {
  const Wheel w;
  std::vector<TopoDS_Shape> tools;
  for (const Body& s : w.sp) tools.push_back(s.shape());
  for (auto _ : st) benchmark::DoNotOptimize(bare<BRepAlgoAPI_Fuse>(w.ring.shape(), tools));
}

void Punch_ours(benchmark::State& st) {
  const Plate p;
  for (auto _ : st) benchmark::DoNotOptimize(punch(p.body, {p.holes[0]}, gp_Dir(0, 0, 1)));
}
void Punch_bare(benchmark::State& st) {
  // The bare call is given the through-all prism the punch makes.
  const Plate p;
  gp_Trsf down;
  down.SetTranslation(gp_Vec(0, 0, -26.2));
  const TopoDS_Shape prism =
      BRepPrimAPI_MakePrism(p.holes[0].Moved(TopLoc_Location(down)), gp_Vec(0, 0, 28.4), Standard_False, Standard_True)
          .Shape();
  for (auto _ : st) benchmark::DoNotOptimize(bare<BRepAlgoAPI_Cut>(p.body.shape(), {prism}));
}

// --- (c) eight bolt holes --------------------------------------------------------------

void BoltHoles_single(benchmark::State& st) {
  const Plate p;
  for (auto _ : st) {
    Body b = p.body;
    for (const auto& h : p.holes) b = punch(b, {h}, gp_Dir(0, 0, 1)).body;
    benchmark::DoNotOptimize(b);
  }
}
void BoltHoles_multi(benchmark::State& st) {
  const Plate p;
  std::vector<PunchTool> tools;
  for (const auto& h : p.holes) tools.push_back({{h}, gp_Dir(0, 0, 1)});
  for (auto _ : st) benchmark::DoNotOptimize(punch(p.body, tools));
}

// --- every tee row ----------------------------------------------------------------------

void TeeRows(benchmark::State& st) {
  const std::string data = std::string(FV_SOURCE_INSTALL_DIR) + "/data/";
  std::vector<TeeRow> rows;
  for (const char* f : {"pipdat167.dat", "pipdat26.dat", "pipdat111.dat", "pipdat112.dat"})
    for (const TeeRow& r : tee_rows(data + f)) rows.push_back(r);
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-1, 1);
  int wrong = 0, built = 0;
  for (auto _ : st) {
    for (const TeeRow& row : rows) {
      const double v0 = volume(tee(Place{}, row));
      for (int i = 0; i < 3; ++i) {
        gp_Trsf r, t;
        r.SetRotation(gp_Ax1(gp_Pnt(), gp_Dir(u(rng), u(rng), u(rng) + 1e-3)), u(rng) * kPi);
        t.SetTranslation(gp_Vec(u(rng), u(rng), u(rng)) * 10000);
        ++built;
        try {
          if (std::abs(volume(tee(Place{t * r}, row)) - v0) > 1e-6 * v0) ++wrong;
        } catch (const host::ActionError&) {
          ++wrong;
        }
      }
    }
  }
  st.counters["rows"] = static_cast<double>(rows.size());
  st.counters["built"] = built;
  st.counters["wrong"] = wrong;
}

const char* const kPairs[][3] = {{"Handwheel_multi", "Handwheel_sequential", "0.5"},
                                 {"Handwheel_one_call", "Handwheel_bare", "1.2"},
                                 {"Unite_ours", "Unite_bare", "1.2"},
                                 {"Punch_ours", "Punch_bare", "1.2"},
                                 {"BoltHoles_multi", "BoltHoles_single", "0.4"}};


}  // namespace

BENCHMARK(Handwheel_sequential)->Unit(benchmark::kMillisecond);
BENCHMARK(Handwheel_multi)->Unit(benchmark::kMillisecond);
BENCHMARK(Handwheel_one_call)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(Handwheel_bare)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(Unite_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Unite_bare)->Unit(benchmark::kMillisecond);
BENCHMARK(Punch_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Punch_bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BoltHoles_single)->Unit(benchmark::kMillisecond);
BENCHMARK(BoltHoles_multi)->Unit(benchmark::kMillisecond);
BENCHMARK(TeeRows)->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char** argv) { return run_with_ratios(argc, argv, kPairs); }
