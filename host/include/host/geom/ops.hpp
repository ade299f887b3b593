// Modelling operations on bodies. Each returns a new body and the History of
// its elements (see body.hpp for the identity rules); none changes its
// inputs. A failure raises host::ActionError with the text
// "<Operation> failed: <reason>" and leaves everything as it was: bad
// arguments, an OpenCASCADE exception, a result that BRepCheck_Analyzer finds
// invalid, or a result with no material left.
//
// Profiles are planar faces in global coordinates (outer wire plus holes),
// as the sketch delivers them; several faces are swept together.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Wire.hxx>
#include <gp.hxx>
#include <gp_Ax1.hxx>
#include <gp_Ax2.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>
#include <gp_Trsf.hxx>
#include <gp_Vec.hxx>

#include "host/geom/body.hpp"

namespace host::geom {

using Profile = std::vector<TopoDS_Face>;
// Whose faces a sweep gets: Shared faces are checked and copied first (the
// sweep adds curves to the edges it sweeps); Fresh ones were made for this
// sweep by Sketch::profiles, which checked them, and nothing else holds
// them, so they are swept as they are.
enum class ProfileFaces { Shared, Fresh };

// Which way a sweep goes from the profile: along +w, along -w, or the
// distance to each side.
enum class Sense : std::uint8_t { Plus, Minus, Both };

// --- sweeps -------------------------------------------------------------------

// The prism of the profile along w united with target (which may be empty).
// The vector is w * distance, negated for Sense::Minus (so a negative
// distance runs against the sense); Sense::Both runs |distance| to each side.
// New elements are numbered start cap first (the profile side; for Both the
// cap at -|distance|), then side faces in profile edge order, then the far cap.
OpResult extrude(const Body& target, const Profile& profile, const gp_Dir& w, double distance,
                 Sense sense = Sense::Plus, ProfileFaces faces = ProfileFaces::Shared);

// The same as extrude(target, the profile `prism` was extruded from, w,
// distance, sense) when `prism` is the body an extrude made onto an empty
// body and the new vector has its direction: the solid, element order and
// ids are those, made by moving the prism's far cap instead of sweeping
// again. Nothing when `prism` is no such body (or the sense is Both).
// `moved`: the solid moved by that rigid motion before it is united with
// target, what moved_copy makes of it, without the solid made in between.
std::optional<OpResult> extrude_again(const Body& target, const Body& prism, const gp_Dir& w, double distance,
                                      Sense sense = Sense::Plus, const gp_Trsf* moved = nullptr);

// The solid of revolution of the profile about axis (right-hand rule,
// radians) united with target. 0 < |angle| <= 2 pi; a negative angle turns
// the other way. A full turn gives one face per profile edge; a partial turn
// has planar caps at both ends (start cap numbered first). Circles whose
// plane holds the axis become tori (spheres when centred on it). A profile
// reaching across the axis is an error. An axis on the line of a straight
// profile edge, within what typing allows, is that edge's: `drawn_about` is
// the origin of the workplane the profile was drawn on, which a workplane
// typed by unit vectors turns the profile about.
OpResult revolve(const Body& target, const Profile& profile, const gp_Ax1& axis, double angle,
                 ProfileFaces faces = ProfileFaces::Shared, const gp_Pnt& drawn_about = gp::Origin());

// The same as revolve(target, the profile `turned` was turned from, axis,
// angle) when `turned` is the partial turn of a profile of circles off the
// axis that a revolve made onto an empty body, about the same axis to the
// bit: the solid, element order and ids are those, made by turning the
// first turn's last cap instead of sweeping again. Nothing when `turned` is
// no such body or the angle is a full turn. `moved`: as extrude_again's.
std::optional<OpResult> revolve_again(const Body& target, const Body& turned, const gp_Ax1& axis, double angle,
                                      const gp_Trsf* moved = nullptr);

// The ruled solid between two closed circular wires. The wires correspond at
// their match points (each projected onto its circle; by default a wire's
// first vertex), so that the seam line of the loft runs between them.
struct LoftSection {
  TopoDS_Wire wire;
  std::optional<gp_Pnt> match;
};
enum class LoftMode : std::uint8_t { Add, Remove };
OpResult loft(const Body& target, const LoftSection& a, const LoftSection& b, LoftMode mode);

// --- booleans -----------------------------------------------------------------

// The tools merged into the blank (tools are consumed: their elements get new
// ids in the blank's counter and inherit from the tool elements). Several
// tools run as one multi-argument OpenCASCADE boolean in parallel mode, with
// the result, and the elements kept, merged and inherited, of uniting them
// one after the other. Touching,
// coincident and tangent faces give one solid; faces left split on one
// surface are merged again (the host's merge of faces, with history).
// An empty blank takes the union of the tools.
OpResult unite(const Body& blank, const std::vector<Body>& tools);
// The tools cut out of the blank.
OpResult subtract(const Body& blank, const std::vector<Body>& tools);

// The profile's prism cut through the whole target in both directions along
// w, wherever the profile lies. The result may fall apart (see pieces()).
OpResult punch(const Body& target, const Profile& profile, const gp_Dir& w);
// Several punches in one operation: every profile's prism along its own
// direction, cut together as one multi-argument OpenCASCADE boolean in
// parallel mode. Volume, elements kept, split and deleted, and so every
// mark, are those of the punches one after the other; the new elements (the
// holes' walls and edges) are numbered tool by tool, then the edges where
// the tools meet the part.
struct PunchTool {
  Profile profile;
  gp_Dir w;
};
OpResult punch(const Body& target, const std::vector<PunchTool>& tools);
// A blind pocket: the prism of the profile by depth (as extrude: Plus along
// w, Minus against it) cut from target.
OpResult mill(const Body& target, const Profile& profile, const gp_Dir& w, double depth, Sense sense = Sense::Plus);

// Splits the body along the plane through p with normal n; the pieces stay in
// one body (see pieces()). A plane missing the body changes nothing.
OpResult section(const Body& body, const gp_Pnt& p, const gp_Dir& n);
// Splits the body by the through-all prism of the profile along w.
OpResult section(const Body& body, const Profile& profile, const gp_Dir& w);

// The solids of a body as separate bodies, each keeping its element ids and
// the counter: largest volume first; volumes equal within 1e-6 of the larger
// (pieces cut at positions typed to 4 decimals) by the smallest centroid along
// `along` (the normal of the plane that split them, within 1e-6 mm), else the
// piece holding the oldest face (the smallest id) first, never by where the
// body stands. One solid: the body itself.
std::vector<Body> pieces(const Body& body, const std::optional<gp_Dir>& along = std::nullopt);

// --- local operations ---------------------------------------------------------

// Constant-radius fillet on the listed edges. A fillet that does not fit is
// an error.
OpResult blend(const Body& body, const std::vector<ElemId>& edges, double radius);
// The equal junctions kept for repeated blends forgotten: the next blend of
// each size builds it again (benchmarks that measure a first build).
void forget_kept_junctions();

// The listed planar faces translated by v, the faces around them extended or
// shortened to meet them. All faces of the body listed: the body moves
// rigidly (any face kind). A zero vector changes nothing. A face that cannot
// be rebuilt fails the whole move.
OpResult move_faces(const Body& body, const std::vector<ElemId>& faces, const gp_Vec& v);
// A planar face pushed outward along its normal by distance (negative: in).
OpResult offset_face(const Body& body, ElemId face, double distance);
// The faces taken out and the body healed by extending the faces around them.
OpResult remove_faces(const Body& body, const std::vector<ElemId>& faces);

// --- placement ----------------------------------------------------------------

// Whether the body moved by t stays inside model space (the corners of its box).
bool stays_in_space(const Body& body, const gp_Trsf& t);
// Whether a vertex of the body lies a thousand times model space's extent
// out: no body read from a file may, so none is made.
bool far_outside_space(const Body& body);
// Rigid motions, mirrors and uniform scalings; every element keeps its id.
OpResult transform(const Body& body, const gp_Trsf& t);
OpResult translate(const Body& body, const gp_Vec& v);
OpResult rotate(const Body& body, const gp_Ax1& axis, double angle);
// Mirror about the plane through plane.Location() with normal plane.Direction().
OpResult mirror(const Body& body, const gp_Ax2& plane);
// Uniform scaling about center; factor must be positive and finite.
OpResult scale(const Body& body, const gp_Pnt& center, double factor);

// An independent copy (own geometry), every element keeping its id.
Body deep_copy(const Body& body);
// An independent copy moved rigidly by t (own topology, surfaces, curves and
// points, all at the new place), every element keeping its id.
Body moved_copy(const Body& body, const gp_Trsf& t);

// --- wire parts ---------------------------------------------------------------

// A wire body with the edge added (a new id); an empty body becomes a wire
// body. Adding to a solid body is an error.
OpResult add_edge(const Body& wire, const TopoDS_Edge& edge);
// The wire body without the listed edges (and their vertices).
OpResult remove_edges(const Body& wire, const std::vector<ElemId>& edges);

// The same two edits made in place on a wire body that nothing else refers
// to (a pipe run's centre line grows edge by edge: copying every element
// table for each edit would make the run's cost grow with its length).
// Ids, element order and errors are those of add_edge / remove_edges.
// std::nullopt when the edit cannot be made in place: the body is shared, is
// not a wire body, or (for removals) the edges are not the last ones added;
// the body is then unchanged and the copying form does the edit.
struct WireEdit {
  std::vector<ElemId> added;    // the new edge, then its new vertices
  std::vector<ElemId> removed;  // the edges, then the vertices that went with them
};
std::optional<WireEdit> add_edge_in_place(Body& wire, const TopoDS_Edge& edge);
// The same for an edge made for this wire (make_line_edge, make_arc_edge):
// when nothing but `edge` holds it and its vertices, the wire takes them as
// they are instead of a copy, and `edge` is left null. On std::nullopt the
// edge is as it was.
std::optional<WireEdit> add_new_edge_in_place(Body& wire, TopoDS_Edge& edge);
std::optional<WireEdit> remove_edges_in_place(Body& wire, const std::vector<ElemId>& edges);

// --- check --------------------------------------------------------------------

struct CheckReport {
  bool valid = true;
  std::vector<std::string> problems;  // one line per fault found
  // Faces analysed: a body that passed before (or came of such bodies
  // through booleans, which analyse the faces they make, or by a rigid
  // motion) has none analysed again.
  int analysed = 0;
};
CheckReport check(const Body& body);

// --- the check of kept bodies ---------------------------------------------------
//
// Every body the model keeps (an operation's result, a copy, a piece, a body
// moved to another place, a body loaded or saved) may be checked as the STEP
// export writes it and a reader without healing takes it back: at the place
// the part stands, each solid valid to BRepCheck_Analyzer. Off unless the
// environment says FLUVANE_CHECK_BODIES=1 when the host first asks (or a test
// turns it on): it costs a STEP file per body and place.

// Whether kept bodies are checked.
bool kept_bodies_checked();
// Turns the check on or off for the process; answers what it was.
bool check_kept_bodies(bool on);
// When the check is on: throws ActionError "<what> would read back from a
// STEP file as an invalid solid" unless the body placed by `at` reads back
// valid, and says so on stderr too. A body and place found valid are not
// read again. Wire bodies and empty bodies pass.
void check_kept(const Body& body, const gp_Trsf& at, std::string_view what);
// How many bodies the check has refused in this process.
std::uint64_t kept_bodies_refused();

}  // namespace host::geom
