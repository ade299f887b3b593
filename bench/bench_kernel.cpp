// The body layer against the bare OpenCASCADE calls it wraps. Each pair runs
// the same geometry; at the end the ratios ours / bare of this run are
// printed (targets: sweeps <= 1.5, booleans <= 1.2).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <gp_Circ.hxx>

#include "host/geom/body.hpp"
#include "host/geom/ops.hpp"
#include "ratio_reporter.hpp"

namespace {

using namespace host::geom;

TopoDS_Wire circle_wire(const gp_Ax2& ax, double r) {
  return BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Circ(ax, r)));
}
TopoDS_Face disk(const gp_Ax2& ax, double r) { return BRepBuilderAPI_MakeFace(circle_wire(ax, r)); }
TopoDS_Face annulus(const gp_Ax2& ax, double ro, double ri) {
  BRepBuilderAPI_MakeFace mf(circle_wire(ax, ro));
  TopoDS_Wire inner = circle_wire(ax, ri);
  inner.Reverse();
  mf.Add(inner);
  return mf.Face();
}
gp_Ax2 at(double x, double y, double z, const gp_Dir& n = gp_Dir(0, 0, 1)) { return gp_Ax2(gp_Pnt(x, y, z), n); }

// DN 100 pipe: 114.3 x 6.3.
constexpr double kRo = 57.15, kRi = 50.85;

// --- sweeps ---------------------------------------------------------------------

void TubeExtrude_ours(benchmark::State& st) {
  const TopoDS_Face f = annulus(at(0, 0, 0), kRo, kRi);
  for (auto _ : st) benchmark::DoNotOptimize(extrude(Body(), {f}, gp_Dir(0, 0, 1), 1000));
}
void TubeExtrude_bare(benchmark::State& st) {
  const TopoDS_Face f = annulus(at(0, 0, 0), kRo, kRi);
  // Copy: a prism made on the face itself would add curves to its edges on
  // every run (and ours works on a copy of the profile too).
  for (auto _ : st) benchmark::DoNotOptimize(BRepPrimAPI_MakePrism(f, gp_Vec(0, 0, 1000), Standard_True).Shape());
}

void ElbowRevolve_ours(benchmark::State& st) {
  const TopoDS_Face f = annulus(at(0, 0, 0), kRo, kRi);
  const gp_Ax1 axis(gp_Pnt(152.4, 0, 0), gp_Dir(0, 1, 0));
  for (auto _ : st) benchmark::DoNotOptimize(revolve(Body(), {f}, axis, M_PI / 2));
}
void ElbowRevolve_bare(benchmark::State& st) {
  const TopoDS_Face f = annulus(at(0, 0, 0), kRo, kRi);
  const gp_Ax1 axis(gp_Pnt(152.4, 0, 0), gp_Dir(0, 1, 0));
  for (auto _ : st) benchmark::DoNotOptimize(BRepPrimAPI_MakeRevol(f, axis, M_PI / 2, Standard_True).Shape());
}

// --- booleans -------------------------------------------------------------------

// A pipe and a weld-neck flange of the pipe's diameter on its end.
struct PipeAndFlange {
  Body pipe, flange;
  PipeAndFlange() {
    pipe = extrude(Body(), {annulus(at(0, 0, 0), kRo, kRi)}, gp_Dir(0, 0, 1), 1000).body;
    flange = extrude(Body(), {annulus(at(0, 0, 1000), kRo, kRi)}, gp_Dir(0, 0, 1), 40).body;
    flange = unite(flange, {extrude(Body(), {annulus(at(0, 0, 1040), 110, kRi)}, gp_Dir(0, 0, 1), 24).body}).body;
  }
};

// A run pipe and a smaller branch pipe crossing into it (a tee).
struct RunAndBranch {
  Body run, branch;
  RunAndBranch() {
    run = extrude(Body(), {disk(at(0, 0, -300), kRo)}, gp_Dir(0, 0, 1), 600).body;
    branch = extrude(Body(), {disk(at(300, 0, 0, gp_Dir(-1, 0, 0)), 44.45)}, gp_Dir(-1, 0, 0), 300).body;
  }
};

