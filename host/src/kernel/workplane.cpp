// Workplanes and their 2D geometry.
#include <Bnd_Box.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <TopoDS.hxx>

#include "internal.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"

namespace host {

// The reference is good only while this Frame object lives. The position_wp functions put a new
// Frame in its place, so copy the frame if it is needed after a move.
const geom::Frame& wp_frame(const Value& wp) { return *kernel::wp_of(wp).frame; }

// Turns an empty current handle into an ActionError, so a caller can use the result without
// testing it.
Value require_current_wp() {
  Handle h = model().current_wp();
  if (!h) throw ActionError("No current workplane");
  return h;
}

}  // namespace host

using namespace host;
using namespace host::kernel;

namespace {

// One mode for all workplanes, starting as real geometry. It lasts until geometry_mode changes it,
// and switching the current workplane does not reset it.
bool g_construction = false;

// The last step of every workplane constructor here. A nil owner means the model root, an empty
// name means a generated one based on "Workplane", and a null sketch means a new empty one.
Value make_wp(const geom::Frame& f, const elan_ui::WpPlace& at, std::shared_ptr<geom::Sketch> sketch = nullptr,
              bool make_current = true) {
  Handle owner = at.owner.is_nil() ? model().root() : resolve_obj(at.owner);
  // The owner is checked before anything is created, so a bad owner leaves no half-built workplane
  // behind.
  if (!owner) throw ActionError("The owner of the workplane does not exist");
  std::string name = at.name.empty() ? model().gen_basename(owner, "Workplane") : at.name;
  Handle h = model().create_workplane(owner, name);
  Object* o = model().get(h);
  o->frame = std::make_shared<geom::Frame>(f);
  o->sketch = sketch ? std::move(sketch) : std::make_shared<geom::Sketch>();
  // Comes last, so the workplane has its frame and sketch by the time it becomes current.
  if (make_current) model().set_current_wp(h);
  return h;
}

// Runs a change on a copy of the current workplane's sketch and stores it
// only when the change succeeded.
template <class F>
auto edit_sketch(F&& f) {
  // The nil argument selects the current workplane. If f throws, the copy is dropped and the
  // workplane keeps its old sketch and attributes.
  Object& wp = wp_or_current({});
  auto copy = std::make_shared<geom::Sketch>(*wp.sketch);
  auto r = f(*copy);
  // A fillet may use an element up entirely: its attributes go with it.
  if (auto* attrs = wp.elem2d_attrs.made())
    for (auto it = attrs->begin(); it != attrs->end();) it = copy->find(it->first) ? std::next(it) : attrs->erase(it);
  wp.sketch = std::move(copy);
  // The workplane id travels with the result, because callers need both to build element handles.
  return std::make_pair(r, wp.id);
}

// Adds one element: the adders check everything before they push it, so a
// sketch the workplane alone holds takes it in place, with nothing to undo.
template <class F>
auto add_to_sketch(F&& f) {
  Object& wp = wp_or_current({});
  // A count above 1 means someone else holds this sketch and would see an in-place change, so the
  // work goes through a copy. An operation that can fail after its first change belongs in
  // edit_sketch.
  if (wp.sketch.use_count() != 1) return edit_sketch(std::forward<F>(f));
  return std::make_pair(f(*wp.sketch), wp.id);
}

// An element handle holds the workplane id and the element id, because an element id is looked up
// within one sketch. delete_2d takes the two apart again.
Value elem2d(std::uint64_t wp, geom::ElementId id) { return Handle{HandleKind::Elem2D, wp, id}; }

geom::GeometryMode mode() { return g_construction ? geom::GeometryMode::Construction : geom::GeometryMode::Real; }

}  // namespace

