#include "fv/temp_objects.hpp"

#include "host/dialog/guard.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/tree.hpp"
#include "host/kernel.hpp"
#include "host/ui.hpp"

namespace fv {

std::string free_top_name(std::string_view name) {
  if (name.empty()) return {};
  if (oli::sd_pathname_to_obj(host::format("/~a", {host::Value(name)})).is_nil()) return std::string(name);
  return oli::sd_gen_obj_basename(oli::sd_pathname_to_obj("/"), name);
}

host::Value create_temp_wp(const host::Point3& origin, const host::Point3& normal, std::string_view name) {
  const std::string free = free_top_name(name);
  auto made = frame2::guard([&] {
    return elan_ui::create_workplane_pt_dir(origin, normal, {.name = free, .owner = host::Value()});
  });
  return made.ok ? made.value : host::Value();
}

}  // namespace fv