void UniteFlange_ours(benchmark::State& st) {
  const PipeAndFlange g;
  for (auto _ : st) benchmark::DoNotOptimize(unite(g.pipe, {g.flange}));
}
void UniteFlange_bare(benchmark::State& st) {
  const PipeAndFlange g;
  for (auto _ : st) benchmark::DoNotOptimize(BRepAlgoAPI_Fuse(g.pipe.shape(), g.flange.shape()).Shape());
}

// The bare fuse with the options the layer sets (inputs left untouched,
// fuzzy value, single thread): what the options cost apart from the layer.
void UniteFlange_options(benchmark::State& st) {
  const PipeAndFlange g;
  for (auto _ : st) {
    BRepAlgoAPI_Fuse op;
    TopTools_ListOfShape a, t;
    a.Append(g.pipe.shape());
    t.Append(g.flange.shape());
    op.SetArguments(a);
    op.SetTools(t);
    op.SetRunParallel(Standard_False);
    op.SetNonDestructive(Standard_True);
    op.SetFuzzyValue(1e-6);
    op.Build();
    benchmark::DoNotOptimize(op.Shape());
  }
}

void UniteTee_ours(benchmark::State& st) {
  const RunAndBranch g;
  for (auto _ : st) benchmark::DoNotOptimize(unite(g.run, {g.branch}));
}
void UniteTee_bare(benchmark::State& st) {
  const RunAndBranch g;
  for (auto _ : st) benchmark::DoNotOptimize(BRepAlgoAPI_Fuse(g.run.shape(), g.branch.shape()).Shape());
}

// A bolt hole punched through the flange of a pipe with its flange.
struct FlangedPipe {
  Body body;
  TopoDS_Face hole = disk(at(85, 0, 0), 9);
  FlangedPipe() {
    const PipeAndFlange g;
    body = unite(g.pipe, {g.flange}).body;
  }
};

void Punch_ours(benchmark::State& st) {
  const FlangedPipe g;
  for (auto _ : st) benchmark::DoNotOptimize(punch(g.body, {g.hole}, gp_Dir(0, 0, 1)));
}
void Punch_bare(benchmark::State& st) {
  // The bare call is given the through-all prism the punch would make.
  const FlangedPipe g;
  gp_Trsf down;
  down.SetTranslation(gp_Vec(0, 0, -60));
  const TopoDS_Shape prism = BRepPrimAPI_MakePrism(g.hole.Moved(TopLoc_Location(down)), gp_Vec(0, 0, 1200)).Shape();
  for (auto _ : st) benchmark::DoNotOptimize(BRepAlgoAPI_Cut(g.body.shape(), prism).Shape());
}

const char* const kPairs[][2] = {{"TubeExtrude", "1.5"}, {"ElbowRevolve", "1.5"}, {"UniteFlange", "1.2"},
                                 {"UniteTee", "1.2"},    {"Punch", "1.2"}};


}  // namespace

BENCHMARK(TubeExtrude_ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(TubeExtrude_bare)->Unit(benchmark::kMicrosecond);
BENCHMARK(ElbowRevolve_ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(ElbowRevolve_bare)->Unit(benchmark::kMicrosecond);
BENCHMARK(UniteFlange_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(UniteFlange_bare)->Unit(benchmark::kMillisecond);
BENCHMARK(UniteFlange_options)->Unit(benchmark::kMillisecond);
BENCHMARK(UniteTee_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(UniteTee_bare)->Unit(benchmark::kMillisecond);
BENCHMARK(Punch_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Punch_bare)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  std::printf("\nratio ours / bare, CPU time (same run)\n");
  for (const auto& p : kPairs) {
    const auto o = rep.times.find(std::string(p[0]) + "_ours");
    const auto b = rep.times.find(std::string(p[0]) + "_bare");
    if (o == rep.times.end() || b == rep.times.end() || b->second <= 0) continue;
    std::printf("  %-14s %5.2f  (target <= %s)\n", p[0], o->second / b->second, p[1]);
  }
  benchmark::Shutdown();
  return 0;
}
