// Local operations: blend, face moves and offsets, face removal.
#include <algorithm>
#include <cmath>
#include <chrono>
#include <map>

#include <BRepAdaptor_Surface.hxx>
#include <BRep_Tool.hxx>
#include <BRepAlgoAPI_Defeaturing.hxx>
#include <BRepBndLib.hxx>
#include <Bnd_Box.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepGProp.hxx>
#include <BRepAdaptor_Curve.hxx>
#include <BRepOffset_MakeOffset.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <GProp_GProps.hxx>
#include <Precision.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>

#include "host/vec.hpp"
#include "ops_internal.hpp"
#include "work_time.hpp"

namespace host::geom {

using namespace detail;

namespace {

// Face removal on some bodies runs for minutes, which the designer must not
// wait for (work_time.hpp). A last guard only (the face pairs counted first
// decide); sanitizer builds run several times slower.
constexpr std::chrono::seconds kRemoveFacesBudget{kAddressSanitizer ? 30 : 5};

// Face removal (BOPAlgo_RemoveFeatures) extends every face around a group of
// connected removed faces by the size of the group and rebuilds the solid
// from all its faces, intersecting the extended faces with every face they
// reach. Taking out a body's main face (the bore of a valve body, crossed by
// its ports) makes that dozens of curved intersections traced point by point:
// seconds to a minute. The pairs are counted first; the bore of a tube needs
// 8, the valve's bore 161.
constexpr std::size_t kMaxHealPairs = 48;

// The face pairs the healing intersects: per group of removed faces joined
// by edges, its neighbours times the faces within the group's box grown by
// its diagonal (boxes from the geometry, never from a mesh).
std::size_t heal_pairs(const TopoDS_Shape& shape, const std::vector<TopoDS_Shape>& removed) {
  TopTools_IndexedDataMapOfShapeListOfShape edge_faces;
  TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, edge_faces);
  TopTools_IndexedMapOfShape faces, gone;
  TopExp::MapShapes(shape, TopAbs_FACE, faces);
  for (const auto& f : removed) gone.Add(f);
  std::vector<Bnd_Box> boxes(static_cast<std::size_t>(faces.Extent()));
  for (int i = 1; i <= faces.Extent(); ++i) BRepBndLib::Add(faces(i), boxes[static_cast<std::size_t>(i - 1)], false);
  std::vector<bool> done(static_cast<std::size_t>(gone.Extent()), false);
  std::size_t pairs = 0;
  for (int start = 1; start <= gone.Extent(); ++start) {
    if (done[static_cast<std::size_t>(start - 1)]) continue;
    Bnd_Box group;
    TopTools_IndexedMapOfShape around;
    std::vector<int> todo{start};
    done[static_cast<std::size_t>(start - 1)] = true;
    while (!todo.empty()) {
      const TopoDS_Shape f = gone(todo.back());
      todo.pop_back();
      group.Add(boxes[static_cast<std::size_t>(faces.FindIndex(f) - 1)]);
      for (TopExp_Explorer ex(f, TopAbs_EDGE); ex.More(); ex.Next())
        for (const auto& g : edge_faces.FindFromKey(ex.Current())) {
          const int at = gone.FindIndex(g);
          if (at == 0) around.Add(g);
          else if (!done[static_cast<std::size_t>(at - 1)]) {
            done[static_cast<std::size_t>(at - 1)] = true;
            todo.push_back(at);
          }
        }
    }
    if (group.IsVoid()) continue;
    group.Enlarge(std::sqrt(group.SquareExtent()));
    std::size_t reached = 0;
    for (int i = 1; i <= faces.Extent(); ++i)
      if (!gone.Contains(faces(i)) && !boxes[static_cast<std::size_t>(i - 1)].IsOut(group)) ++reached;
    pairs += static_cast<std::size_t>(around.Extent()) * reached;
  }
  return pairs;
}

// Images through an algorithm with the usual history methods. The element
// itself is always offered: some algorithms call edges deleted that they
// leave in the result unchanged; trace keeps only shapes of the result.
template <class Algo>
ImageFn algo_images(Algo& algo) {
  return [&algo](const TopoDS_Shape& s, TopTools_ListOfShape& out) {
    out.Append(s);
    for (const auto& m : algo.Modified(s)) out.Append(m);
    for (const auto& g : algo.Generated(s))
      if (g.ShapeType() == s.ShapeType()) out.Append(g);
  };
}

// Images through an algorithm run on the shapes moved by `there`, moved back.
ImageFn moved_images(ImageFn images, const TopLoc_Location& there, const TopLoc_Location& back) {
  return [images = std::move(images), there, back](const TopoDS_Shape& s, TopTools_ListOfShape& out) {
    TopTools_ListOfShape local;
    images(s.Moved(there), local);
    for (const auto& l : local) out.Append(l.Moved(back));
  };
}

// The listed elements of a kind, checked; duplicates dropped, order kept.
std::vector<TopoDS_Shape> elements_of(std::string_view op, const Body& b, const std::vector<ElemId>& ids,
                                      ElemKind kind, std::string_view what) {
  std::vector<TopoDS_Shape> out;
  std::vector<ElemId> seen;
  for (ElemId id : ids) {
    if (b.kind(id) != kind || b.is_hidden(id)) fail(op, std::string(what) + " " + std::to_string(id) + " is not in the part");
    if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
    seen.push_back(id);
    out.push_back(b.element(id));
  }
  if (out.empty()) fail(op, std::string("no ") + std::string(what) + " given");
  return out;
}

// OpenCASCADE's fillet fails on some bodies at its own tolerances (a
// contour meeting a cylinder's seam at the end of another seam, as on a tee
// whose run and branch seams meet on the outside curve) and succeeds at finer
// or coarser ones, or with its contours started from the other end: the
// first try that gives a valid solid is taken.
struct FilletTolerances {
  double space, parametric, sag;
};
constexpr double kFilletAngular = 1e-2;
constexpr FilletTolerances kFineFillet{1e-5, 1e-6, 1e-3}, kCoarseFillet{1e-3, 1e-4, 1e-2};
struct FilletTry {
  bool reversed;
  const FilletTolerances* tolerances;  // none: OpenCASCADE's own
};
// OpenCASCADE's fillets run in this thread.
thread_local std::size_t fillets_run = 0;

constexpr FilletTry kFilletTries[] = {{false, nullptr}, {false, &kFineFillet}, {false, &kCoarseFillet},
                                      {true, nullptr},  {true, &kFineFillet},  {true, &kCoarseFillet}};

// A fillet only trims the faces it meets; on some bodies OpenCASCADE's gives
// a valid solid that overlaps itself, a face of it larger than before.
bool grows_a_face(BRepFilletAPI_MakeFillet& mf, const TopoDS_Shape& input) {
  TopTools_IndexedMapOfShape faces;
  TopExp::MapShapes(input, TopAbs_FACE, faces);
  for (int i = 1; i <= faces.Extent(); ++i) {
    const TopTools_ListOfShape& images = mf.Modified(faces(i));
    if (images.IsEmpty()) continue;
    GProp_GProps before, after;
    BRepGProp::SurfaceProperties(faces(i), before);
    for (const auto& f : images) BRepGProp::SurfaceProperties(f, after);
    if (after.Mass() > before.Mass() * (1 + 1e-3)) return true;
  }
  return false;
}

// OpenCASCADE's local operations (offset, fillet, face removal) trust what
// they are handed: an edge of a face without its curve in space or on the
// face (a body read from a file may lack one) crashes them. Checked first.
void check_curves(std::string_view op, const TopoDS_Shape& shape) {
  for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next()) {
    const TopoDS_Face& face = TopoDS::Face(f.Current());
    if (BRep_Tool::Surface(face).IsNull()) fail(op, "a face of the part has no surface");
    for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
      const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
      double first = 0, last = 0;
      if (!BRep_Tool::Degenerated(edge) && BRep_Tool::Curve(edge, first, last).IsNull())
        fail(op, "an edge of the part has no curve");
      if (BRep_Tool::CurveOnSurface(edge, face, first, last).IsNull())
        fail(op, "an edge of the part has no curve on its face");
    }
  }
}

