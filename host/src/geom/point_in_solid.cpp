// Where points lie against a solid: OpenCASCADE's classifier as installed,
// watched along the line it decides by, and decided again where that line
// only touches a face nearer than every face it crosses.
#include <algorithm>
#include <cmath>
#include <vector>

#include <BRepClass3d_SClassifier.hxx>
#include <BRepClass3d_SolidExplorer.hxx>
#include <Bnd_Box.hxx>
#include <IntCurvesFace_Intersector.hxx>
#include <Precision.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <gp_Lin.hxx>

#include "ops_internal.hpp"

namespace host::geom::detail {

namespace {

// OpenCASCADE's explorer of a solid's faces for its classifier, which keeps
// the line the classifier last crossed the faces with and the faces it met
// along it: each face's intersector then holds what that line met there.
class WatchedExplorer : public BRepClass3d_SolidExplorer {
public:
  explicit WatchedExplorer(const TopoDS_Shape& s) : BRepClass3d_SolidExplorer(s) {}
  Standard_Boolean RejectFace(const gp_Lin& l) const override {
    if (faces_.empty() || !l.Location().IsEqual(line_.Location(), 0) ||
        !l.Direction().IsEqual(line_.Direction(), 0)) {
      line_ = l;
      faces_.clear();
    }
    faces_.push_back(CurrentFace());
    return Standard_False;
  }
  void forget() const { faces_.clear(); }
  const std::vector<TopoDS_Face>& faces() const { return faces_; }

private:
  mutable gp_Lin line_;
  mutable std::vector<TopoDS_Face> faces_;
};

// What a line meets: where along it, how it passes the face there.
struct Hit {
  double w;
  IntCurveSurface_TransitionOnCurve how;
  TopAbs_State where;  // IN the face or ON its boundary
};

enum class Verdict { In, Out, On, Unknown };

// The state of a point from what a line through it meets, the touches left
// out: the nearest crossing, entering or leaving (taken the other way behind
// the point), tells; Unknown when the nearest lies on a face's boundary.
Verdict decide(std::vector<Hit> hits, double tol) {
  hits.erase(std::remove_if(hits.begin(), hits.end(), [](const Hit& h) { return h.how == IntCurveSurface_Tangent; }),
             hits.end());
  if (hits.empty()) return Verdict::Out;
  const Hit& n = *std::min_element(hits.begin(), hits.end(),
                                   [](const Hit& a, const Hit& b) { return std::abs(a.w) < std::abs(b.w); });
  if (std::abs(n.w) <= tol) return Verdict::On;
  if (n.where != TopAbs_IN) return Verdict::Unknown;
  const bool leaves = (n.how == IntCurveSurface_Out) == (n.w > 0);
  return leaves ? Verdict::In : Verdict::Out;
}

}  // namespace

struct SolidPoints::Impl {
  explicit Impl(const TopoDS_Shape& s) : explorer(s) { TopExp::MapShapes(s, TopAbs_FACE, faces); }
  WatchedExplorer explorer;
  TopTools_IndexedMapOfShape faces;

  // What face f's intersector met along the line it was last given.
  void hits_on(const TopoDS_Face& f, std::vector<Hit>& out) const {
    const IntCurvesFace_Intersector& x = explorer.Intersector(f);
    if (!x.IsDone()) return;
    for (int i = 1; i <= x.NbPnt(); ++i) out.push_back({x.WParameter(i), x.Transition(i), x.State(i)});
  }

  // The state along lines of the host's own, from p to a point inside each
  // face in turn; Unknown when every one meets a face's boundary first.
  Verdict other_lines(const gp_Pnt& p, double tol) const {
    const Bnd_Box& box = explorer.Box();
    if (box.IsVoid()) return Verdict::Unknown;
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    const double reach = gp_Pnt(x0, y0, z0).Distance(gp_Pnt(x1, y1, z1)) + box.Distance(Bnd_Box(p, p)) + 1;
    for (int i = 1; i <= faces.Extent(); ++i) {
      gp_Pnt q;
      double param = 0.5;
      if (!BRepClass3d_SolidExplorer::FindAPointInTheFace(TopoDS::Face(faces(i)), q, param)) continue;
      if (q.Distance(p) <= 10 * tol) continue;
      const gp_Lin l(p, gp_Dir(gp_Vec(p, q)));
      std::vector<Hit> hits;
      for (int k = 1; k <= faces.Extent(); ++k) {
        IntCurvesFace_Intersector& x = explorer.Intersector(TopoDS::Face(faces(k)));
        x.Perform(l, -reach, reach);
        hits_on(TopoDS::Face(faces(k)), hits);
      }
      const Verdict v = decide(hits, tol);
      if (v != Verdict::Unknown) return v;
    }
    return Verdict::Unknown;
  }
};

SolidPoints::SolidPoints(const TopoDS_Shape& solid) : impl_(std::make_unique<Impl>(solid)) {}
SolidPoints::~SolidPoints() = default;

TopAbs_State SolidPoints::state(const gp_Pnt& p, double tol) {
  Impl& m = *impl_;
  m.explorer.forget();
  BRepClass3d_SClassifier c;
  c.Perform(m.explorer, p, tol);
  const TopAbs_State said = c.State();
  if (said == TopAbs_ON || m.explorer.faces().empty()) return said;
  // The classifier takes the nearest point the line meets for its crossing,
  // even where the line only touches a face there and crosses farther on
  // (a point level with a ring's top, the line along it): then the line is
  // read again without the touches.
  std::vector<Hit> hits;
  for (const TopoDS_Face& f : m.explorer.faces()) m.hits_on(f, hits);
  double touch = Precision::Infinite(), cross = Precision::Infinite();
  for (const Hit& h : hits) {
    double& nearest = h.how == IntCurveSurface_Tangent && h.where == TopAbs_IN ? touch : cross;
    nearest = std::min(nearest, std::abs(h.w));
  }
  if (!(touch < cross - Precision::PConfusion()) || touch <= tol) return said;
  Verdict v = decide(hits, tol);
  if (v == Verdict::Unknown) v = m.other_lines(p, tol);
  switch (v) {
    case Verdict::In: return TopAbs_IN;
    case Verdict::Out: return TopAbs_OUT;
    case Verdict::On: return TopAbs_ON;
    case Verdict::Unknown: break;
  }
  return said;
}

}  // namespace host::geom::detail
