// Placement (rigid motions, mirrors, scaling), copies, wire parts and the
// body check.
#include <algorithm>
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
    const TopoDS_Shape added = BRepBuilderAPI_Copy(edge, Standard_True, Standard_False).Shape();
    bb.Add(c, added);
    if (wire.empty()) return trace({&wire}, c, keep);
    // Every element of the wire stays, in its place and with its id; the new
    // edge and its vertices follow in element order with new ids, the edge
    // first: what trace gives, without tracing every element again (a run
    // of pipes adds edge after edge to one wire part).
    const BodyData& d = data(wire);
    TopTools_IndexedMapOfShape maps[kKinds];
    std::vector<ElemId> ids[kKinds];
    for (int k = 0; k < kKinds; ++k) {
      maps[k] = d.elems[k];
      ids[k] = d.ids[k];
    }
    map_elements(added, maps);
    History h = identity_history(wire);
    ElemId next = d.next;
    for (int k = 0; k < kKinds; ++k)
      for (int i = static_cast<int>(ids[k].size()) + 1; i <= maps[k].Extent(); ++i) {
        ids[k].push_back(next);
        h.elements.push_back({next, kind_at(k), {}});
        ++next;
      }
    return OpResult{assemble(c, maps, ids, next), std::move(h)};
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
    if (!any) return trace({&wire}, TopoDS_Shape(), keep);
    // What is left keeps its ids; nothing is new. The same as trace, by one
    // look-up per element instead of tracing every element's images.
    const BodyData& d = data(wire);
    TopTools_IndexedMapOfShape maps[kKinds];
    map_elements(c, maps);
    std::vector<ElemId> ids[kKinds];
    History h;
    for (int k = 0; k < kKinds; ++k) {
      std::vector<bool> kept(d.ids[k].size(), false);
      ids[k].reserve(static_cast<std::size_t>(maps[k].Extent()));
      for (int i = 1; i <= maps[k].Extent(); ++i) {
        const int o = d.elems[k].FindIndex(maps[k](i));
        if (o == 0) return trace({&wire}, c, keep);  // not an element of the wire: let trace decide
        const ElemId id = d.ids[k][static_cast<std::size_t>(o - 1)];
        kept[static_cast<std::size_t>(o - 1)] = true;
        ids[k].push_back(id);
        h.elements.push_back({id, kind_at(k), {ElemRef{0, id}}});
      }
      for (std::size_t i = 0; i < kept.size(); ++i)
        if (!kept[i]) h.deleted.push_back(ElemRef{0, d.ids[k][i]});
    }
    std::sort(h.elements.begin(), h.elements.end(), [](const Origin& a, const Origin& b) { return a.id < b.id; });
    std::sort(h.deleted.begin(), h.deleted.end());
    return OpResult{assemble(c, maps, ids, d.next), std::move(h)};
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
