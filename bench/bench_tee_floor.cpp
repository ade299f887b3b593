// The DIN equal tees DN20 to DN65 (standard walls, blended with the wall)
// and the reducing tees of each run size to the next smaller branch, and the
// DN50 tee typed with two walls (run 2.9 and branch 3.2: blended; run 3.2 and
// branch 2.9: the blend refused, sharp seams), built by the tee command
// against a floor program of bare OpenCASCADE calls for the same solid, size
// by size in one run; CPU times count every thread.
//
//   Tee_first_DN<n>   the tee through the command's dialog, with nothing of
//                     its sizes built before (kept tees and kept junction
//                     blends forgotten before each round)
//   Tee_floor_DN<n>   run and branch tubes united, both bores (the branch's
//                     to the run axis and the run's) cut in one boolean, then
//                     the host's blend of the equal junction called directly
//                     (OpenCASCADE's fillet cannot make it), built at home and
//                     moved; kept junctions forgotten before each round
//   Tee_first_DN<n>xDN<m>, Tee_floor_DN<n>xDN<m>
//                     the same for the reducing tee, its floor's seams
//                     filleted by OpenCASCADE
//   Tee_first_DN50_walls_<t1>_<t2>, Tee_floor_DN50_walls_<t1>_<t2>
//                     the same for the tee of two walls, its floor's blend
//                     the host's (OpenCASCADE's fillet walks for minutes on
//                     it) and sharp where the host refuses it
//
// Nine rounds of each, shuffled together, after one untimed build of each;
// the medians' ratios of CPU and wall times are printed at the end, one line
// per size. Then every tee built without a refusal as whole processes
// (whole_process.hpp): `fluvane run` of the tee's journal less that of an
// empty journal, against this program's process of the floor less its
// process that builds nothing (--no-processes leaves them out).
#include <benchmark/benchmark.h>

#include <BRepAdaptor_Curve.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>

#include <array>
#include <string>
#include <vector>

#include "fv/kept_parts.hpp"
#include "host/error.hpp"
#include "host/format.hpp"
#include "host/geom/inquiry.hpp"
#include "host/geom/ops.hpp"
#include "bare_boolean.hpp"
#include "first_build.hpp"
#include "ratio_reporter.hpp"
#include "whole_process.hpp"

