// How far a body reaches beyond a plane: the question an open end's outward
// test asks of its part. The tight box answers it exactly but costs
// milliseconds on a flange; cheap bounds settle nearly every end first.
#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include <BRepBndLib.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax3.hxx>
#include <gp_Trsf.hxx>

#include "body_internal.hpp"
#include "host/geom/inquiry.hpp"
#include "ops_internal.hpp"

namespace host::geom {

using namespace detail;

namespace {

// Bounds closer to the length than this leave the answer to the tight box:
// far above what the tight box's own optimisation and the shapes' rounding
// move it by.
constexpr double kSlack = 1e-3;
// Directions that differ by less than this share a kept reach.
constexpr double kSameDirection = 1e-9;

// The highest of the box's corners along d from p.
double box_reach(const double (&lo)[3], const double (&hi)[3], const gp_Pnt& p, const gp_Dir& d) {
  double most = -std::numeric_limits<double>::infinity();
  for (int i = 0; i < 8; ++i) {
    const gp_Pnt c(i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], i & 4 ? hi[2] : lo[2]);
    most = std::max(most, gp_Vec(p, c).Dot(gp_Vec(d)));
  }
  return most;
}

// The tight reach along d from the body's own origin, kept per direction.
double tight_reach(const BodyData& body, const gp_Dir& d) {
  {
    std::lock_guard<std::mutex> lock(body.lazy_mutex());
    for (const auto& [dir, reach] : body.extras().reaches)
      if (dir.Angle(d) <= kSameDirection) return reach;
  }
  double lo[3], hi[3];
  const double reach = frame_box(body.shape, gp_Ax3(gp::Origin(), d), lo, hi)
                           ? hi[2]
                           : -std::numeric_limits<double>::infinity();
  std::lock_guard<std::mutex> lock(body.lazy_mutex());
  body.extras().reaches.emplace_back(d, reach);
  return reach;
}

}  // namespace

std::optional<bool> reaches_beyond(const Body& body, const gp_Pnt& p, const gp_Dir& d, double length,
                                   const TopLoc_Location& at) {
  if (body.empty()) return std::nullopt;
  const BodyData& b = data(body);
  // Asked in the body's own place, where its kept box and reaches stand.
  gp_Pnt q = p;
  gp_Dir w = d;
  if (!at.IsIdentity()) {
    const gp_Trsf back = at.Transformation().Inverted();
    q.Transform(back);
    w.Transform(back);
  }
  // Below: no point of the body is that far (the kept box holds it).
  const std::array<float, 6> k = b.box();
  if (k[0] > k[3]) return std::nullopt;
  const double klo[3] = {k[0], k[1], k[2]}, khi[3] = {k[3], k[4], k[5]};
  if (box_reach(klo, khi, q, w) < length - kSlack) return false;
  try {
    // Above: a vertex of the body is that far, so its tight box reaches it.
    for (TopExp_Explorer ex(b.shape, TopAbs_VERTEX); ex.More(); ex.Next()) {
      const TopoDS_Vertex& v = TopoDS::Vertex(ex.Current());
      if (gp_Vec(q, BRep_Tool::Pnt(v)).Dot(gp_Vec(w)) - BRep_Tool::Tolerance(v) >= length + kSlack) return true;
    }
    // The plain box in the frame along the direction holds the body too.
    gp_Trsf to_frame;
    to_frame.SetTransformation(gp_Ax3(q, w));
    Bnd_Box plain;
    BRepBndLib::Add(b.shape.Moved(TopLoc_Location(to_frame)), plain, Standard_False);
    if (plain.IsVoid()) return std::nullopt;
    double lo[3], hi[3];
    plain.Get(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
    if (hi[2] < length - kSlack) return false;
    return tight_reach(b, w) - gp_Vec(gp::Origin(), q).Dot(gp_Vec(w)) >= length;
  } catch (const Standard_Failure&) {
    return std::nullopt;
  }
}

}  // namespace host::geom
