// Building one flange, turning the last one, and copy-mirroring a flange with
// its gasket.
#include <cmath>

#include "flange.hpp"
#include "fv/kept_fittings.hpp"
#include "fv/parts.hpp"
#include "fv/pipe_colors.hpp"
#include "fv/placement_dialog.hpp"
#include "fv/plant_parts.hpp"
#include "fv/rotation.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/number.hpp"
#include "host/registry.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"

namespace fv_flange {

using host::List;
using host::Point3;
using host::Value;

namespace {

std::optional<double> number_of(const Value& v) {
  if (v.is_number()) return v.as_number();
  if (v.is_text())
    if (auto n = host::parse_number(v.as_text())) return n->as_number();
  return std::nullopt;
}

// A site setting naming a part prefix, with its fallback.
std::string prefix(const char* setting, const char* fallback) {
  const Value& v = host::settings().get(setting);
  return v.is_text() && !v.as_text().empty() ? v.as_text() : std::string(fallback);
}

Value gasket_color() { return host::settings().get("gasket_color"); }

void remember_owner(FlangeLocals& l, const Value& owner) {
  if (owner.is_nil()) return;
  for (const auto& o : l.changed_owners)
    if (o == owner) return;
  l.changed_owners.push_back(owner);
}

bool move(const Value& part, const Point3& dir, double len) {
  return frame2::guard([&] {
           elan::position_pa_translate(part, dir, len);
           return Value(true);
         })
      .ok;
}

void clear_direction(Run& r) {
  r.set("zdir", Value());
  const Value k = Value::kw("zdir");
  host::plist_put(r.fw.feedback_data, k, pers::update_direction(Value(), host::plist_get(r.fw.feedback_data, k)));
  r.value_to_gui("zdir");
}

}  // namespace

std::optional<std::string> row_refusal(Run& r) {
  const Value dia1 = r.get("dia1");
  const int code = r.locals<FlangeLocals>().ftype;
  std::string refused;
  if (!dia1.is_text() || !fv::flange_code_built(code) || fv::flange_lookup(code, dia1.as_text(), &refused) ||
      refused.empty())
    return std::nullopt;
  return refused;
}

Value create_flange(Run& r) {
  auto& l = r.locals<FlangeLocals>();
  const Value dia1 = r.get("dia1");
  const Point3* origin = r.get("origin").point3_if();
  const auto dir = fv::direction_vector(r.get("zdir"));
  if (!dia1.is_text() || dia1.as_text() == "none" || !origin || !dir || l.ftype == 0 || r.get("pclass").is_nil())
    return {};
  if (!fv::flange_code_built(l.ftype)) {
    host::show_refusal(fv::flange_not_built_message(l.ftype));
    // The placement is used up, its origin too since no flange stands there for a next one: a later type or size
    // builds nothing there, and nothing waits for a direction.
    l.mate = {};
    l.gasket_ring.reset();
    r.set("origin", Value());
    r.value_to_gui("origin");
    clear_direction(r);
    return {};
  }
  const auto dims = fv::flange_lookup(l.ftype, dia1.as_text());
  const auto unit = oli::sd_vec_normalize(*dir);
  if (!dims || !unit) return {};
  const Point3 O = *origin;
  const Point3 D = *unit;
  l.mirrored_part = Value();

  const Value owner = r.get("pipe_owner");
  if (!oli::sd_inq_assembly_p(owner)) return {};
  // Face to face the flange is built pointing back from the sealing face met.
  const Point3 axis = l.mate.face_to_face ? oli::sd_vec_scale(D, -1.0) : D;
  // Built at home and moved onto its place: the same solid wherever it
  // stands, and a flange of the row built before is that solid again.
  const fv::FittingKey key = fv::flange_key("flange", *dims);
  const auto flange_at_home = [&](const std::function<Value()>& new_part) {
    const Value made = new_part();
    if (made.is_nil()) return false;
    const fv::FlangeBody body = fv::build_flange_body(*dims, made, {0, 0, 0}, {1, 0, 0});
    // The bolt holes belong to the solid: marked with it.
    if (body.ok && body.hole_faces > 0)
      fv::attach_fv_attribute(made, "FV_SCREWHOLE", List{Value("Typ"), Value("x")});
    return body.ok;
  };
  // Its holes clocked from the part it meets, so that a mating pair is bolted however it stands.
  const Value part = fv::fitting_at_home(key, owner, prefix("flange_name", "Flange"), O, axis, flange_at_home,
                                         fv::flange_clock(l.mate, O, axis, dims->nh));
  if (part.is_nil()) return {};
  l.nextname = oli::sd_inq_obj_basename(part).as_text();
  List info{Value("Typ"), Value("Flange"), Value("Standard"), Value(l.stdname), Value("Dia1"), dia1};
  if (dims->has_dy) {
    info.push_back(Value("Dy"));
    info.push_back(Value(dims->dy));
  }
  info.push_back(Value("Edited"));
  info.push_back(Value(l.editnr));
  fv::attach_fv_attribute(part, "FV_INFO", info);
  l.our_part = part;
  l.old_origin = O;
  l.rotvec = D;
  l.placed.take(l.our_part);
  remember_owner(l, owner);

  if (l.mate.face_to_face) {
    double width = fv::flange_width(part, O, D).value_or(0.0);
    if (r.get("add-gasket-p").truthy()) {
      const double t = number_of(r.get("gasket-t")).value_or(0.0);
      if (!l.gasket_ring) {
        host::show_refusal(fv::kNoGasketRing);
      } else if (t > 0 &&
                 !fv::build_gasket(owner, prefix("gasket_name", "Gasket"), gasket_color(), *l.gasket_ring, D, t)
                      .is_nil()) {
        width += t;
      }
    }
    move(part, D, width);
  }
  fv::give_own_color(part, l.parts_color);
  if (!l.curwp.is_nil())
    frame2::guard_silent([&] {
      elan::current_wp(l.curwp);
      return Value(true);
    });
  r.value_to_gui("origin");
  clear_direction(r);
  return {};
}

Value rotate_flange(Run& r, int sense) {
  auto& l = r.locals<FlangeLocals>();
  if (l.our_part.is_nil() || !l.rotvec || !l.old_origin) return {};
  const double angle = fv::rotation_angle(sense, number_of(r.get("delang")).value_or(0.0));
  const Value res =
      fv::turn_about_axis(fv::Edit::TurnPlaced, List{l.our_part, l.mirrored_part}, *l.old_origin, *l.rotvec, angle);
  remember_owner(l, oli::sd_inq_parent_obj(l.our_part));
  return res;
}

Value mirror_flange(Run& r, bool) {
  auto& l = r.locals<FlangeLocals>();
  const Value picked = r.get("mirrorpart");
  if (picked.is_nil()) return {};
  Value owner = oli::sd_inq_parent_obj(picked);
  if (owner.is_nil()) owner = oli::sd_pathname_to_obj("/");
  const std::string typ = fv::kind_of(picked);
  if (!typ.empty() && typ != "Flange") {
    host::show_refusal("Not a Flange from Fluvane !");
    r.set("mirrorpart", Value());
    r.value_to_gui("mirrorpart");
    return {};
  }
  const List faces = fv::marked_faces(picked);
  if (faces.empty()) {
    host::show_refusal("Marked face for Mirror Plane Definition not found !");
    return {};
  }
  const Value face = faces.front();
  const auto ring = fv::sealing_face_ring(face);
  // The outward normal of the sealing face: the copy lies on that side.
  const auto normal = fv::outward_face_normal(face);

  l.mirrored_part = fv::part_added(owner, [&] { return elan_ui::mirror_copy_face(picked, face); });
  // Without a copy there is nothing to move a gasket away from.
  if (l.mirrored_part.is_nil() || !normal) return {};
  remember_owner(l, owner);
  if (!r.get("add-gasket-p").truthy()) return {};
  if (!ring) {
    host::show_refusal(fv::kNoGasketRing);
    return {};
  }
  const double t = number_of(r.get("gasket-t")).value_or(0.0);
  if (t <= 0) return {};
  if (fv::build_gasket(r.get("pipe_owner"), prefix("gasket_name", "Gasket"), gasket_color(), *ring, *normal, t)
          .is_nil())
    return {};
  move(l.mirrored_part, *normal, t);
  remember_owner(l, r.get("pipe_owner"));
  return {};
}

}  // namespace fv_flange