namespace {

// Rows of the DIN tee table with their standard walls: the equal ones, and
// each run size with the next smaller branch; DN50 with two walls typed.
struct Size {
  const char* key;   // the benchmark's name
  const char* dia1;  // the run's key
  const char* dia2;  // the branch's, nullptr for an equal tee
  double od, t, od2, t2, c, m;
};
constexpr Size kSizes[] = {
    {"DN20", "DN20", nullptr, 26.9, 2.3, 26.9, 2.3, 29, 29},
    {"DN25", "DN25", nullptr, 33.7, 2.6, 33.7, 2.6, 38, 38},
    {"DN32", "DN32", nullptr, 42.4, 2.6, 42.4, 2.6, 48, 48},
    {"DN40", "DN40", nullptr, 48.3, 2.6, 48.3, 2.6, 57, 57},
    {"DN50", "DN50", nullptr, 60.3, 2.9, 60.3, 2.9, 64, 64},
    {"DN65", "DN65", nullptr, 76.1, 2.9, 76.1, 2.9, 76, 76},
    {"DN20xDN15", "DN20", "DN15", 26.9, 2.3, 21.3, 2.0, 29, 29},
    {"DN25xDN20", "DN25", "DN20", 33.7, 2.6, 26.9, 2.3, 38, 38},
    {"DN32xDN25", "DN32", "DN25", 42.4, 2.6, 33.7, 2.6, 48, 48},
    {"DN40xDN32", "DN40", "DN32", 48.3, 2.6, 42.4, 2.6, 57, 57},
    {"DN50xDN40", "DN50", "DN40", 60.3, 2.9, 48.3, 2.6, 64, 60},
    {"DN65xDN50", "DN65", "DN50", 76.1, 2.9, 60.3, 2.9, 76, 70},
    {"DN50_walls_2.9_3.2", "DN50", nullptr, 60.3, 2.9, 60.3, 3.2, 64, 64},
    {"DN50_walls_3.2_2.9", "DN50", nullptr, 60.3, 3.2, 60.3, 2.9, 64, 64},
};

void forget_kept() {
  fv::forget_kept_parts();
  host::geom::forget_kept_junctions();
}

// The tee command with the sizes of `size`.
std::string tee_start(const Size& size) {
  return size.dia2 ? host::format("fv_tee :normreihe \"DIN\" :reducep :on :dia1 \"~a\" :dia2 \"~a\"\n",
                                  {host::Value(size.dia1), host::Value(size.dia2)})
                   : host::format("fv_tee :normreihe \"DIN\" :dia1 \"~a\"~a\n",
                                  {host::Value(size.dia1),
                                   host::Value(size.t2 == size.t ? std::string()
                                                                 : host::format(" :editp :on :t1 ~a :t2 ~a",
                                                                                {host::Value(size.t), host::Value(size.t2)}))});
}

// A branch bore wider than the run's: the blend refused, the journal's one error.
int tee_refusals(const Size& size) { return !size.dia2 && size.t > size.t2 ? 1 : 0; }

// One tee through the dialog, its sizes given before the timed build.
host::Value tee_once(benchmark::State* st, const Size& size) {
  static int n = 0;
  return fvbench::build_through_dialog(st, tee_start(size),
                                       host::format(":origin ~a,0,0 :zdir dir 1,0,0\n", {host::Value(400.0 * ++n)}),
                                       "TEE", tee_refusals(size));
}

void Tee_first(benchmark::State& st, const Size& size) {
  fvbench::first_builds(st, forget_kept, [&](benchmark::State* s) { return tee_once(s, size); });
}

TopoDS_Shape one(BRepPrimAPI_MakeCylinder&& c) { return c.Shape(); }

// The same tee from the origin along x, the branch along +y from the run's middle.
host::geom::Body tee_at_home(const Size& size) {
  const gp_Dir x(1, 0, 0), y(0, 1, 0);
  const double ro = size.od / 2, ro2 = size.od2 / 2, c = size.c, m = size.m;
  TopoDS_Shape s = one(BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), x), ro, 2 * c));
  s = bare_fuse(s, one(BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(c, 0, 0), y), ro2, m)));
  TopTools_ListOfShape bores;
  bores.Append(one(BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(c, 0, 0), y), ro2 - size.t2, m)));
  bores.Append(one(BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(-1, 0, 0), x), ro - size.t, 2 * c + 2)));
  s = bare_boolean<BRepAlgoAPI_Cut>(s, bores);
  // The seams where the tubes meet: neither the circles of the ends nor the
  // tubes' own seam lines.
  auto seam = [](const TopoDS_Edge& e) {
    const GeomAbs_CurveType t = BRepAdaptor_Curve(e).GetType();
    return t != GeomAbs_Circle && t != GeomAbs_Line;
  };
  if (size.dia2) {
    BRepFilletAPI_MakeFillet fillet(s);
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(s, TopAbs_EDGE, edges);
    for (int i = 1; i <= edges.Extent(); ++i)
      if (seam(TopoDS::Edge(edges(i)))) fillet.Add(size.t, TopoDS::Edge(edges(i)));
    return host::geom::Body::from_shape(fillet.Shape());
  }
  const host::geom::Body body = host::geom::Body::from_shape(s);
  std::vector<host::geom::ElemId> seams;
  for (host::geom::ElemId id : body.ids(host::geom::ElemKind::Edge))
    if (seam(TopoDS::Edge(body.element(id)))) seams.push_back(id);
  try {
    return host::geom::blend(body, seams, size.t).body;
  } catch (const host::ActionError&) {
    return body;  // the blend refused, as the command's
  }
}

// The tee built at home and moved as far along x as the command's first.
TopoDS_Shape floor_tee(const Size& size) {
  gp_Trsf t;
  t.SetTranslation(gp_Vec(400, 0, 0));
  return tee_at_home(size).shape().Moved(TopLoc_Location(t));
}

void Tee_floor(benchmark::State& st, const Size& size) {
  double volume = 0;
  for (auto _ : st) {
    st.PauseTiming();
    forget_kept();
    st.ResumeTiming();
    const TopoDS_Shape s = floor_tee(size);
    st.PauseTiming();
    volume = host::geom::volume(host::geom::Body::from_shape(s));
    st.ResumeTiming();
  }
  st.counters["volume"] = volume;
}

void warm_up() {
  for (const Size& size : kSizes) {
    forget_kept();
    if (const host::Value tee = tee_once(nullptr, size); !tee.is_nil()) elan::delete_3d(tee);
    forget_kept();
    floor_tee(size);
  }
}

// In a process of its own: the floor of the tee of `key`, or nothing ("none").
int floor_process(const std::string& key) { return fvbench::floor_of_size(key, kSizes, floor_tee); }

// Every tee the command builds without a refusal, as whole processes.
std::vector<fvbench::ProcessRow> process_rows() {
  const std::string nothing = fvbench::journal_file("tee_nothing", "");
  std::vector<fvbench::ProcessRow> rows;
  for (const Size& size : kSizes) {
    if (tee_refusals(size) != 0) continue;
    const std::string tee = fvbench::journal_file(std::string("tee_") + size.key,
                                                  tee_start(size) + ":origin 400,0,0 :zdir dir 1,0,0\ncomplete\n");
    rows.push_back({size.key, fvbench::fluvane_run(tee), fvbench::fluvane_run(nothing),
                    fvbench::floor_command(size.key),
                    fvbench::floor_command("none")});
  }
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  return fvbench::main_with_processes(argc, argv, floor_process, process_rows, [](int n, char** args) {
    return run_sizes_in_rounds(n, args, kSizes, "Tee_first_", Tee_first, "Tee_floor_", Tee_floor, warm_up);
  });
}
