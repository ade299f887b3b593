// Temporary objects of a command (construction workplanes): they take a free
// top-level name made from the wanted one, are remembered by the handle their
// creation returned and deleted by that handle, so an object of the designer's
// that carries the same name is never used or deleted.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/kernel.hpp"
#include "host/value.hpp"

namespace fv {

// The wanted top-level name when no object under the root has it, else a free
// name made from it (oli::sd_gen_obj_basename).
std::string free_top_name(std::string_view name);

// A top-level workplane made by make at the place it is given (named
// free_top_name(name)); nil after a failed creation (the host's error shown).
host::Value create_temp_wp(std::string_view name, const std::function<host::Value(const elan_ui::WpPlace&)>& make);
// A workplane through origin with the normal (and u, projected into it, when
// given), named free_top_name(name) and current; nil after a failed creation
// (the host's error shown).
host::Value create_temp_wp(const host::Point3& origin, const host::Point3& normal, std::string_view name,
                           std::optional<host::Point3> u = std::nullopt);

// Deletes an object the run made by its handle, silently; nil or an object
// already gone is left.
void delete_made(const host::Value& obj);

}  // namespace fv
