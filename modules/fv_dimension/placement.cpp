// The pipes input of the dimension dialog: for each picked cylinder face of a
// straight pipe, one distance dimension between the reference faces at its
// two ends, its text the measured length rounded to a whole number.
#include <algorithm>
#include <set>

#include "dimension.hpp"
#include "fv/connection.hpp"
#include "fv/parts.hpp"
#include "fv/plant_parts.hpp"
#include "fv/tracked_build.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/doc3d.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/number.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"

namespace fv_dimension {

using host::List;
using host::Point2;
using host::Point3;
using host::Space;
using host::Value;

namespace {

// Places one dimension per picked face and adds the rounded lengths to the running total.
// dimension_pipes starts a fresh batch and calls dimension_one for each face, which looks up the
// neighbours at both ends, has a helper block made at each, gets the text point from location and
// keeps the result once the new annotation is found. An assembly pick passes through
// straight_faces first; its count of straights without a face waits in DimensionLocals until
// dimension_pipes takes it over. The neighbour indexes there last for one batch.
DimensionLocals& locals(Run& r) { return r.locals<DimensionLocals>(); }

bool alive(const Value& v) { return fv::TrackedBuild::alive(v); }

// An object already gone is skipped and a failed deletion stays quiet, because ~PipeMade calls
// this while dimension_one is returning early.
void delete_silently(const Value& v) {
  if (!alive(v)) return;
  frame2::guard_silent([&] {
    elan::delete_3d(v);
    return Value(true);
  });
}

// What one pipe made: removed again when the pipe is skipped, so a skipped
// pipe leaves the model as it was.
struct PipeMade {
  List helpers;
  Value dummy;  // set when this pipe created the helper assembly
  // Stays false until the new annotation is found, so a return before that point undoes the pipe's
  // helpers.
  bool keep = false;
  ~PipeMade() {
    if (keep) return;
    for (const Value& h : helpers) delete_silently(h);
    // The helpers have to go first, or the assembly would never count as empty. One that holds
    // anything else stays.
    if (alive(dummy) && oli::sd_inq_obj_children(dummy).empty()) delete_silently(dummy);
  }
};

// The centre of an elbow's bend, from its own arc.
std::optional<Point3> bend_centre(const Value& elbow) {
  const auto arc = fv::bend_arc(elbow);
  // Without an arc, location falls back to the axis workplane.
  if (!arc) return std::nullopt;
  return arc->centre;
}

// The location point: at mid-length, gap away from the axis, in the plane of
// the elbow's bend on its outside, so that the text stands alike wherever the
// run stands; without a bend centre off the axis, in the plane of the host's
// axis workplane. nullopt when that workplane cannot be made.
std::optional<Point3> location(const Value& face, const Point3& e1, const Point3& e2, double gap,
                               const std::optional<Point3>& bend) {
  const Point3 mid = oli::sd_vec_scale(oli::sd_vec_add(e1, e2), 0.5);
  if (const auto axis = oli::sd_vec_normalize(oli::sd_vec_subtract(e2, e1)); axis && bend) {
    const Point3 off = oli::sd_vec_subtract(*bend, mid);
    // Only the part of the offset square to the axis tells the side. With ends (0,0,0) and
    // (100,0,0), bend centre (100,50,0) and gap 3, the offset (50,50,0) becomes (0,50,0) and the
    // result is (50,-3,0), away from the centre.
    const Point3 across = host::square_part(off, *axis);
    // A centre on the axis, within the tolerance, gives no side to choose, so the workplane below
    // decides.
    if (const auto in = oli::sd_vec_normalize(across); in && oli::sd_vec_length(across) > host::tol::typed)
      return oli::sd_vec_add(mid, oli::sd_vec_scale(*in, -gap));
  }
  const auto made = frame2::guard([&] { return elan_ui::create_workplane_on_axis(face); });
  if (!made || made.value.is_nil()) return std::nullopt;
  const Value wp = made.value;
  const Point2 q1 = oli::sd_gpnt3d_to_2d(oli::sd_vec_xform(e1, Space::global(), Space::of(wp)));
  const Point2 q2 = oli::sd_gpnt3d_to_2d(oli::sd_vec_xform(e2, Space::global(), Space::of(wp)));
  const Point2 vec1{q2.x - q1.x, q2.y - q1.y};
  // The pipe direction turned a quarter to the left. For q1 (0,0), q2 (100,0) and gap 3 the side
  // is (0,1) and the point (50,3) in the workplane. Ends that coincide there give no side, and the
  // result stays empty.
  const auto side = oli::sd_vec_normalize(Point2{-vec1.y, vec1.x});
  std::optional<Point3> out;
  if (side) {
    const Point2 s{side->x * gap, side->y * gap};
    const Point3 mid{(q1.x + s.x + q2.x + s.x) * 0.5, (q1.y + s.y + q2.y + s.y) * 0.5, 0};
    out = oli::sd_vec_xform(mid, Space::of(wp), Space::global());
  }
  // The workplane goes whether or not a point was found, but only after the conversion back to
  // global coordinates, which needs it.
  frame2::guard([&] {
    elan::delete_3d(wp);
    return Value(true);
  });
  return out;
}

List annotations_in(const Value& assy) {
  List out;
  frame2::guard_silent([&] {
    out = oli::get_selection_in_assembly(host::SelType::Annotation3d, assy);
    return Value(true);
  });
  return out;
}

// The first annotation of the helper assembly that was not there before.
Value new_annotation(const Value& dummy, const List& before) {
  // The annotation is identified by comparing handles with the list taken before the call, not by
  // its place in the list. Nil means that nothing new appeared.
  std::set<host::Handle> old;
  for (const Value& a : before) old.insert(host::handle_of(a));
  for (const Value& a : annotations_in(dummy))
    if (!old.count(host::handle_of(a))) return a;
  return {};
}

double number(const Value& v, double fallback) { return v.is_number() ? v.as_number() : fallback; }

// One pipe face; false when the pipe is skipped (reported).
bool dimension_one(Run& r, const Value& face) {
  auto& l = locals(r);
  const Value dimpart = oli::sd_inq_parent_obj(face);
  const Value itsmother = oli::sd_inq_parent_obj(dimpart);
  if (fv::kind_of(dimpart) != "STRAIGHT") {
    host::show_refusal("Part is not a straight pipe from Fluvane");
    return false;
  }
  const Value ends = fv::get_both_midpnts(dimpart);
  if (!ends.is_list()) {
    host::show_refusal("Part does not have 2 endpoints!");
    return false;
  }
  const Point3 e1 = ends.as_list()[0].as_point3(), e2 = ends.as_list()[1].as_point3();
  // Points from e2 to e1 and is not normalised. Both reference faces are made normal to this one
  // direction, which keeps them parallel, and its length goes into the parallel check of
  // find_ref_face_at_elbow.
  const Point3 axisdir = oli::sd_vec_subtract(e1, e2);

  // The index is built once per owning assembly and reused for the other pipes of the batch under
  // the same owner.
  auto it = l.indexes.find(host::handle_of(itsmother).obj);
  if (it == l.indexes.end()) it = l.indexes.emplace(host::handle_of(itsmother).obj, fv::ConnectionIndex(itsmother)).first;
  const fv::Connected n1 = it->second.find(e1, dimpart), n2 = it->second.find(e2, dimpart);
  const std::string k1 = n1.part.is_nil() ? "" : fv::kind_of(n1.part);
  const std::string k2 = n2.part.is_nil() ? "" : fv::kind_of(n2.part);
  const bool elbow1 = !n1.part.is_nil() && k1 == "ELBOW", elbow2 = !n2.part.is_nil() && k2 == "ELBOW";
  const bool free1 = n1.part.is_nil(), free2 = n2.part.is_nil();
  // At least one end must meet an elbow, and the other must meet an elbow or be free. Two free
  // ends are refused, and so is an elbow at one end with a neighbour of another kind at the other.
  if (!((elbow1 && (elbow2 || free2)) || (free1 && elbow2))) {
    host::display_refusal("Not programmed yet ");
    return false;
  }

  const Value prev_wp = oli::sd_inq_curr_wp();
  // Declared before PipeMade and therefore destroyed after it: a skipped pipe's helpers are
  // deleted first, then the earlier workplane becomes current again.
  struct Restore {
    Value wp;
    ~Restore() {
      if (alive(wp))
        frame2::guard_silent([&] {
          elan::current_wp(wp);
          return Value(true);
        });
    }
  } restore{prev_wp};
  PipeMade made;
  bool created = false;
  const Value dummy = helper_assembly(itsmother, &created);
  if (dummy.is_nil()) return false;
  // An assembly that was already there is not recorded, so skipping this pipe cannot delete it.
  if (created) made.dummy = dummy;
  // Notes the part that owns the face for clean-up and hands the face on, so a failure at the
  // second end also removes the first end's helper.
  auto keep_helper = [&](const Value& f) {
    if (!f.is_nil()) made.helpers.push_back(oli::sd_inq_parent_obj(f));
    return f;
  };
  Value refface1, refface2;
  // The first reference face always comes from an elbow; when only e2 has one, the ends swap
  // roles.
  if (elbow1) {
    refface1 = keep_helper(find_ref_face_at_elbow(n1.part, e1, axisdir, dummy));
    if (refface1.is_nil()) return false;
    refface2 = keep_helper(elbow2 ? find_ref_face_at_elbow(n2.part, e2, axisdir, dummy)
                                  : find_ref_face_at_endpnt(e2, axisdir, dummy));
  } else {
    refface1 = keep_helper(find_ref_face_at_elbow(n2.part, e2, axisdir, dummy));
    if (refface1.is_nil()) return false;
    refface2 = keep_helper(find_ref_face_at_endpnt(e1, axisdir, dummy));
  }
  if (refface2.is_nil()) return false;

  // With elbows at both ends, the one at e1 decides the side of the text.
  const auto loc = location(face, e1, e2, number(r.get("gap_to_pipe"), 3), bend_centre(elbow1 ? n1.part : n2.part));
  if (!loc) return false;
  const Value rp1 = oli::sd_get_pnt_on_face(refface1, Space::global());
  const Value rp2 = oli::sd_get_pnt_on_face(refface2, Space::global());
  if (!rp1.is_point3() || !rp2.is_point3()) return false;
  const List before = annotations_in(dummy);
  if (!frame2::guard([&] {
        return doc3d::doc3d_create_distance(refface1, rp1.as_point3(), refface2, rp2.as_point3(), *loc);
      }))
    return false;
  const Value anno = new_annotation(dummy, before);
  if (anno.is_nil()) {
    host::show_refusal("Cannot find the new dimension !");
    return false;
  }
  // From here the dimension and its helpers stay, even if setting the size or the text fails
  // below.
  made.keep = true;
  l.our_annos.insert(l.our_annos.begin(), anno);
  const double measured = host::snap_measured(number(oli::sd_inq_3d_annotation_value(anno), 0));
  const double size = number(r.get("text_size"), 3.5);
  frame2::guard([&] {
    doc3d::doc3d_change_anno_settings(anno, size, size);
    return Value(true);
  });
  const double rounded = host::whole_typed_length(measured);
  const std::string text = host::format("~a", {Value(static_cast<long long>(rounded))});
  r.set("itsval", Value(text));
  r.value_to_gui("itsval");
  // The total adds the rounded values, so it matches the sum of the texts shown: two pipes shown
  // as 100 add 200, whatever the rounding dropped.
  r.set("totval", Value(number(r.get("totval"), 0) + rounded));
  r.value_to_gui("totval");
  frame2::guard([&] {
    doc3d::doc3d_edit_anno_text(anno, text, false);
    return Value(true);
  });
  return true;
}

}  // namespace

Value dimension_pipes(Run& r) {
  auto& l = locals(r);
  l.our_annos.clear();
  l.indexes.clear();
  // The count is taken over and zeroed, so a later direct pick does not report it again. Two
  // straights without a face plus one refused face give 3.
  int rejected = l.faceless;
  l.faceless = 0;
  const Value pipes = r.get("pipes");
  const List faces = pipes.is_list() ? pipes.as_list() : pipes.is_nil() ? List{} : List{pipes};
  for (const Value& f : faces)
    if (!dimension_one(r, f)) ++rejected;
  l.indexes.clear();
  pers::set_hilite_variable(pipes, false, List{});
  r.set("pipes", Value());
  pers::set_hilite_variable(Value(), true);
  r.value_to_gui("pipes");
  if (rejected > 0 && !r.get("assy").is_nil())
    host::display_report(host::format("~a straight pipes could not be processed !", {Value(rejected)}));
  return {};
}

// Runs before the pipes input and only collects faces. The largest radius wins, so of cylinders
// with radii 50 and 46 the first is chosen; among equal radii the earliest found stays.
List straight_faces(Run& r, const Value& assy) {
  List out;
  for (const Value& o : fv::parts_below(assy)) {
    if (fv::kind_of(o) != "STRAIGHT") continue;
    List faces;
    frame2::guard_silent([&] {
      faces = oli::get_selection_in_part(host::SelType::Cylinder, o);
      return Value(true);
    });
    Value chosen;
    double max = 0;
    for (const Value& f : faces) {
      const auto rec = oli::sd_inq_geo_props(f, Space::global());
      if (rec && rec->radius > max) max = rec->radius, chosen = f;
    }
    if (chosen.is_nil()) {
      host::show_refusal(host::format("Straight pipe '~a' has no cylindrical face !", {oli::sd_inq_obj_pathname(o)}));
      ++locals(r).faceless;
      continue;
    }
    out.push_back(chosen);
  }
  return out;
}

}  // namespace fv_dimension
