// A DN50 tube of a length from origin along dir, as the pipe run builds it:
// the parts the tests of picks and of the parts' index are laid out with.
#pragma once

#include <string>

#include "host/kernel.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"

inline host::Value dn50_tube(const std::string& owner, const std::string& name, const host::Point3& origin,
                             const host::Point3& dir, double length = 500) {
  const host::Value part = elan_ui::create_part(owner, name);
  elan_ui::create_workplane_pt_dir(origin, dir, {.name = "Temp_wp"});
  ppg_ui::circle({0, 0}, 30.15);
  ppg_ui::circle({0, 0}, 27.25);
  elan::extrude({.part = part, .distance = length, .keep_wp = false});
  return part;
}