// Whether a face beside a moved planar face (normal n) can follow it: the
// offset extends or trims it to where the moved face goes, which only a
// surface running across that plane reaches, a plane not parallel to it, a
// cylinder, cone or extrusion whose axis is not parallel to it. A hole's bore
// cut by the moved face runs along it and never meets it there (a tee
// inserted across a punched hole, then moved): OpenCASCADE's offset crashed
// on one instead of failing.
bool follows(const TopoDS_Face& beside, const gp_Dir& n) {
  const BRepAdaptor_Surface s(beside, false);
  auto across = [&](const gp_Dir& d) { return std::abs(d.Dot(n)) > host::tol::angle_sine; };
  switch (s.GetType()) {
    case GeomAbs_Plane: return gp_Vec(s.Plane().Axis().Direction()).Crossed(gp_Vec(n)).Magnitude() > host::tol::angle_sine;
    case GeomAbs_Cylinder: return across(s.Cylinder().Axis().Direction());
    case GeomAbs_Cone: return across(s.Cone().Axis().Direction());
    case GeomAbs_SurfaceOfExtrusion: return across(s.Direction());
    default: return false;
  }
}

// The outward normal of a planar face (its plane normal, reversed with the face).
gp_Dir outward_plane_normal(const TopoDS_Face& f) {
  gp_Dir n = plane_normal(f);
  if (f.Orientation() == TopAbs_REVERSED) n.Reverse();
  return n;
}

