// BRepCheck_Analyzer's verdict with its costliest test shown another way.
//
// The analyser intersects every pcurve of a wire with itself and with the
// wire's others; for a fitted pcurve of many poles (a blend's seams on its
// cylinders) the first is most of the check. A line segment, and a B-spline
// whose poles run one way in u or in v, cannot cross itself (its derivative
// is a sum of the poles' steps with weights positive inside a span). Two such pcurves whose
// poles lie on either side of a line u = c or v = c, one of them touching the
// line at its ends only, meet at most at those ends (any inner point of a
// B-spline weighs an inner pole); where each such end is an end of the other
// pcurve too (which runs one way, so passes there only at its end), the wire
// is as simple as the analyser would find it. Where every wire is shown so,
// the analyser runs without its geometric controls and each edge's curves are
// measured against every face it bounds as those controls measure them; else
// the analyser runs whole.
#include <BRepCheck_Analyzer.hxx>
#include <BRepCheck_Edge.hxx>
#include <BRepCheck_ListOfStatus.hxx>
#include <BRep_Tool.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_Conic.hxx>
#include <Geom2d_Line.hxx>
#include <Precision.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Iterator.hxx>

#include <cmath>
#include <vector>

#include "body_internal.hpp"

namespace host::geom::detail {
namespace {

// Ends of two pcurves closer than this in (u, v) are one end.
constexpr double kSameEnd = 1e-12;
// A pole's step shorter than this, relative to its coordinate, is rounding.
constexpr double kRounding = 1e-13;

// A pcurve as the points whose hull holds it: a segment's ends, a B-spline's poles.
struct Piece {
  TopoDS_Edge edge;
  std::vector<gp_Pnt2d> poles;
};

double coord(const gp_Pnt2d& p, int axis) { return axis == 0 ? p.X() : p.Y(); }

// Whether a B-spline of the degree on the poles runs strictly one way along
// the axis: no step back, and no `degree` steps in a row without a step on
// (they alone weigh in some span, where the curve would stand still). A step
// within the rounding of the coordinates is none: the curve is then that
// rounding off one that runs one way, a thousandth of the analyser's own
// tolerance for a crossing.
bool runs_one_way(const std::vector<gp_Pnt2d>& p, int axis, int degree) {
  int sign = 0, still = 0;
  for (std::size_t i = 1; i < p.size(); ++i) {
    const double d = coord(p[i], axis) - coord(p[i - 1], axis);
    const double rounding = kRounding * (1 + std::abs(coord(p[i], axis)));
    const int s = d > rounding ? 1 : d < -rounding ? -1 : 0;
    if (s != 0 && sign != 0 && s != sign) return false;
    if (s != 0) sign = s;
    still = s == 0 ? still + 1 : 0;
    if (still >= degree) return false;
  }
  return sign != 0;
}

enum class Kind { Piece, Conic, Unknown };

// The pcurve of e on f: a piece when it is a segment or a whole non-rational
// B-spline that runs one way in u or v, a conic, or neither.
Kind piece_of(const TopoDS_Edge& e, const TopoDS_Face& f, Piece& out) {
  double a = 0, b = 0;
  Handle(Geom2d_Curve) c = BRep_Tool::CurveOnSurface(e, f, a, b);
  if (c.IsNull() || !(b > a)) return Kind::Unknown;
  c = untrimmed(c);
  out.edge = e;
  int degree = 1;
  if (c->IsKind(STANDARD_TYPE(Geom2d_Line))) {
    out.poles = {c->Value(a), c->Value(b)};
  } else if (c->IsKind(STANDARD_TYPE(Geom2d_Conic))) {
    return c->IsPeriodic() && b - a > c->Period() + Precision::PConfusion() ? Kind::Unknown : Kind::Conic;
  } else {
    const Handle(Geom2d_BSplineCurve) bs = Handle(Geom2d_BSplineCurve)::DownCast(c);
    if (bs.IsNull() || bs->IsRational() || bs->IsPeriodic()) return Kind::Unknown;
    // Only the whole curve has its first and last poles for its ends.
    if (std::abs(a - bs->FirstParameter()) > Precision::PConfusion() ||
        std::abs(b - bs->LastParameter()) > Precision::PConfusion())
      return Kind::Unknown;
    degree = bs->Degree();
    out.poles.resize(bs->NbPoles());
    for (int i = 1; i <= bs->NbPoles(); ++i) out.poles[i - 1] = bs->Pole(i);
  }
  return runs_one_way(out.poles, 0, degree) || runs_one_way(out.poles, 1, degree) ? Kind::Piece : Kind::Unknown;
}

double low(const Piece& p, int axis) {
  double v = coord(p.poles.front(), axis);
  for (const gp_Pnt2d& q : p.poles) v = std::min(v, coord(q, axis));
  return v;
}

double high(const Piece& p, int axis) {
  double v = coord(p.poles.front(), axis);
  for (const gp_Pnt2d& q : p.poles) v = std::max(v, coord(q, axis));
  return v;
}

// Whether every inner point of p lies strictly beyond c (above it when up).
bool inside_beyond(const Piece& p, int axis, double c, bool up) {
  auto beyond = [&](const gp_Pnt2d& q) { return up ? coord(q, axis) > c : coord(q, axis) < c; };
  if (p.poles.size() == 2) return beyond(p.poles.front()) || beyond(p.poles.back());
  for (std::size_t i = 1; i + 1 < p.poles.size(); ++i)
    if (!beyond(p.poles[i])) return false;
  return true;
}

// Whether each end of p on the line is an end of q.
bool ends_shared(const Piece& p, const Piece& q, int axis, double c) {
  for (const gp_Pnt2d& e : {p.poles.front(), p.poles.back()}) {
    if (coord(e, axis) != c) continue;
    if (e.Distance(q.poles.front()) > kSameEnd && e.Distance(q.poles.back()) > kSameEnd) return false;
  }
  return true;
}

// Whether p and q meet at most at ends they share.
bool apart(const Piece& p, const Piece& q) {
  for (int axis : {0, 1}) {
    for (const auto& [above, below] : {std::pair{&p, &q}, std::pair{&q, &p}}) {
      const double c = high(*below, axis);
      const double l = low(*above, axis);
      if (l > c) return true;
      if (l < c) continue;
      if (inside_beyond(*above, axis, c, true) && ends_shared(*above, *below, axis, c)) return true;
      if (inside_beyond(*below, axis, c, false) && ends_shared(*below, *above, axis, c)) return true;
    }
  }
  return false;
}

bool wire_shown_simple(const TopoDS_Shape& w, const TopoDS_Face& f) {
  std::vector<Piece> pieces;
  int edges = 0;
  bool conic = false;
  for (TopoDS_Iterator it(w); it.More(); it.Next()) {
    if (it.Value().ShapeType() != TopAbs_EDGE) return false;
    ++edges;
    Piece p;
    switch (piece_of(TopoDS::Edge(it.Value()), f, p)) {
      case Kind::Piece: pieces.push_back(std::move(p)); break;
      case Kind::Conic: conic = true; break;
      case Kind::Unknown: return false;
    }
  }
  // A conic within its period does not cross itself; beside others it is not shown apart from them.
  if (conic) return edges == 1;
  for (std::size_t i = 0; i < pieces.size(); ++i)
    for (std::size_t j = i + 1; j < pieces.size(); ++j)
      if (!pieces[i].edge.IsSame(pieces[j].edge) && !apart(pieces[i], pieces[j])) return false;
  return true;
}

bool no_error(const BRepCheck_ListOfStatus& l) {
  for (BRepCheck_ListOfStatus::Iterator it(l); it.More(); it.Next())
    if (it.Value() != BRepCheck_NoError) return false;
  return true;
}

// The analyser's geometric controls of each edge in every face it bounds.
bool edges_valid_in_faces(const TopoDS_Shape& s) {
  TopTools_IndexedDataMapOfShapeListOfShape faces_of;
  TopExp::MapShapesAndAncestors(s, TopAbs_EDGE, TopAbs_FACE, faces_of);
  for (int i = 1; i <= faces_of.Extent(); ++i) {
    const Handle(BRepCheck_Edge) check = new BRepCheck_Edge(TopoDS::Edge(faces_of.FindKey(i)));
    if (!no_error(check->Status())) return false;
    for (TopTools_ListOfShape::Iterator f(faces_of(i)); f.More(); f.Next()) {
      check->InContext(f.Value());
      if (!no_error(check->StatusOnShape(f.Value()))) return false;
    }
  }
  return true;
}

}  // namespace

bool wires_shown_simple(const TopoDS_Shape& s) {
  for (TopExp_Explorer f(s, TopAbs_FACE); f.More(); f.Next())
    for (TopoDS_Iterator w(f.Current()); w.More(); w.Next())
      if (!wire_shown_simple(w.Value(), TopoDS::Face(f.Current()))) return false;
  return true;
}

bool analysed_valid(const TopoDS_Shape& s) {
  if (!wires_shown_simple(s)) return BRepCheck_Analyzer(s, Standard_True).IsValid() == Standard_True;
  return BRepCheck_Analyzer(s, Standard_False).IsValid() == Standard_True && edges_valid_in_faces(s);
}

}  // namespace host::geom::detail
