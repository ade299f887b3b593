// Workplanes, 2D geometry and solid modelling on the model tree, under the
// host package names the modules call (elan, elan_ui, ppg_ui, links_ui,
// k2_ui, blend_chamfer_ui). Every function here is an action: it throws
// host::ActionError on failure and then leaves the model exactly as it was.
// Run actions inside the action guard (host/dialog/guard.hpp).
//
// Profiles are the real 2D geometry of the current workplane unless a
// workplane is given. Parts are given as handles or path texts; a missing
// target part is an error (nothing silently falls back on another part).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/value.hpp"

namespace host {
namespace geom {
class Frame;
class Sketch;
}  // namespace geom

// The frame of a workplane (global coordinates); ActionError when h is none.
const geom::Frame& wp_frame(const Value& wp);
// The current workplane, or ActionError "No current workplane".
Value require_current_wp();
// The solids extruded and turned lately forgotten: the next sweep of each
// sketch is made afresh (benchmarks that measure a first build).
void forget_recent_sweeps();
}  // namespace host

namespace elan_ui {

// Workplane creation: each makes the new workplane current and puts it on the
// drawlist. Without a name the host names it "Workplane<n>"; without an
// owner it lies at the top level. A taken name is an error.
struct WpPlace {
  std::string name;
  host::Value owner;  // nil: top level
};
host::Value create_workplane_pt_dir(const host::Point3& origin, const host::Point3& normal, const WpPlace& at = {},
                                    std::optional<host::Point3> u_dir = std::nullopt);
// :pt_dir :origin o :normal :two_pt a b (w from a towards b)
host::Value create_workplane_two_pt(const host::Point3& origin, const host::Point3& a, const host::Point3& b,
                                    const WpPlace& at = {});
// :pt_pt_pt a b c
host::Value create_workplane_three_pt(const host::Point3& a, const host::Point3& b, const host::Point3& c,
                                      const WpPlace& at = {});
// :norm_wp :origin p :normal :u  (normal to the current workplane)
host::Value create_workplane_norm_wp(const host::Point3& origin, const WpPlace& at = {});
// :on_axis :c_face F :v_axis (F a cylindrical face)
host::Value create_workplane_on_axis(const host::Value& cyl_face, const WpPlace& at = {});
// :par_face :face F (F a planar face)
host::Value create_workplane_par_face(const host::Value& plane_face, const WpPlace& at = {});
// :copy :source W [:translate :dir_len :w s]: a copy with its 2D geometry.
host::Value create_workplane_copy(const host::Value& source, double translate_w = 0, const WpPlace& at = {});

void wp_prop_border(const host::Value& wp, const host::Point2& p1, const host::Point2& p2);

}  // namespace elan_ui