// Whether every face a planar face meets along its edges runs along its
// normal n: a plane that holds n, a cylinder or extrusion along it; `along`
// takes the direction of the first cylinder or extrusion, which far from the
// origin the face's plane holds only to a few 1e-11 rad.
bool neighbours_run_along(const TopoDS_Shape& shape, const TopoDS_Face& face, const gp_Dir& n,
                          std::optional<gp_Dir>& along) {
  TopTools_IndexedDataMapOfShapeListOfShape edge_faces;
  TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, edge_faces);
  for (TopExp_Explorer ex(face, TopAbs_EDGE); ex.More(); ex.Next()) {
    const int at = edge_faces.FindIndex(ex.Current());
    if (at == 0) return false;
    for (const auto& g : edge_faces(at)) {
      if (g.IsSame(face)) continue;
      const BRepAdaptor_Surface s(TopoDS::Face(g), false);
      switch (s.GetType()) {
        case GeomAbs_Plane:
          if (std::abs(s.Plane().Axis().Direction().Dot(n)) > host::tol::angle_sine) return false;
          break;
        case GeomAbs_Cylinder:
          if (!s.Cylinder().Axis().Direction().IsParallel(n, host::tol::angle_sine)) return false;
          if (!along) along = s.Cylinder().Axis().Direction();
          break;
        case GeomAbs_SurfaceOfExtrusion:
          if (!s.Direction().IsParallel(n, host::tol::angle_sine)) return false;
          if (!along) along = s.Direction();
          break;
        default:
          return false;
      }
    }
  }
  return true;
}

// Whether curve b is curve a moved by v (its ends and middle).
bool moved_curve(const TopoDS_Edge& a, const TopoDS_Edge& b, const gp_Vec& v) {
  const BRepAdaptor_Curve ca(a), cb(b);
  if (ca.GetType() != cb.GetType()) return false;
  const auto at = [](const BRepAdaptor_Curve& c, double t) {
    return c.Value(c.FirstParameter() + t * (c.LastParameter() - c.FirstParameter()));
  };
  for (double t : {0.0, 0.5}) {
    const gp_Pnt p = at(ca, t).Translated(v);
    bool met = false;
    for (double u : {0.0, 0.5, 1.0}) met = met || p.Distance(at(cb, u)) <= host::tol::point;
    if (!met) return false;
  }
  return true;
}

