// Geometry inquiries on bodies. All answers are in global coordinates (see
// in_frame for other spaces). Inquiries never raise for ordinary input: an
// id that is not an element of the right kind gives an empty answer.
//
// A body asked `at` a location (a placed part's rigid placement) answers as
// the body moved whole would, bit for bit: each element asked is moved alone
// (a location on it, no copy), so the inquiry costs what it costs on the
// body where it was built.
//
// Order: elements by ascending id (creation order). Seam edges of periodic
// faces and degenerate edges are never reported.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include <gp_Ax3.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>
#include <TopLoc_Location.hxx>

#include "host/geom/body.hpp"
#include "host/seltype.hpp"

namespace host::geom {

// --- selection ----------------------------------------------------------------

// The elements of a selection type, ascending id:
//   Circle3d  closed full-circle edges       Plane     planar faces
//   Arc3d     all circular edges             Cylinder  cylindrical faces
//   Edge3d    all edges                      Torus     toroidal faces
//   Face      all faces                      Cone      conical faces
// Other types give nothing.
std::vector<ElemId> elements(const Body& body, SelType type, const TopLoc_Location& at = {});
// True when the element is of the selection type.
bool is_of_type(const Body& body, ElemId id, SelType type);
// The faces bounded by an edge, ascending id, filtered by a face type.
std::vector<ElemId> faces_of_edge(const Body& body, ElemId edge, SelType type = SelType::Face,
                                  const TopLoc_Location& at = {});
// The edges of a type (Circle3d, Arc3d or Edge3d) bounding a face: the outer
// loop first in loop order, then the inner loops in the face's order.
std::vector<ElemId> edges_of_face(const Body& body, ElemId face, SelType type = SelType::Circle3d,
                                  const TopLoc_Location& at = {});

// --- geometry records -----------------------------------------------------------

// Normals and axes are those of the stored geometry, not corrected for the
// orientation of the face or edge.
struct CircleRec {
  gp_Pnt center;
  gp_Dir normal;
  double radius = 0;
};
struct PlaneRec {
  gp_Pnt origin;  // the plane's own location
  gp_Dir normal;
};
struct CylinderRec {
  double radius = 0;
  gp_Pnt center;  // a point on the axis (the surface's location)
  gp_Dir axis_dir;
};
struct TorusRec {
  double min_radius = 0;  // tube radius
  double maj_radius = 0;  // bend radius
  gp_Pnt center;
  gp_Dir axis_dir;
};
struct ConeRec {
  gp_Pnt apex;
  gp_Dir axis_dir;  // from the apex into the cone
  double half_angle = 0;
};
// Any other curve or surface.
struct OtherRec {
  ElemKind kind = ElemKind::Face;
};
using GeoRecord = std::variant<CircleRec, PlaneRec, CylinderRec, TorusRec, ConeRec, OtherRec>;

// The record of a face or edge; nullopt for vertices and unknown ids.
std::optional<GeoRecord> geo_props(const Body& body, ElemId id, const TopLoc_Location& at = {});
// A record expressed in a frame's coordinates (points and directions).
GeoRecord in_frame(const GeoRecord& rec, const gp_Ax3& frame);

// The full circles of a body (elements(Circle3d), with their records where
// the body is asked) and, when asked for, its planar faces (elements(Plane)),
// each with the full circles bounding it (edges_of_face(Circle3d), as indices
// into circles): a part's ends, read again and again by every change near
// it, so the walk of edges, faces and loops is made once per body and kept
// for the bodies asked last (never for a wire, which is edited in place).
struct BodyCircles {
  std::vector<std::pair<ElemId, CircleRec>> circles;
  std::vector<std::pair<ElemId, std::vector<std::uint32_t>>> planes;
};
std::shared_ptr<const BodyCircles> body_circles(const Body& body, bool planes, const TopLoc_Location& at = {});

struct EdgeGeo {
  gp_Pnt start, end;  // at the ends of the parameter range (the curve's sense)
  double s_start = 0, s_end = 0;
};
std::optional<EdgeGeo> edge_geo(const Body& body, ElemId edge, const TopLoc_Location& at = {});
std::optional<gp_Pnt> edge_point(const Body& body, ElemId edge, double s, const TopLoc_Location& at = {});

// --- faces ----------------------------------------------------------------------

// A point inside the face, never on its boundary: the centre of the face's
// parameter range when inside, else the first inside point of grids of
// 4x4, 8x8, 16x16 and 32x32 cell centres (v rows, then u).
std::optional<gp_Pnt> point_on_face(const Body& body, ElemId face);

struct FaceProjection {
  double u = 0, v = 0;
  gp_Pnt point;
  double distance = 0;
};
// The nearest projection of p onto the face that lies on the face (inside or
// on its boundary); nullopt when none does.
std::optional<FaceProjection> project_on_face(const Body& body, ElemId face, const gp_Pnt& p,
                                              const TopLoc_Location& at = {});

struct FacePoint {
  gp_Pnt point;
  gp_Dir normal;  // outward (the face's orientation applied)
};
std::optional<FacePoint> face_point(const Body& body, ElemId face, double u, double v,
                                    const TopLoc_Location& at = {});

// --- measures -------------------------------------------------------------------

// The tight box of the body aligned with the frame's axes, in frame
// coordinates: (min corner, max corner). nullopt for an empty body.
std::optional<std::pair<gp_Pnt, gp_Pnt>> exact_box(const Body& body, const gp_Ax3& frame,
                                                   const TopLoc_Location& at = {});
// The box of the body's curves and surfaces over their ranges (no
// optimisation, no tolerances): the tight box to rounding on planes and
// cylinders, a little larger on tori and cones, and microseconds where the
// tight box of an elbow takes milliseconds. nullopt for an empty body.
std::optional<std::pair<gp_Pnt, gp_Pnt>> plain_box(const Body& body);
// A box holding the body, kept with it (worked out once per body, its
// rigid copies keep it), for telling quickly what cannot meet: the body's
// exact extent grown by its largest tolerance where its faces are planes,
// cylinders, cones and tori of full minor circles bounded by lines and
// circles (tighter than the plain box round a torus), else a little larger
// than the plain box. nullopt for an empty body.
std::optional<std::pair<gp_Pnt, gp_Pnt>> kept_box(const Body& body);
// The diagonal of kept_box without the tolerances it is grown by, kept with it; 0 for an empty body.
double kept_diagonal(const Body& body);
// Whether the body (placed at `at`) reaches `length` or more beyond the plane
// through p across d, as its tight box in a frame at p along d tells (that
// box's high z): told by the kept box, the vertices and the plain box in that
// frame where they settle it, by the tight box (kept with the body per
// direction, so its rigid copies share it) only where they do not. nullopt
// for an empty body.
std::optional<bool> reaches_beyond(const Body& body, const gp_Pnt& p, const gp_Dir& d, double length,
                                   const TopLoc_Location& at = {});
// The plain boxes of many bodies, worked out on all cores, in list order.
std::vector<std::optional<std::pair<gp_Pnt, gp_Pnt>>> plain_boxes(const std::vector<const Body*>& bodies);
// Integrated to 1e-9 once per body; its moved and share copies keep the value.
// Bodies may be measured on several threads at once.
double volume(const Body& body);
// That volume when the body (or the body it was copied from) has been
// measured already; nullopt otherwise: it never integrates.
std::optional<double> measured_volume(const Body& body);
std::optional<gp_Pnt> centroid(const Body& body);
// The volume common to a cylinder of radius r1 from its axis on one side and
// one of radius r2 whose axis crosses it at right angles: what a tee's branch
// and run share.
double crossing_volume(double r1, double r2);
std::optional<gp_Pnt> face_centroid(const Body& body, ElemId face);
double face_area(const Body& body, ElemId face);
// The angle in [0, pi] between the geometric normals of two planar faces
// (of the same or of different bodies); nullopt unless both are planar.
std::optional<double> plane_angle(const Body& a, ElemId fa, const Body& b, ElemId fb);

// --- picks ----------------------------------------------------------------------

struct Nearest {
  ElemId id = 0;
  double distance = 0;
  gp_Pnt point;  // the element's point nearest to p (on a face within its bounds)
};
// The element of a selection type nearest to p; elements as near within
// tol::typed are equal and the smaller id is taken (host::Nearest).
std::optional<Nearest> nearest(const Body& body, SelType type, const gp_Pnt& p, const TopLoc_Location& at = {});
// The face at p: the face nearest p within tol of it, as nearest() ties them.
std::optional<Nearest> face_at(const Body& body, const gp_Pnt& p, double tol = 1e-6);

}  // namespace host::geom
