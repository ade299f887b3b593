// Building the elbow solid and turning the elbow built last.
#include <cmath>

#include "elbow.hpp"
#include "fv/end_size.hpp"
#include "fv/limits.hpp"
#include "fv/parts.hpp"
#include "fv/pipe_colors.hpp"
#include "fv/placement_dialog.hpp"
#include "fv/temp_objects.hpp"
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

namespace fv_elbow {

using host::List;
using host::Point2;
using host::Point3;
using host::Value;

// Builds an elbow by turning a ring profile about an axis, and turns the elbow built last. The
// dialog's input handlers call create_elbow after a change, and it returns quietly until placement
// and sizes are all present. A build then goes from temporary workplane to profile, part, turn and
// body check, and ends by clearing the placement. It leaves the part, its origin and its direction
// behind, which rotate_elbow needs. Both functions note the changed owner in the list that OK
// hands to the host.
std::optional<double> number_of(const Value& v) {
  if (v.is_number()) return v.as_number();
  if (v.is_text())
    if (auto n = host::parse_number(v.as_text())) return n->as_number();
  return std::nullopt;
}

std::optional<Point3> vector_of(const Value& dir) { return fv::direction_vector(dir); }

Value info(const Value& item, std::string_view key) { return oli::sd_inq_item_attribute(item, "FV_INFO", key); }

namespace {

// The name prefix of new elbows (a site setting; "Elbow" when it is not set).
std::string elbow_prefix() {
  const Value& v = host::settings().get("elbow_name");
  return v.is_text() && !v.as_text().empty() ? v.as_text() : std::string("Elbow");
}

// Clears start point, direction and connection after a build (or a failed one).
void clear_placement(Run& r) {
  // With origin and direction empty, create_elbow returns at its first check, so a later size
  // change does not build a second elbow at the old place.
  r.set("origin", Value());
  r.value_to_gui("origin");
  r.set("zdir", Value());
  const Value k = Value::kw("zdir");
  host::plist_put(r.fw.feedback_data, k, pers::update_direction(Value(), host::plist_get(r.fw.feedback_data, k)));
  r.value_to_gui("zdir");
  // The highlight is taken off while the variable still holds the part; after the next line there
  // would be nothing to name.
  pers::set_hilite_variable(r.get("connection_part"), false, List{});
  r.set("connection_part", Value());
  r.value_to_gui("connection_part");
}

void remember_changed_owner(Run& r, const Value& owner) {
  if (owner.is_nil()) return;
  List& owners = locals(r).changed_owners;
  // Each owner is listed once, however many elbows are built or turned in it.
  for (const auto& o : owners)
    if (o == owner) return;
  owners.push_back(owner);
}

}  // namespace

// Returns the first problem found, or nullopt. A cell without a number skips the checks that need
// it, so a half-filled panel is not refused here for what is still missing.
std::optional<std::string> size_problem(const fv::SizeCells& c) {
  const auto dy = c.number("dy");
  const auto t1 = c.number("t1");
  const auto rad = c.number("rad");
  const auto ang = c.number("ang1");
  if (auto problem = fv::pipe_size_problem(dy, t1, fv::SizeText::Named)) return problem;
  // Sizes of 0 or less pass this loop; for the radius the next check has its own message.
  for (const auto& [what, size] : {std::pair{"outside diameter", dy}, std::pair{"wall thickness", t1},
                                   std::pair{"bend radius", rad}})
    if (size && *size > 0 && !fv::buildable_size(*size)) return fv::outside_model_space_message(what, Value(*size));
  if (rad && *rad <= 0) return host::format("The bend radius must be greater than 0 (~a) !", {Value(*rad)});
  // At half the diameter or less the ring would touch or cross the turn axis. With a diameter of
  // 100 a radius of 50 is refused and 51 passes.
  if (rad && dy && *rad <= *dy / 2)
    return host::format("The bend radius (~a) must be greater than half the outside diameter (~a) !",
                        {Value(*rad), Value(host::shown_length(*dy / 2))});
  // 360 degrees closes a ring with no open end; below the angle tolerance no
  // elbow is left.
  const double tol = fv::kAngleTolDeg * host::pi / 180.0;
  // The angle is in radians. Because the whole range test is negated, a value that compares false
  // with everything is refused too.
  if (ang && !(*ang > tol && *ang < 2 * host::pi - tol))
    return std::string("The bend angle must be greater than 0 and less than 360 degrees !");
  return std::nullopt;
}

Value create_elbow(Run& r) {
  const Value origin = r.get("origin");
  const auto dy = number_of(r.get("dy"));
  const auto t1 = number_of(r.get("t1"));
  const auto rad = number_of(r.get("rad"));
  const Point3* o = origin.point3_if();
  const auto d = vector_of(r.get("zdir"));
  // No message here: this is the normal state while the user is still filling in the panel.
  if (!o || !d || !dy || !t1 || !rad) return {};
  // Sizes that make no elbow: say so and keep the placement for corrected sizes.
  if (auto problem = size_problem(fv::SizeCells(r))) {
    host::show_refusal(*problem);
    return {};
  }
  const auto ang = number_of(r.get("ang1"));
  if (!ang) return {};
  // Unlike a wrong size, a wrong origin cannot be cured by another size, so the placement is
  // cleared and has to be given again.
  if (!fv::inside_model_space(*o)) {
    host::show_refusal(fv::outside_model_space_message("origin", origin));
    clear_placement(r);
    return {};
  }
  const Point3 O = *o;
  const Point3 D = *d;
  const Value owner = r.get("pipe_owner");
  // The workplane that was current when the dialog started; it is made current again at the end.
  const Value curwp = locals(r).curwp;

  frame2::guard([] {
    ppg_ui::geometry_mode(Value::kw("real"));
    return Value(true);
  });
  // The temporary workplane is ours by its handle: a designer's object of
  // that name is neither used nor deleted.
  bool built = false;
  const Value wp = fv::create_temp_wp(O, D, kTempWp, fv::direction_clock(r.get("zdir")));
  if (!wp.is_nil()) {
    // Two concentric circles make the ring. A diameter of 60 with wall 3 gives radii 30 and 27.
    const bool profile = frame2::guard([&] {
                           ppg_ui::circle(Point2{0.0, 0.0}, *dy / 2);
                           ppg_ui::circle(Point2{0.0, 0.0}, (*dy - *t1 * 2) / 2);
                           return Value(true);
                         }).ok;
    Value part;
    if (profile) {
      frame2::guard([&] {
        const std::string name = oli::sd_gen_obj_basename(owner, elbow_prefix());
        locals(r).nextname = name;
        part = elan_ui::create_part(owner, name);
        return part;
      });
    }
    if (!part.is_nil()) {
      // The turn axis: perpendicular to the start direction in the profile plane,
      // at the bend radius, turned about the start direction by rotang.
      const double rotang = number_of(r.get("rotang")).value_or(0.0);
      const Point3 w = oli::sd_inq_wp_w_dir(wp).as_point3();
      // Gives a point of the turn axis in global coordinates. With radius 90 the two calls start
      // from (90,-10) and (90,10) in the workplane, a line parallel to its second axis, and rotang
      // then swings both about the start direction. If that rotation yields nothing, the unturned
      // point is used.
      auto axis_point = [&](double v) {
        Point3 p = oli::sd_vec_xform(frame2::make_gpnt3d(*rad, v, 0), host::Space::of(wp), host::Space::global());
        return oli::sd_vec_rotate(p, rotang, O, w).value_or(p);
      };
      const Point3 a = axis_point(-10);
      const Point3 b = axis_point(10);
      const bool turned = frame2::guard([&] {
                            elan::turn({.part = part, .wp = wp, .axis = elan::TurnOpts::Axis::TwoPoints, .a = a,
                                        .b = b, .angle = *ang, .keep_wp = true, .keep_profile = true});
                            return Value(true);
                          }).ok;
      // A turn that ran is not enough: the part must also hold something and pass the host's check
      // before it is marked and remembered.
      if (turned && !oli::sd_inq_empty_part_p(part) && k2_ui::check_part(part)) {
        // Records the sizes actually used, not the table's. on_take_over reads "Rad" and "Ang"
        // back from here, so these keys must keep their spelling.
        fv::attach_fv_attribute(part, "FV_INFO",
                                List{Value("Typ"), Value("ELBOW"), Value("Standard"), r.get("stdname"),
                                     Value("Dia1"), fv::key_of_built(r.get("normreihe"), *dy, r.get("dia1")),
                                     Value("Dy"), Value(*dy), Value("t"), Value(*t1),
                                     Value("Rad"), Value(*rad), Value("Ang"), Value(*ang), Value("Edited"),
                                     locals(r).edited.value()});
        fv::give_own_color(part, locals(r).parts_color);
        locals(r).our_part = part;
        remember_changed_owner(r, owner);
        built = true;
      } else {
        // No complete body: the new part goes again and nothing is marked.
        if (turned) host::show_refusal("The elbow could not be built with these sizes !");
        frame2::guard_silent([&] {
          elan::delete_3d(part);
          return Value(true);
        });
      }
    }
    // Runs after success and failure alike, before the earlier workplane is made current again.
    frame2::guard_silent([&] {
      elan::delete_3d(wp);
      return Value(true);
    });
  }
  if (!curwp.is_nil()) frame2::guard_silent([&] {
      elan::current_wp(curwp);
      return Value(true);
    });
  // Only a finished elbow replaces these values. After a failed build they still describe the
  // previous elbow, which can go on being turned.
  if (built) {
    r.set("rotvec", Value(D));
    locals(r).old_origin = Value(O);
    locals(r).placed.take(locals(r).our_part);
  }
  clear_placement(r);
  return {};
}

// Turns only the elbow built last. When there is none yet, nothing moves, but rot has already
// changed rotang, so the next create_elbow builds with that turn.
Value rotate_elbow(Run& r, int sense) {
  const Value part = locals(r).our_part;
  if (part.is_nil()) return {};
  const auto v = vector_of(r.get("rotvec"));
  const Point3* p = locals(r).old_origin.point3_if();
  if (!v || !p) return {};
  const double angle = fv::rotation_angle(sense, number_of(r.get("delang")).value_or(0.0));
  const Value res = fv::turn_about_axis(fv::Edit::TurnPlaced, List{part}, *p, *v, angle);
  if (res.is_nil()) return {};
  // The owner is read from the part itself, since "pipe_owner" may have been changed after the
  // build. A turn that gave nil does not get this far.
  remember_changed_owner(r, oli::sd_inq_parent_obj(part));
  return res;
}

}  // namespace fv_elbow