// A planar face whose every neighbour runs along its normal (a tube's end
// face) moves by d as the prism it sweeps added to the body, or the prism it
// sweeps into the body taken away: a boolean, sure where OpenCASCADE's offset
// lost a punched tube's whole body in some placements. The face and its
// edges keep their ids. None for any other face.
std::optional<OpResult> sweep_end_face(std::string_view op, const Body& body, ElemId id, double d) {
  const TopoDS_Face face = TopoDS::Face(body.element(id));
  const gp_Dir n = outward_plane_normal(face);
  std::optional<gp_Dir> along;
  if (!neighbours_run_along(body.shape(), face, n, along)) return std::nullopt;
  // Along the sides: a sweep off a circle's own axis gives an extrusion, not
  // the cylinder the side is, and it stays a face of its own.
  const gp_Dir w = along ? (along->Dot(n) < 0 ? along->Reversed() : *along) : n;
  const gp_Vec v = gp_Vec(w) * d;
  BRepPrimAPI_MakePrism prism(face, v, Standard_True);
  if (!prism.IsDone()) return std::nullopt;
  const Body tool = fresh_body(prism.Shape());
  const OpResult swept = d > 0 ? add_material(op, body, tool) : remove_material(op, body, tool);
  // The face where the moved one now stands: new, in its plane moved by v.
  const gp_Pln moved_plane = gp_Pln(BRepAdaptor_Surface(face, false).Plane().Location().Translated(v), n);
  TopoDS_Face moved;
  for (const Origin& o : swept.history.elements) {
    if (!o.is_new() || o.kind != ElemKind::Face) continue;
    const TopoDS_Face f = TopoDS::Face(swept.body.element(o.id));
    const BRepAdaptor_Surface s(f, false);
    if (s.GetType() == GeomAbs_Plane && s.Plane().Axis().Direction().IsParallel(n, host::tol::angle_sine) &&
        moved_plane.Distance(s.Plane().Location()) <= host::tol::point)
      moved = f;
  }
  if (moved.IsNull()) fail(op, "the face moved leaves no face in its place");
  // Traced again from the body: every element as the boolean traced it, and
  // the moved face and its edges take the new face and its edges.
  const History& h = swept.history;
  const auto images = [&](const TopoDS_Shape& s, TopTools_ListOfShape& out) {
    const ElemId from = body.id_of(s);
    if (from == id) {
      out.Append(moved);
      return;
    }
    if (s.ShapeType() == TopAbs_EDGE) {
      bool of_face = false;
      for (TopExp_Explorer ex(face, TopAbs_EDGE); ex.More() && !of_face; ex.Next()) of_face = ex.Current().IsSame(s);
      if (of_face) {
        for (TopExp_Explorer ex(moved, TopAbs_EDGE); ex.More(); ex.Next())
          if (moved_curve(TopoDS::Edge(s), TopoDS::Edge(ex.Current()), v)) out.Append(ex.Current());
        return;
      }
    }
    for (const Origin& o : h.elements)
      if (std::find(o.sources.begin(), o.sources.end(), ElemRef{0, from}) != o.sources.end())
        out.Append(swept.body.element(o.id));
  };
  OpResult r = trace({&body}, swept.body.shape(), images);
  if (data(swept.body).checked) data(r.body).checked = true;
  return r;
}

