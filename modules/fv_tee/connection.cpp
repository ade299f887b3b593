// Connecting a tee to the open end of a straight, elbow, reducer, tee, flange
// or welded valve: the shared fitting finder with the tee's texts; the tee
// builds the end's size at its first end.
#include "fv/fitting_finder.hpp"
#include "fv/pipe_colors.hpp"
#include "fv/placement_dialog.hpp"
#include "host/dialog/hostops.hpp"
#include "host/format.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "tee.hpp"

namespace fv_tee {

using host::List;
using host::Point3;
using host::Value;

Value get_closest_midpoint_and_outside_dir(Run& r, const Point3& pick, const Value& part, const fv::Joining& joining) {
  // The tee's first diameter follows the end; an end the tee table does not
  // offer is refused after the message.
  const Value dia1 = r.get("dia1");
  fv::DiameterChoice choice{dia1.is_text() ? dia1.as_text() : std::string(), tee_keys(),
                            [&r](const std::string& key) { r.set_value("dia1", Value(key)); },
                            [&r, &part](const fv::EndSize& size) -> std::optional<std::string> {
                              if (fv::take_size(size, size_taking(r)).kind != fv::SizeFit::Kind::Refused) return {};
                              return fv::size_refusal(part, size, "tee table", "no tee is placed there");
                            }};
  static const fv::FittingTexts texts = fv::FittingTexts::named("tee");
  const auto end = fv::fitting_end(pick, part, choice, texts, joining);
  if (!end) return {};
  r.locals<TeeLocals>().parts_color = fv::own_color(part);
  return List{Value(end->center), Value(end->direction)};
}

Value on_connection(Run& r, bool) {
  const auto picked = fv::fitting_connection_pick(r.get("connection_part"));
  const Value found = picked ? get_closest_midpoint_and_outside_dir(r, picked->second, picked->first) : Value();
  if (found.is_nil()) {
    fv::clear_pick(r, "connection_part", {"for-pipe", "refface", "insert_to_part"});
    return {};
  }
  const Value P = found.as_list()[0];
  const Value D = found.as_list()[1];
  const Value owner = oli::sd_inq_parent_obj(picked->first);
  if (!owner.is_nil()) r.set_value("pipe_owner", owner);
  r.set("origin", P);
  r.value_to_gui("origin");
  fv::set_direction(r, "zdir", fv::connection_direction(D.as_point3(), P.as_point3(), picked->second));
  fv::clear_pick(r, "connection_part", {"for-pipe", "refface", "insert_to_part"});
  return create_tee(r);
}

}  // namespace fv_tee
