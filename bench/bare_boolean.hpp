// One bare OpenCASCADE boolean with the host's options (fuzzy 1e-4,
// non-destructive, one thread): the floor the benchmarks compare against;
// and what the component floors build from it.
#pragma once

#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <TopTools_ListOfShape.hxx>
#include <GProp_GProps.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Ax2.hxx>

template <class Op>
TopoDS_Shape bare_boolean(const TopoDS_Shape& a, const TopTools_ListOfShape& tools) {
  Op op;
  TopTools_ListOfShape args;
  args.Append(a);
  op.SetArguments(args);
  op.SetTools(tools);
  op.SetRunParallel(Standard_False);
  op.SetNonDestructive(Standard_True);
  op.SetFuzzyValue(1e-4);
  op.Build();
  return op.Shape();
}

inline TopoDS_Shape bare_fuse(const TopoDS_Shape& a, const TopTools_ListOfShape& tools) {
  return bare_boolean<BRepAlgoAPI_Fuse>(a, tools);
}
inline TopoDS_Shape bare_fuse(const TopoDS_Shape& a, const TopoDS_Shape& b) {
  TopTools_ListOfShape t;
  t.Append(b);
  return bare_fuse(a, t);
}
inline TopoDS_Shape bare_cut(const TopoDS_Shape& a, const TopoDS_Shape& b) {
  TopTools_ListOfShape t;
  t.Append(b);
  return bare_boolean<BRepAlgoAPI_Cut>(a, t);
}

// A valve's pipe piece of outer radius ro from the origin along x with its
// capsule (two balls of radius length/6 and the tube between them), fused
// one after the other.
inline TopoDS_Shape bare_capsule_valve_body(double ro, double length) {
  const gp_Dir x(1, 0, 0);
  const double body = length / 6;
  TopoDS_Shape v = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), x), ro, length).Shape();
  v = bare_fuse(v, BRepPrimAPI_MakeSphere(gp_Pnt(length / 4 + body, 0, 0), body).Shape());
  v = bare_fuse(v, BRepPrimAPI_MakeSphere(gp_Pnt(length / 4 + 2 * body, 0, 0), body).Shape());
  return bare_fuse(v, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(length / 4 + body, 0, 0), x), body, body).Shape());
}

// The rounds of a floor: `make` timed, the solid's volume integrated to 1e-9
// (as the host's is) untimed and counted.
template <class Make>
void floor_rounds(benchmark::State& st, Make make) {
  double volume = 0;
  for (auto _ : st) {
    const TopoDS_Shape s = make();
    st.PauseTiming();
    GProp_GProps g;
    BRepGProp::VolumeProperties(s, g, 1e-9);
    volume = g.Mass();
    st.ResumeTiming();
  }
  st.counters["volume"] = volume;
}