OpResult offset_faces(std::string_view op, const Body& body, const std::vector<ElemId>& ids,
                      const std::map<ElemId, double>& offsets) {
  return guarded(op, [&]() -> OpResult {
    // Every path trusts its input's curves: checked before either runs.
    check_curves(op, body.shape());
    if (ids.size() == 1)
      if (auto swept = sweep_end_face(op, body, ids.front(), offsets.at(ids.front()))) return *std::move(swept);
    const Body work = deep_copy(body);
    TopTools_IndexedDataMapOfShapeListOfShape faces_of;
    TopExp::MapShapesAndAncestors(work.shape(), TopAbs_EDGE, TopAbs_FACE, faces_of);
    TopTools_IndexedMapOfShape moved;
    for (ElemId id : ids) moved.Add(work.element(id));
    for (ElemId id : ids) {
      const TopoDS_Face face = TopoDS::Face(work.element(id));
      const gp_Dir n = plane_normal(face);
      for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next())
        for (const TopoDS_Shape& beside : faces_of.FindFromKey(e.Current()))
          if (!moved.Contains(beside) && !follows(TopoDS::Face(beside), n))
            fail(op, "face " + std::to_string(id) + " cuts a face that runs along it (a hole's bore) and cannot follow it");
    }
    BRepOffset_MakeOffset mo;
    mo.Initialize(work.shape(), 0.0, Precision::Confusion(), BRepOffset_Skin, Standard_False, Standard_False,
                  GeomAbs_Intersection, Standard_False, Standard_False);
    for (ElemId id : ids) {
      const double d = offsets.at(id);
      if (std::abs(d) > host::tol::point) mo.SetOffsetOnFace(TopoDS::Face(work.element(id)), d);
    }
    mo.MakeOffsetShape();
    if (!mo.IsDone() || mo.Error() != BRepOffset_NoError) fail(op, "the faces around cannot be extended to meet");
    const TopoDS_Shape shape = normalise_solids(mo.Shape(), nullptr);
    check_solid_result(op, shape);
    return trace({&work}, shape, algo_images(mo));
  });
}

}  // namespace

namespace detail {

std::size_t fillets_tried() { return fillets_run; }

}  // namespace detail

OpResult blend(const Body& body, const std::vector<ElemId>& edges, double radius) {
  constexpr std::string_view op = "Blend";
  if (body.empty() || body.is_wire()) fail(op, "the part has no material");
  if (!std::isfinite(radius) || radius <= host::tol::point) fail(op, "the radius must be positive");
  return guarded(op, [&]() -> OpResult {
    // The body's own order: the same edges give the same fillet however listed.
    std::vector<ElemId> ids = edges;
    std::sort(ids.begin(), ids.end());
    elements_of(op, body, ids, ElemKind::Edge, "edge");
    check_curves(op, body.shape());
    // Two tubes at right angles: OpenCASCADE's fillet cannot blend all of them.
    if (auto junction = blend_junction(op, body, ids, radius)) return *std::move(junction);
    // In a frame fixed by the body, so that the fillet sees the same numbers
    // wherever the part stands.
    TopTools_ListOfShape objects;
    objects.Append(body.shape());
    const gp_Trsf to_local = local_frame(objects, TopTools_ListOfShape(), &body.shape());
    const TopLoc_Location there(to_local), back = there.Inverted();
    for (const FilletTry& t : kFilletTries) {
      // Each try on a copy of its own: a failed fillet may have widened vertices.
      const Body work = deep_copy(body);
      auto es = elements_of(op, work, ids, ElemKind::Edge, "edge");
      if (t.reversed) std::reverse(es.begin(), es.end());
      const TopoDS_Shape input = work.shape().Moved(there);
      BRepFilletAPI_MakeFillet mf(input);
      if (t.tolerances) mf.SetParams(kFilletAngular, t.tolerances->space, t.tolerances->parametric,
                                     t.tolerances->space, t.tolerances->parametric, t.tolerances->sag);
      for (const auto& e : es) mf.Add(radius, TopoDS::Edge(e.Moved(there)));
      ++fillets_run;
      try {
        mf.Build();
      } catch (const Standard_Failure&) {
        continue;
      }
      if (!mf.IsDone()) continue;
      const TopoDS_Shape shape = normalise_solids(mf.Shape(), nullptr).Moved(back);
      try {
        check_solid_result(op, shape);
      } catch (const host::ActionError&) {
        continue;
      }
      if (grows_a_face(mf, input)) continue;
      return trace({&work}, shape, moved_images(algo_images(mf), there, back));
    }
    fail(op, "the fillet does not fit");
  });
}