namespace elan_ui {

Value create_workplane_pt_dir(const Point3& origin, const Point3& normal, const WpPlace& at,
                              std::optional<Point3> u_dir) {
  auto f = u_dir ? geom::Frame::point_normal_u(origin, normal, *u_dir) : geom::Frame::point_normal(origin, normal);
  return make_wp(f, at);
}

Value create_workplane_two_pt(const Point3& origin, const Point3& a, const Point3& b, const WpPlace& at) {
  return make_wp(geom::Frame::point_two_points(origin, a, b), at);
}

Value create_workplane_three_pt(const Point3& a, const Point3& b, const Point3& c, const WpPlace& at) {
  return make_wp(geom::Frame::three_points(a, b, c), at);
}

Value create_workplane_norm_wp(const Point3& origin, const WpPlace& at) {
  const Object& cur = wp_or_current({});
  // The new frame is computed from cur before make_wp runs, and so before the current workplane
  // changes.
  return make_wp(geom::Frame::normal_to(*cur.frame, origin), at);
}

Value create_workplane_on_axis(const Value& cyl_face, const WpPlace& at) {
  auto [part, id] = element_of(cyl_face, "cylindrical face");
  TopoDS_Face face = TopoDS::Face(placed_element(*part, id));
  BRepAdaptor_Surface s(face);
  if (s.GetType() != GeomAbs_Cylinder) throw ActionError("The face is not cylindrical");
  gp_Ax1 ax = s.Cylinder().Axis();
  // Extent of the face along the axis, from the axis point.
  Bnd_Box box;
  // The two false flags make the box come from the exact geometry, not from a triangulation, and
  // leave out the shape tolerances.
  BRepBndLib::AddOptimal(face, box, false, false);
  // Start values beyond any real extent, so the first corner sets both.
  double lo = 1e300, hi = -1e300;
  double xs[2], ys[2], zs[2];
  box.Get(xs[0], ys[0], zs[0], xs[1], ys[1], zs[1]);
  for (double x : xs)
    for (double y : ys)
      for (double z : zs) {
        // Signed distance of a box corner from the axis point, measured along the unit axis
        // direction. For an axis along z through the origin and a face from z = 2 to z = 10, the
        // eight corners give lo = 2 and hi = 10. With a tilted axis the corners can reach past the
        // face, so the range may be wider than the face itself.
        double t = gp_Vec(ax.Location(), gp_Pnt(x, y, z)).Dot(gp_Vec(ax.Direction()));
        lo = std::min(lo, t);
        hi = std::max(hi, t);
      }
  return make_wp(geom::Frame::on_axis(p3(ax.Location().XYZ()), p3(ax.Direction().XYZ()), lo, hi), at);
}

Value create_workplane_par_face(const Value& plane_face, const WpPlace& at) {
  auto [part, id] = element_of(plane_face, "planar face");
  TopoDS_Face face = TopoDS::Face(placed_element(*part, id));
  BRepAdaptor_Surface s(face);
  if (s.GetType() != GeomAbs_Plane) throw ActionError("The face is not planar");
  gp_Pln pl = s.Plane();
  gp_Dir n = pl.Axis().Direction();
  // The surface's plane knows nothing of the face's orientation, so a reversed face needs its
  // normal flipped.
  if (face.Orientation() == TopAbs_REVERSED) n.Reverse();
  Bnd_Box box;
  BRepBndLib::AddOptimal(face, box, false, false);
  double x0, y0, z0, x1, y1, z1;
  box.Get(x0, y0, z0, x1, y1, z1);
  // The third argument is the centre of the bounding box: x from 0 to 10 gives 5.
  return make_wp(geom::Frame::on_plane_face(p3(pl.Location().XYZ()), p3(n.XYZ()),
                                            Point3{(x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2}),
                 at);
}

Value create_workplane_copy(const Value& source, double translate_w, const WpPlace& at) {
  const Object& src = wp_of(source);
  // The attributes are taken before make_wp adds an object to the model, and src is not used after
  // that call.
  auto attrs = src.elem2d_attrs;
  // The sketch is copied, not shared, so later edits on either workplane stay apart. Element ids
  // carry over, which lets the attributes, keyed by those ids, fit the copy.
  Value h = make_wp(src.frame->translated_w(translate_w), at, std::make_shared<geom::Sketch>(*src.sketch));
  model().get(handle_of(h))->elem2d_attrs = std::move(attrs);
  return h;
}

void wp_prop_border(const Value& wp, const Point2& p1, const Point2& p2) {
  // Called for its lookup alone. The border itself changes nothing in the model and is only
  // recorded in the UI log.
  wp_of(wp);
  ui_log().record("wp-prop-border", [&] { return List{wp, p1, p2}; });
}

}  // namespace elan_ui

namespace elan {

Value create_parallel_wp(const Value& source, double offset) {
  const Object& src = wp_of(source);
  auto attrs = src.elem2d_attrs;
  // The empty place gives the root as owner and a generated name; the final false keeps the
  // current workplane unchanged.
  Value h = make_wp(src.frame->parallel(offset), {}, std::make_shared<geom::Sketch>(*src.sketch), false);
  model().get(handle_of(h))->elem2d_attrs = std::move(attrs);
  return h;
}

// The handle is rebuilt from the object's id, after wp_of has resolved the value to a workplane.
void current_wp(const Value& wp) { model().set_current_wp(Model::obj_handle(wp_of(wp).id)); }

// An empty handle means none is current, and require_current_wp then throws.
void no_current_wp() { model().set_current_wp(Handle{}); }

void position_wp_translate_w(const Value& wp, double d) {
  Object& o = wp_of(wp);
  // A new Frame replaces the old one instead of being changed in place, so another holder of the
  // old pointer keeps the old placement. The sketch is untouched: its (u, v) geometry moves with
  // the frame.
  o.frame = std::make_shared<geom::Frame>(o.frame->translated_w(d));
}

void position_wp_translate(const Value& wp, const Point3& dir, double len) {
  Object& o = wp_of(wp);
  o.frame = std::make_shared<geom::Frame>(o.frame->translated(dir, len));
}

void position_wp_rotate(const Value& wp, WpAxis axis, double angle) {
  Object& o = wp_of(wp);
  // Anything other than U or V is treated as W.
  auto a = axis == WpAxis::U ? geom::Frame::Axis::U : axis == WpAxis::V ? geom::Frame::Axis::V : geom::Frame::Axis::W;
  o.frame = std::make_shared<geom::Frame>(o.frame->rotated(a, angle));
}

}  // namespace elan

namespace ppg_ui {

// An unknown value throws and leaves the mode as it was.
void geometry_mode(const Value& m) {
  if (m.is_keyword("real")) g_construction = false;
  else if (m.is_keyword("construction")) g_construction = true;
  else throw ActionError("geometry_mode takes :real or :construction");
}

bool construction_mode() { return g_construction; }

Value circle(const Point2& c, double r) {
  auto [id, wp] = add_to_sketch([&](geom::Sketch& s) { return s.add_circle(c, r, mode()); });
  return elem2d(wp, id);
}

Value line(const Point2& p, const Point2& q) {
  auto [id, wp] = add_to_sketch([&](geom::Sketch& s) { return s.add_line(p, q, mode()); });
  return elem2d(wp, id);
}

Value arc_center(const Point2& c, const Point2& p, const Point2& q) {
  auto [id, wp] = add_to_sketch([&](geom::Sketch& s) { return s.add_arc_center(c, p, q, mode()); });
  return elem2d(wp, id);
}

Value arc_3pos(const Point2& e1, const Point2& e2, const Point2& m) {
  auto [id, wp] = add_to_sketch([&](geom::Sketch& s) { return s.add_arc_three_points(e1, e2, m, mode()); });
  return elem2d(wp, id);
}

namespace {
// Keeps the order of the ids, so the handles match the sequence the sketch returned.
List elems(const std::vector<geom::ElementId>& ids, std::uint64_t wp) {
  List out;
  for (auto id : ids) out.push_back(elem2d(wp, id));
  return out;
}
}  // namespace

List polygon(const std::vector<Point2>& pts) {
  // Several elements are added at once, so the work is done on a copy: either all of them arrive
  // or none.
  auto [ids, wp] = edit_sketch([&](geom::Sketch& s) { return s.add_polygon(pts, mode()); });
  return elems(ids, wp);
}

List rectangle(const Point2& c1, const Point2& c2) {
  auto [ids, wp] = edit_sketch([&](geom::Sketch& s) { return s.add_rectangle(c1, c2, mode()); });
  return elems(ids, wp);
}

Value fillet(double radius, const Point2& corner) {
  // The sketch takes the corner first, the reverse of this function's parameters.
  auto [id, wp] = edit_sketch([&](geom::Sketch& s) { return s.fillet(corner, radius); });
  return elem2d(wp, id);
}

Value c_circle(const Point2& c, double r) {
  // Fixed to construction geometry, whatever geometry_mode was last set to.
  auto [id, wp] = add_to_sketch([&](geom::Sketch& s) { return s.add_circle(c, r, geom::GeometryMode::Construction); });
  return elem2d(wp, id);
}

Value c_line_inf_horizontal(double v) {
  auto [id, wp] = add_to_sketch([&](geom::Sketch& s) { return s.add_horizontal_line(v); });
  return elem2d(wp, id);
}

Value create_geo_text(std::string_view text, const Point2& pos) {
  auto [id, wp] = add_to_sketch([&](geom::Sketch& s) { return s.add_text(std::string(text), pos); });
  return elem2d(wp, id);
}

void delete_2d_all() {
  Object& wp = wp_or_current({});
  // The empty sketch carries on the old id counter, so ids of deleted elements are not given out
  // again. If the next id was 8, the next element gets 8, and an old handle to element 3 finds
  // nothing.
  wp.sketch = std::make_shared<geom::Sketch>(geom::Sketch::restore({}, wp.sketch->next_id()));
  wp.elem2d_attrs.edit().clear();
}

void delete_2d(const Value& elem) {
  Handle h = handle_of(elem);
  Object* wp = model().get(h.obj);
  // The order matters: the object must exist and be a workplane before its sketch is searched. The
  // workplane comes from the handle, so it need not be the current one.
  if (h.kind != HandleKind::Elem2D || !wp || wp->kind != ObjKind::Workplane || !wp->sketch->find(h.elem))
    throw ActionError("The 2D element does not exist");
  auto copy = std::make_shared<geom::Sketch>(*wp->sketch);
  copy->remove(h.elem);
  wp->sketch = std::move(copy);
  // Attributes go only after the sketch without the element is in place, so a failed removal loses
  // nothing.
  wp->elem2d_attrs.edit().erase(h.elem);
}

Value split(const Point2& q) {
  auto [id, wp] = edit_sketch([&](geom::Sketch& s) { return s.split(q); });
  return elem2d(wp, id);
}

List cross_section(const Value& part) {
  const Object& p = part_of(part);
  geom::Body b = global_body(p);
  // Returns before the current workplane is looked up, so an empty part does not need one.
  if (b.empty()) return {};
  Object& wp = wp_or_current({});
  // A copy of the frame, taken from the same current workplane that edit_sketch then looks up for
  // itself.
  const geom::Frame frame = *wp.frame;
  auto [ids, wpid] = edit_sketch([&](geom::Sketch& s) { return s.add_cross_section(b.shape(), frame, mode()); });
  return elems(ids, wpid);
}

}  // namespace ppg_ui