namespace elan {

// One new top-level workplane parallel to source at a signed offset along its
// normal; the current workplane does not change.
host::Value create_parallel_wp(const host::Value& source, double offset);
// Makes a workplane (handle or path) current.
void current_wp(const host::Value& wp);
// Makes no workplane current, as deleting the current one does: what is put
// back when none was current before a command made its own.
void no_current_wp();
void position_wp_translate_w(const host::Value& wp, double d);
void position_wp_translate(const host::Value& wp, const host::Point3& dir, double len);
enum class WpAxis { U, V, W };
void position_wp_rotate(const host::Value& wp, WpAxis axis, double angle);

enum class Direction { PlusW, MinusW, BothSides };
struct ExtrudeOpts {
  host::Value part;          // :sel_part; nil = the current part (which must exist)
  host::Value wp;            // nil = the current workplane
  double distance = 0;       // :distance (signed; negative runs against the sense)
  Direction direction = Direction::PlusW;
  bool keep_wp = true;       // :keep_wp :no deletes the workplane with its 2D geometry
  bool keep_profile = false; // :keep_profile :yes leaves the 2D elements
};
void extrude(const ExtrudeOpts& o);

struct TurnOpts {
  host::Value part;     // nil = current part
  host::Value wp;       // nil = current workplane
  enum class Axis { U, V, TwoPoints } axis = Axis::U;
  host::Point3 a, b;    // two global points for Axis::TwoPoints (right-hand rule about a->b)
  double angle = 0;     // radians
  bool keep_wp = true;
  bool keep_profile = false;
};
void turn(const TurnOpts& o);

struct PunchOpts {
  host::Value parts;    // nil = current part; a part or a list of parts
  host::Value wp;       // nil = the current workplane; a list of workplanes:
                        // all their profiles in one operation, as if one by one
  bool keep_wp = true;
  bool keep_profile = false;
  // Of equal pieces the part keeps the first along this direction, as a
  // section keeps the first along its plane's normal; without it the world's
  // order of their centroids decides.
  std::optional<host::Point3> pieces_along;
};
// Through all in both directions along w. A part that falls apart keeps its
// largest piece; every other piece becomes a new part in its owner.
// Answers the new parts.
host::List punch(const PunchOpts& o);

struct MillOpts {
  host::Value wp;
  double distance = 0;
  Direction direction = Direction::PlusW;
  bool keep_wp = true;
  bool keep_profile = true;
};
void mill(const MillOpts& o);

// Tools merged into the blank and deleted (a shared instance is deleted, its
// contents stay for the other instances). Attributes and element names of the
// blank and of the tools survive into the blank.
void unite_3d(const host::Value& blank, const host::Value& tools);
void subtract_3d(const host::Value& blanks, const host::Value& tools);
// Split by a plane / by the through-all prism of the current workplane's
// profile. Answers the new parts (pieces other than the kept largest one).
host::List section_plane(const host::Value& parts, const host::Point3& p, const host::Point3& normal);
host::List section_profile(const host::Value& parts);

// Rigid motions of parts and assemblies (a list moves in one action).
void position_pa_rotate(const host::Value& what, const host::Point3& a, const host::Point3& b, double angle);
void position_pa_rotate_pt_dir(const host::Value& what, const host::Point3& p, const host::Point3& d, double angle);
void position_pa_translate(const host::Value& what, const host::Point3& v, double len);
void position_pa_translate_two_pt(const host::Value& what, const host::Point3& a, const host::Point3& b);
// Along the current workplane's axis (:u, :v, :w, :neg_v ...).
void position_pa_translate_wp(const host::Value& what, WpAxis axis, double len);
void position_pa_rotate_wp_u(const host::Value& what, double angle);
// :match_pt_dir_pt p1 q1 d1 e1 p3 q3
void position_pa_match(const host::Value& what, const host::Point3& p1, const host::Point3& q1,
                       const host::Point3& d1, const host::Point3& e1, const host::Point3& p3,
                       const host::Point3& q3);
// :by_ref_coord_sys: frame c1 onto frame c2.
void position_pa_coord_sys(const host::Value& what, const host::Value& c1, const host::Value& c2);

host::Value get_vol_prop_face_centroid(const host::Value& face);
double measure_angle_face_normals(const host::Value& f1, const host::Value& f2);

}  // namespace elan