OpResult move_faces(const Body& body, const std::vector<ElemId>& faces, const gp_Vec& v) {
  constexpr std::string_view op = "Move";
  if (body.empty() || body.is_wire()) fail(op, "the part has no material");
  if (!std::isfinite(v.X()) || !std::isfinite(v.Y()) || !std::isfinite(v.Z())) fail(op, "the vector is not finite");
  const auto fs = elements_of(op, body, faces, ElemKind::Face, "face");
  if (v.Magnitude() <= host::tol::point) return {body, identity_history(body)};
  if (fs.size() == body.count(ElemKind::Face)) return translate(body, v);
  std::map<ElemId, double> offsets;
  bool any = false;
  for (const auto& f : fs) {
    const TopoDS_Face face = TopoDS::Face(f);
    if (BRepAdaptor_Surface(face, false).GetType() != GeomAbs_Plane) fail(op, "only planar faces can be moved");
    const double d = v.Dot(gp_Vec(outward_plane_normal(face)));
    offsets[body.id_of(face)] = d;
    any = any || std::abs(d) > host::tol::point;
  }
  // Sliding a plane within itself leaves it where it is.
  if (!any) return {body, identity_history(body)};
  std::vector<ElemId> ids;
  for (const auto& [id, d] : offsets) ids.push_back(id);
  return offset_faces(op, body, ids, offsets);
}

OpResult offset_face(const Body& body, ElemId face, double distance) {
  constexpr std::string_view op = "Offset";
  if (body.empty() || body.is_wire()) fail(op, "the part has no material");
  if (!std::isfinite(distance)) fail(op, "the distance is not finite");
  const auto fs = elements_of(op, body, {face}, ElemKind::Face, "face");
  const TopoDS_Face f = TopoDS::Face(fs.front());
  if (BRepAdaptor_Surface(f, false).GetType() != GeomAbs_Plane) fail(op, "only planar faces can be offset");
  if (std::abs(distance) <= host::tol::point) return {body, identity_history(body)};
  return offset_faces(op, body, {face}, {{face, distance}});
}

OpResult remove_faces(const Body& body, const std::vector<ElemId>& faces) {
  constexpr std::string_view op = "Remove faces";
  if (body.empty() || body.is_wire()) fail(op, "the part has no material");
  return guarded(op, [&]() -> OpResult {
    const Body work = deep_copy(body);
    check_curves(op, work.shape());
    const auto fs = elements_of(op, work, faces, ElemKind::Face, "face");
    if (fs.size() == work.count(ElemKind::Face)) fail(op, "nothing would be left");
    if (heal_pairs(work.shape(), fs) > kMaxHealPairs)
      fail(op, "too many faces around the removed faces to heal the body");
    // In the frame of the booleans fixed by the body: far from the origin the
    // healing's intersections lost digits (a tube's bore removed 60 m out
    // left an invalid solid).
    TopTools_ListOfShape objects;
    objects.Append(work.shape());
    const TopLoc_Location there(local_frame(objects, TopTools_ListOfShape(), &work.shape())), back = there.Inverted();
    BRepAlgoAPI_Defeaturing df;
    df.SetShape(work.shape().Moved(there));
    for (const auto& f : fs) df.AddFaceToRemove(f.Moved(there));
    df.SetRunParallel(Standard_False);
    df.SetToFillHistory(Standard_True);
    Handle(Deadline) deadline = Deadline::after(kRemoveFacesBudget);
    df.Build(deadline->Start());
    if (deadline->UserBreak()) fail(op, "the body cannot be healed in reasonable time");
    if (df.HasErrors() || !df.IsDone()) fail(op, "the body cannot be healed");
    const TopoDS_Shape shape = normalise_solids(df.Shape(), nullptr).Moved(back);
    check_solid_result(op, shape);
    return trace({&work}, shape, moved_images(algo_images(df), there, back));
  });
}

}  // namespace host::geom
