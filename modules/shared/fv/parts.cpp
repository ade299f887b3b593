#include "fv/parts.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include "host/dialog/guard.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/nearest.hpp"
#include "host/model.hpp"
#include "host/number.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"

namespace fv {

using host::List;
using host::Point3;
using host::Value;

namespace {

// The owner as an assembly; nil after the message when it is no assembly.
Value assembly_owner(const Value& owner) {
  if (oli::sd_inq_assembly_p(owner)) return owner;
  Value found = owner.is_text() ? oli::sd_pathname_to_obj(owner.as_text()) : Value();
  if (!oli::sd_inq_assembly_p(found)) {
    host::show_refusal(host::format("Assembly '~a' does not exist ! Cannot create a part inside !", {owner}));
    return {};
  }
  return found;
}

// The next free name from prefix in the owner, the part created by create
// inside the action guard: the part it answers, else (a failed creation)
// whatever its path names.
Value create_next_part(const Value& owner, std::string_view prefix,
                       const std::function<Value(const Value&, const std::string&)>& create) {
  const Value assy = assembly_owner(owner);
  if (assy.is_nil()) return {};
  const std::string name = oli::sd_gen_obj_basename(assy, prefix);
  const frame2::ActionResult made = frame2::guard([&] { return create(assy, name); });
  if (made && made.value.handle_if()) return made.value;
  // The owner's path as given, or as the model has it.
  const std::string owner_path =
      owner.is_text() && !oli::sd_inq_assembly_p(owner) ? owner.as_text() : oli::sd_inq_obj_pathname(assy).as_text();
  // Under the root the path is "/name", not "//name".
  const bool root = !owner_path.empty() && owner_path.back() == '/';
  return oli::sd_pathname_to_obj(host::format(root ? "~a~a" : "~a/~a", {owner_path, name}));
}

}  // namespace

Value create_next_empty_part_item_inside_assembly(const Value& owner, std::string_view prefix) {
  return create_next_part(owner, prefix,
                          [](const Value& assy, const std::string& name) { return elan_ui::create_part(assy, name); });
}

Value create_next_part_from(const elan_ui::KeptPart& kept, const Value& owner, std::string_view prefix) {
  return create_next_part(owner, prefix, [&](const Value& assy, const std::string& name) {
    return elan_ui::create_part_from(kept, assy, name);
  });
}

void give_name(const Value& part, const Value& name) {
  if (part.is_nil() || !name.is_text() || oli::sd_inq_obj_basename(part) == name) return;
  frame2::guard_silent([&] {
    elan::change_name_pa(part, name.as_text());
    return Value(true);
  });
}

void carry_process_data(const Value& before, const Value& after) {
  auto& m = host::model();
  for (const char* record : {"FV_PRESSURE", "FV_TEMP"})
    if (const host::AttrRecord* rec = m.attribute(host::handle_of(before), record);
        rec && !m.attribute(host::handle_of(after), record))
      m.attach_attribute(host::handle_of(after), record, *rec);
}

bool replace_rebuilt(const Value& before, const Value& rebuilt, frame2::GuardMode mode) {
  const host::Handle old = host::handle_of(before);
  if (!old.valid() || !host::model().alive(old)) return true;
  const Value owner = oli::sd_inq_parent_obj(before);
  const Value name = oli::sd_inq_obj_basename(before);
  if (!oli::sd_inq_part_p(rebuilt)) {
    // An assembly rebuilt (a support's holder) or none: the one before goes.
    const bool deleted = frame2::guard(mode, [&] {
                           elan::delete_3d(before);
                           return Value(true);
                         }).ok;
    if (deleted && !rebuilt.is_nil() && oli::sd_inq_parent_obj(rebuilt) == owner) give_name(rebuilt, name);
    return true;
  }
  carry_process_data(before, rebuilt);
  const auto replaced = frame2::guard(frame2::GuardMode::Silent, [&] {
    elan::replace_3d(before, rebuilt);
    return Value(true);
  });
  if (!replaced.ok) {
    // What stands on the part it replaces cannot stand on the new part: it goes, the old one stays.
    host::show_refusal(replaced.error);
    frame2::guard_silent([&] {
      elan::delete_3d(rebuilt);
      return Value(true);
    });
    return false;
  }
  if (oli::sd_inq_parent_obj(rebuilt) == owner) give_name(rebuilt, name);
  return true;
}

namespace {

// Every mark that names the part with sysid `gone` names the part `home`
// answers for the part the mark is on.
void renew_references(const Value& gone, const std::function<Value(const Value&)>& home) {
  if (!gone.is_text()) return;
  host::Model& m = host::model();
  for (const host::Handle& h : m.tree(m.root())) {
    if (!oli::sd_inq_part_p(Value(h))) continue;
    for (const char* mark : {"FV_GUIDE", "FV_ANCHOR", "FV_ISO"}) {
      const host::AttrRecord* rec = m.attribute(h, mark);
      if (!rec || m.attribute_value(h, mark, "Id") != gone) continue;
      const Value id = oli::sd_inq_obj_sysid(home(Value(h)));
      if (!id.is_text() || id == gone) continue;
      host::PList values = rec->values;
      for (auto& kv : values)
        if (kv.first == Value("Id")) kv.second = id;
      oli::sd_attach_item_attribute(Value(h), mark, std::move(values),
                                    {.contents = true, .on_copy = rec->on_copy, .filing = rec->filing});
    }
  }
}

// Distance of p from the segment a-b.
double distance_to_segment(const Point3& p, const Point3& a, const Point3& b) {
  const Point3 ab = oli::sd_vec_subtract(b, a);
  const double len2 = host::dot(ab, ab);
  const double t = len2 > 0 ? std::clamp(host::dot(oli::sd_vec_subtract(p, a), ab) / len2, 0.0, 1.0) : 0.0;
  return oli::sd_vec_length(oli::sd_vec_subtract(p, oli::sd_vec_add(a, oli::sd_vec_scale(ab, t))));
}

}  // namespace

void refer_to_kept(const Value& gone, const Value& kept) {
  renew_references(gone, [&](const Value&) { return kept; });
}

void refer_to_pieces(const Value& part, const List& pieces) {
  struct Piece {
    Value part;
    Point3 a, b;
  };
  std::vector<Piece> all{{part, {}, {}}};
  for (const Value& p : pieces) all.push_back({p, {}, {}});
  for (Piece& p : all) {
    const std::vector<Point3> ends = circle_centres(p.part);
    if (ends.size() != 2) return;
    p.a = ends[0];
    p.b = ends[1];
  }
  renew_references(oli::sd_inq_obj_sysid(part), [&](const Value& marked) {
    const auto box = oli::sd_inq_exact_box(marked, host::Space::global());
    if (!box) return part;
    const Point3 centre = oli::sd_vec_scale(oli::sd_vec_add(box->first, box->second), 0.5);
    // A mark as near the part as another piece, within the typed tolerance, stays with the part.
    host::Nearest<Value> home;
    for (const Piece& p : all) home.offer(distance_to_segment(centre, p.a, p.b), p.part);
    return *home.best();
  });
}

void move_from_home(const Value& part, const Value& wp) {
  const Point3 o = oli::sd_inq_wp_origin(wp).as_point3(), w = oli::sd_inq_wp_w_dir(wp).as_point3(),
               u = oli::sd_inq_wp_u_dir(wp).as_point3();
  const Point3 home_w{1, 0, 0}, home_u{0, 1, 0};
  if (o == Point3{0, 0, 0} && w == home_w && u == home_u) return;
  elan::position_pa_match(part, {0, 0, 0}, o, home_w, w, home_u, {o.x + u.x, o.y + u.y, o.z + u.z});
}

std::vector<Point3> circle_centres(const Value& part) {
  // The last few parts read, while the model stands as it was read: one answer asks the same part from several readers.
  constexpr std::size_t kKept = 8;
  thread_local struct {
    std::uint64_t revision = 0;
    std::vector<std::pair<host::Handle, std::vector<Point3>>> read;
  } kept;
  const host::Handle h = host::handle_of(part);
  if (!h.valid()) return circle_centres(oli::sd_inq_part_circles(part));
  if (const std::uint64_t revision = host::model().revision(); revision != kept.revision) {
    kept.revision = revision;
    kept.read.clear();
  }
  for (const auto& [at, centres] : kept.read)
    if (at == h) return centres;
  std::vector<Point3> centres = circle_centres(oli::sd_inq_part_circles(part));
  if (kept.read.size() == kKept) kept.read.erase(kept.read.begin());
  kept.read.emplace_back(h, centres);
  return centres;
}

std::vector<Point3> circle_centres(const host::PartCircles& read) {
  std::vector<Point3> out;
  for (const host::PartCircle& c : read.circles) {
    const Point3 p = k2::sd_circle_center(c.record);
    bool known = false;
    for (const auto& k : out) known = known || oli::sd_vec_equal_p(k, p);
    if (!known) out.insert(out.begin(), p);
  }
  return out;
}

Value get_both_midpnts(const Value& part) {
  const std::vector<Point3> centres = circle_centres(part);
  if (centres.size() != 2) return {};
  return List{Value(centres[0]), Value(centres[1])};
}

std::optional<host::GeoRecord> bend_torus(const Value& elbow) {
  List tori;
  frame2::guard_silent([&] {
    tori = oli::get_selection_in_part(host::SelType::Torus, elbow);
    return Value(true);
  });
  if (tori.empty()) return std::nullopt;
  return oli::sd_inq_geo_props(tori.front(), host::Space::global());
}

namespace {

// The centre and radius of the largest circle bounding a face (the first of equal ones).
std::optional<std::pair<Point3, double>> largest_circle(const Value& face) {
  List circles;
  frame2::guard_silent([&] {
    circles = oli::get_selection_by_face(host::SelType::Circle3d, face);
    return Value(true);
  });
  std::optional<std::pair<Point3, double>> best;
  for (const Value& c : circles)
    if (const auto g = oli::sd_inq_geo_props(c, host::Space::global()); g && (!best || g->radius > best->second))
      best = std::pair{g->center, g->radius};
  return best;
}

}  // namespace

std::optional<BendArc> bend_arc(const Value& elbow) {
  List tori, planes;
  frame2::guard_silent([&] {
    tori = oli::get_selection_in_part(host::SelType::Torus, elbow);
    planes = oli::get_selection_in_part(host::SelType::Plane, elbow);
    return Value(true);
  });
  if (tori.empty() || planes.size() < 2) return std::nullopt;
  const auto torus = oli::sd_inq_geo_props(tori.front(), host::Space::global());
  const auto a = torus ? oli::sd_vec_normalize(torus->direction) : std::nullopt;
  const Value on = oli::sd_get_pnt_on_face(tori.front(), host::Space::global());
  const auto first = largest_circle(planes[0]), second = largest_circle(planes[1]);
  if (!a || !on.is_point3() || !first || !second) return std::nullopt;
  const Point3 c = torus->center;
  auto radial = [&](const Point3& p) {
    const Point3 v = oli::sd_vec_subtract(p, c);
    return oli::sd_vec_subtract(v, oli::sd_vec_scale(*a, host::dot(v, *a)));
  };
  const Point3 r1 = radial(first->first);
  // The angle from the first end about the axis, in [0, 2 pi).
  auto angle_to = [&](const Point3& p) {
    const Point3 r = radial(p);
    const double t = std::atan2(host::dot(host::cross(r1, r), *a), host::dot(r1, r));
    return t < 0 ? t + 2 * host::pi : t;
  };
  const double to_end = angle_to(second->first), to_torus = angle_to(on.as_point3());
  const double length = oli::sd_vec_length(r1);
  if (length < host::tol::point || to_end * length < host::tol::point || (2 * host::pi - to_end) * length < host::tol::point)
    return std::nullopt;
  BendArc arc{c, *a, first->first, second->first, to_end, length, first->second};
  // The torus lies on the other arc: the sweep runs the other way round.
  if (to_torus > to_end) {
    arc.axis = oli::sd_vec_scale(*a, -1.0);
    arc.sweep = 2 * host::pi - to_end;
  }
  return arc;
}

Point3 BendArc::at(double t) const {
  const Point3 r0 = oli::sd_vec_scale(oli::sd_vec_subtract(start, centre), 1.0 / bend_radius);
  const Point3 t0 = host::cross(axis, r0);
  return oli::sd_vec_add(centre, oli::sd_vec_scale(oli::sd_vec_add(oli::sd_vec_scale(r0, std::cos(t)),
                                                                   oli::sd_vec_scale(t0, std::sin(t))),
                                                   bend_radius));
}

bool BendArc::is_end(const Point3& p) const {
  return oli::sd_vec_length(oli::sd_vec_subtract(p, end)) < oli::sd_vec_length(oli::sd_vec_subtract(p, start));
}

Point3 BendArc::inward(bool at_end) const {
  const Point3 r = oli::sd_vec_subtract(centre, at_end ? end : start);
  return oli::sd_vec_normalize(host::square_part(r, axis)).value_or(r);
}

Point3 BendArc::outward(bool at_end) const {
  // Along the sweep the centre line runs axis x radial: out at the end, back out at the start.
  const Point3 along = host::cross(axis, oli::sd_vec_scale(inward(at_end), -1.0));
  return at_end ? along : oli::sd_vec_scale(along, -1.0);
}

namespace {

// A bend of 180 degrees or more (within the angle tolerance) is taken as two halves.
bool halved(double sweep) { return sweep >= host::pi - host::tol::angle_sine; }

}  // namespace

Point3 BendArc::corner(bool at_end) const {
  const double part = halved(sweep) ? sweep / 2 : sweep;
  const double mid = at_end ? sweep - part / 2 : part / 2;
  // The corner of a bend of sweep `part` lies on its bisector, R / cos(part / 2) from the centre.
  const Point3 on = at(mid);
  return oli::sd_vec_add(centre, oli::sd_vec_scale(oli::sd_vec_subtract(on, centre), 1.0 / std::cos(part / 2)));
}

bool BendArc::has_corner() const { return !halved(sweep); }

void renew_length(const Value& piece) {
  host::Model& m = host::model();
  const host::Handle h = host::handle_of(piece);
  const host::AttrRecord* info = m.attribute(h, "FV_INFO");
  if (!info || host::plist_get(info->values, Value("Len")).is_nil()) return;
  const std::vector<Point3> ends = circle_centres(piece);
  if (ends.size() != 2) return;
  host::AttrRecord rec = *info;
  host::plist_put(rec.values.edit(), Value("Len"),
                  Value(host::snap_measured(oli::sd_vec_length(oli::sd_vec_subtract(ends[0], ends[1])))));
  m.attach_attribute(h, "FV_INFO", std::move(rec));
}

void attach_fv_attribute(const Value& item, std::string_view name, const List& kv) {
  oli::sd_attach_item_attribute(item, name, kv, {.contents = true, .on_copy = true, .filing = true});
}

}  // namespace fv
