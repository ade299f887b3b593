// Placement (rigid motions, mirrors, scaling), copies, wire parts and the
// body check.
#include <cmath>
#include <sstream>
#include <unordered_set>

#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepCheck.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepCheck_ListOfStatus.hxx>
#include <BRepCheck_Result.hxx>
#include <BRepGProp.hxx>
#include <BRep_Builder.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Compound.hxx>

#include "host/vec.hpp"
#include "ops_internal.hpp"

namespace host::geom {

using namespace detail;

namespace {

bool finite(const gp_Trsf& t) {
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 4; ++c)
      if (!std::isfinite(t.Value(r, c))) return false;
  return std::isfinite(t.ScaleFactor());
}

}  // namespace

OpResult transform(const Body& body, const gp_Trsf& t) {
  constexpr std::string_view op = "Transform";
  if (!finite(t)) fail(op, "the transformation is not finite");
  const double s = std::abs(t.ScaleFactor());
  if (s <= host::tol::numeric) fail(op, "the scale factor must be positive");
  if (body.empty()) return {body, History{}};
  return guarded(op, [&]() -> OpResult {
    if (!t.IsNegative() && std::abs(s - 1) <= 1e-12) {
      // Rigid: the same elements at a new place.
      const TopoDS_Shape moved = body.shape().Moved(TopLoc_Location(t));
      return {same_structure(body, moved), identity_history(body)};
    }
    // Mirrors and scalings need new geometry.
    BRepBuilderAPI_Transform tr(body.shape(), t, Standard_True);
    if (!tr.IsDone()) fail(op, "the shape cannot be transformed");
    OpResult r = trace({&body}, tr.Shape(), [&tr](const TopoDS_Shape& x, TopTools_ListOfShape& out) {
      const TopoDS_Shape m = tr.ModifiedShape(x);
      if (!m.IsNull()) out.Append(m);
    });
    if (!body.is_wire()) {
      check_result(op, r.body.shape());
      GProp_GProps g;
      BRepGProp::VolumeProperties(r.body.shape(), g);
      if (!(g.Mass() > 0)) fail(op, "the result is inside out");
    }
    return r;
  });
}

OpResult translate(const Body& body, const gp_Vec& v) {
  gp_Trsf t;
  t.SetTranslation(v);
  return transform(body, t);
}

OpResult rotate(const Body& body, const gp_Ax1& axis, double angle) {
  if (!std::isfinite(angle)) fail("Rotate", "the angle is not finite");
  gp_Trsf t;
  t.SetRotation(axis, angle);
  return transform(body, t);
}

OpResult mirror(const Body& body, const gp_Ax2& plane) {
  gp_Trsf t;
  t.SetMirror(plane);
  return transform(body, t);
}

OpResult scale(const Body& body, const gp_Pnt& center, double factor) {
  if (!std::isfinite(factor) || factor <= host::tol::numeric) fail("Scale", "the factor must be positive");
  gp_Trsf t;
  t.SetScale(center, factor);
  return transform(body, t);
}

Body deep_copy(const Body& body) {
  if (body.empty()) return body;
  return guarded("Copy", [&] {
    BRepBuilderAPI_Copy cp(body.shape(), Standard_True, Standard_False);
    return trace({&body}, cp.Shape(), [&cp](const TopoDS_Shape& x, TopTools_ListOfShape& out) {
             out.Append(cp.ModifiedShape(x));
           }).body;
  });
}

// --- wire parts -----------------------------------------------------------------

namespace {

void keep(const TopoDS_Shape& s, TopTools_ListOfShape& out) { out.Append(s); }

}  // namespace

OpResult add_edge(const Body& wire, const TopoDS_Edge& edge) {
  constexpr std::string_view op = "Add edge";
  if (!wire.empty() && !wire.is_wire()) fail(op, "the part holds solids");
  if (edge.IsNull()) fail(op, "there is no edge");
  return guarded(op, [&] {
    BRep_Builder bb;
    TopoDS_Compound c;
    bb.MakeCompound(c);
    if (!wire.empty())
      for (TopExp_Explorer ex(wire.shape(), TopAbs_EDGE); ex.More(); ex.Next()) bb.Add(c, ex.Current());
    bb.Add(c, BRepBuilderAPI_Copy(edge, Standard_True, Standard_False).Shape());
    return trace({&wire}, c, keep);
  });
}

OpResult remove_edges(const Body& wire, const std::vector<ElemId>& edges) {
  constexpr std::string_view op = "Delete edge";
  if (!wire.is_wire()) fail(op, "the part is no wire part");
  for (ElemId id : edges)
    if (wire.kind(id) != ElemKind::Edge) fail(op, "edge " + std::to_string(id) + " is not in the part");
  return guarded(op, [&] {
    const std::unordered_set<ElemId> gone(edges.begin(), edges.end());
    BRep_Builder bb;
    TopoDS_Compound c;
    bb.MakeCompound(c);
    bool any = false;
    for (TopExp_Explorer ex(wire.shape(), TopAbs_EDGE); ex.More(); ex.Next())
      if (!gone.count(wire.id_of(ex.Current()))) {
        bb.Add(c, ex.Current());
        any = true;
      }
    return trace({&wire}, any ? TopoDS_Shape(c) : TopoDS_Shape(), keep);
  });
}

// --- check --------------------------------------------------------------------

CheckReport check(const Body& body) {
  CheckReport rep;
  if (body.empty()) return rep;
  try {
    BRepCheck_Analyzer an(body.shape(), Standard_True);
    if (an.IsValid()) return rep;
    rep.valid = false;
    static const char* const names[] = {"face", "edge", "vertex"};
    for (int k = 0; k < kKinds; ++k) {
      for (ElemId id : body.ids(kind_at(k))) {
        const Handle(BRepCheck_Result)& res = an.Result(body.element(id));
        if (res.IsNull()) continue;
        for (const auto& st : res->Status()) {
          if (st == BRepCheck_NoError) continue;
          std::ostringstream os;
          BRepCheck::Print(st, os);
          std::string text = os.str();
          while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
          rep.problems.push_back(std::string(names[k]) + " " + std::to_string(id) + ": " + text);
        }
      }
    }
    if (rep.problems.empty()) rep.problems.push_back("the body is not a valid solid");
  } catch (const Standard_Failure& e) {
    rep.valid = false;
    rep.problems.push_back(std::string("kernel error: ") + e.GetMessageString());
  }
  return rep;
}

}  // namespace host::geom