namespace elan_ui {

// create_multiple_pa: share copies and copies. Each makes the new part current.
// The source of a share copy may also be an assembly: then a new assembly in
// the owner holds, under the same names, a shared instance of every part and
// a new assembly for every assembly below the source, all placed alike; the
// current part does not change.
struct Placing {
  enum class Kind { None, Rotate, TranslateTwoPt, TranslateDirLen, Match, CoordSys } kind = Kind::None;
  host::Point3 a, b, c, d, e, f;  // rotate: a b (axis); two_pt: a b; dir_len: a (v); match: p1 q1 d1 e1 p3 q3
  double value = 0;               // angle or length
  host::Value cs1, cs2;
};
host::Value create_share(const host::Value& source, const host::Value& owner = {}, std::string_view name = {},
                         const Placing& place = {});
host::Value create_copy(const host::Value& source, const Placing& place = {});
// A part's solid kept outside the model, to be made again later in the session
// as the same solid (a construction that repeats itself reuses its result):
// its contents (body with element ids, element names and attributes) and its
// placement, as they were when kept. Later changes of the part do not reach it.
struct KeptPart;
std::shared_ptr<const KeptPart> keep_part(const host::Value& part);
// A new part of owner named name (the host's free name when empty) holding the
// kept solid at its kept placement; it becomes current.
host::Value create_part_from(const KeptPart& kept, const host::Value& owner, std::string_view name = {});
// mirror_3d :copy_part :on about a planar face / the current workplane's v = 0
// plane; :copy_part :off (in place) about a face.
host::Value mirror_copy_face(const host::Value& part, const host::Value& face);
host::Value mirror_copy_neg_v(const host::Value& part);
void mirror_in_place_face(const host::Value& part, const host::Value& face);
// A coordinate-system object in part at p with w along d (u, v by the
// workplane rule, or u the part of u_dir square to w).
host::Value pos_create_coordinate_system(const host::Value& part, const host::Point3& p, const host::Point3& w,
                                         std::optional<host::Point3> u_dir = std::nullopt);

}  // namespace elan_ui

namespace k2_ui {
// Faces moved by a vector; adjacent faces extended or shortened.
void move_faces(const host::Value& faces, const host::Point3& dir, double len);
void remove_faces(const host::Value& faces);
void scale_3d(const host::Value& parts, const host::Point3& center, const host::Value& factor);
// Body check; the report goes to the output box. Answers whether it is valid.
bool check_part(const host::Value& part);
}  // namespace k2_ui

namespace qualifiers {
void offset(const host::Value& face, double distance);
}

namespace blend_chamfer_ui {
void blend(const host::Value& edges, double radius);
}

namespace ppg_ui {
// :real or :construction: what the following 2D calls create.
void geometry_mode(const host::Value& mode);
bool construction_mode();
// All on the current workplane, in its (u, v) coordinates. Each answers the
// new element handle(s).
host::Value circle(const host::Point2& c, double r);
host::Value line(const host::Point2& p, const host::Point2& q);
host::Value arc_center(const host::Point2& c, const host::Point2& p, const host::Point2& q);
host::Value arc_3pos(const host::Point2& end1, const host::Point2& end2, const host::Point2& through);
host::List polygon(const std::vector<host::Point2>& pts);
host::List rectangle(const host::Point2& c1, const host::Point2& c2);
host::Value fillet(double radius, const host::Point2& corner);
host::Value c_circle(const host::Point2& c, double r);
host::Value c_line_inf_horizontal(double v);
host::Value create_geo_text(std::string_view text, const host::Point2& pos);
void delete_2d_all();
void delete_2d(const host::Value& elem);
host::Value split(const host::Point2& q);
host::List cross_section(const host::Value& part);
}  // namespace ppg_ui

namespace links_ui {
host::Value create_straight(const host::Value& wire_part, const host::Point3& p, const host::Point3& q);
host::Value create_arc(const host::Value& wire_part, const host::Point3& s, const host::Point3& e,
                       const host::Point3& m);
void curve_deletion(const host::Value& edge);
}  // namespace links_ui

namespace elan {
// Match line and loft between two circle profiles. The match line pairs two
// 2D vertices (made by ppg_ui::split) on two different workplanes; the next
// loft runs between the real circles through them, seam from vertex to
// vertex, and uses the match line up. :keep_tool :no (keep_tool false)
// deletes both workplanes with their 2D geometry.
void create_match_line(const host::Value& v1, const host::Value& v2);
// :loft_part P: the loft's material added to P.
void add_loft(const host::Value& part, bool keep_tool = false);
// :parts P (a part or a list): the loft's material removed from each.
void remove_loft(const host::Value& parts, bool keep_tool = false);
}  // namespace elan
