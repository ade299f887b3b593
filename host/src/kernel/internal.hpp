// Shared pieces of the kernel's model-side operations.
#pragma once

#include <TopLoc_Location.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Trsf.hxx>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/error.hpp"
#include "host/geom/body.hpp"
#include "host/geom/frame.hpp"
#include "host/geom/ops.hpp"
#include "host/geom/sketch.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/seltype.hpp"
#include "host/tree.hpp"

namespace host::kernel {

// The part a value names (handle or path); ActionError "<what>: ..." otherwise.
Object& part_of(const Value& v, std::string_view what = "part");
// The part a value names, or the current part when the value is nil.
Object& part_or_current(const Value& v);
Object& wp_of(const Value& v);
Object& wp_or_current(const Value& v);
// All parts named by a part, a path or a list of these.
std::vector<Object*> parts_of(const Value& v);

gp_Trsf trsf_of(const Placement& p);
// Whether OpenCASCADE moves a shape by t: its test, a scale within 1e-14 of 1 and no mirror.
bool moves_shapes(const gp_Trsf& t);
Placement placement_of(const gp_Trsf& t);

// The part's body in global coordinates (its contents under its placement);
// the empty body for an empty part.
geom::Body global_body(const Object& part);
// Where a placed part's elements are asked: its placement as a location put
// on each element asked, so that its body is never moved whole to answer
// (the same shapes the body moved whole holds). Nullopt for a placement that
// is not a rigid motion: that part is asked on its global body.
std::optional<TopLoc_Location> placed_at(const Object& part);
// One element of a part where the part stands.
TopoDS_Shape placed_element(const Object& part, geom::ElemId id);
// Stores a body given in global coordinates as the part's contents, carrying
// element attributes and names along the history. tools: the contents whose
// elements are inputs 1.. of the history.
void commit(Object& part, const geom::OpResult& r, const std::vector<const PartContents*>& tools = {});
// The bodies of parts changed in place by `change` (which answers the pieces
// it split off) as the rule of what stands on placed ones answers: refused,
// the parts get their contents back and the pieces go. Answers the pieces.
List reshaped(const std::vector<Object*>& parts, const std::function<List()>& change);
// Refuses (ActionError) a placement that would take the part's origin or its
// geometry out of model space: a model file keeps no part there; with the
// check of kept bodies on, also one where its body would not read back from
// a STEP file valid (check_kept).
void check_placement(const Object& part, const Placement& p);
// With the check of kept bodies on (geom::kept_bodies_checked): refuses
// (ActionError) a body that the part named would keep placed by p unless it
// reads back from a STEP file valid. Every place that gives a part a body or
// a placement calls it before it changes the part.
void check_kept(const geom::Body* body, const Placement& p, std::string_view part_name);
// With the check of kept bodies on: check_kept for every part of the model
// where it stands, named by its path (a load's parts, a save's bodies as
// read back from its file).
void check_kept_parts(const Model& m);

// The element handle kind of an element of a body.
HandleKind handle_kind(const geom::Body& b, geom::ElemId id);
Handle elem_handle(const Object& part, geom::ElemId id);
// The part and element id a face/edge handle names; ActionError otherwise.
std::pair<Object*, geom::ElemId> element_of(const Value& v, std::string_view what = "element");

// The profile of a workplane: regions as faces, and the ids of the 2D
// elements they use. ActionError "No closed profile on the workplane" when
// there is none.
struct ProfileOf {
  geom::Profile faces;
  std::vector<geom::ElementId> used;
};
ProfileOf profile_of(const Object& wp);
// The same in the workplane's own coordinates.
ProfileOf local_profile_of(const Object& wp);
ProfileOf profile_of(const Object& wp, const geom::Frame& frame);
// After a sweep: deletes the workplane (keep_wp false) or the used 2D
// elements (keep_profile false).
void finish_profile(Object& wp, const ProfileOf& prof, bool keep_wp, bool keep_profile);

inline gp_Pnt pnt(const Point3& p) { return gp_Pnt(p.x, p.y, p.z); }
inline gp_Dir dir(const Point3& p) { return gp_Dir(p.x, p.y, p.z); }
inline gp_Vec vec(const Point3& p) { return gp_Vec(p.x, p.y, p.z); }
inline Point3 p3(const gp_XYZ& x) { return {x.X(), x.Y(), x.Z()}; }
gp_Dir checked_dir(const Point3& v, std::string_view what);

// The 2D element class a 2D selection type selects (lines, circles,
// construction lines and edges, edges, fillets); nullopt for other types.
std::optional<geom::Select2D> select2d_of(SelType t);

// A rigid motion of parts carries the dimensions that reference them: the
// points on a moved part move with it, and the location with them (by half
// a motion when only one of the two moves).
void annotations_follow(const std::vector<Object*>& parts, const Placement& m);

// Forgets the match line a loft would take (a new session has none).
void forget_match_line();

}  // namespace host::kernel
