/*
 * Gives temporary objects a free root-level name and runs their creation and deletion under the
 * host's guards. The point-and-direction overload only wraps its arguments in a callback; the
 * general one picks the name, leaves the owner nil and turns a failure into nil.
 */
#include "fv/temp_objects.hpp"

#include "host/dialog/guard.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/model.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"

namespace fv {

std::string free_top_name(std::string_view name) {
  if (name.empty()) return {};
  // The slash is added here, so name comes without one.
  if (oli::sd_pathname_to_obj(host::format("/~a", {host::Value(name)})).is_nil()) return std::string(name);
  return oli::sd_gen_obj_basename(oli::sd_pathname_to_obj("/"), name);
}

host::Value create_temp_wp(std::string_view name, const std::function<host::Value(const elan_ui::WpPlace&)>& make) {
  const elan_ui::WpPlace at{.name = free_top_name(name), .owner = host::Value()};
  auto made = frame2::guard([&] { return make(at); });
  return made.ok ? made.value : host::Value();
}

host::Value create_temp_wp(const host::Point3& origin, const host::Point3& normal, std::string_view name,
                           std::optional<host::Point3> u) {
  return create_temp_wp(
      name, [&](const elan_ui::WpPlace& at) { return elan_ui::create_workplane_pt_dir(origin, normal, at, u); });
}

void delete_made(const host::Value& obj) {
  const host::Handle h = host::handle_of(obj);
  // Testing alive first makes a repeated call on the same object do nothing.
  if (!h.valid() || !host::model().alive(h)) return;
  frame2::guard_silent([&] {
    elan::delete_3d(obj);
    return host::Value(true);
  });
}

}  // namespace fv
