// A small part made with the kernel directly, for tests that need a solid.
#pragma once

#include <string_view>

#include "host/kernel.hpp"
#include "host/tree.hpp"

namespace testing_block {

// A 20 x 20 block from z0 to z0 + h in assembly owner.
inline host::Value block(const host::Value& owner, std::string_view name, double z0, double h) {
  host::Value p = elan_ui::create_part(owner, name);
  elan_ui::create_workplane_pt_dir({0, 0, z0}, {0, 0, 1});
  ppg_ui::rectangle({-10, -10}, {10, 10});
  elan::extrude({.part = p, .distance = h, .keep_wp = false});
  return p;
}

}  // namespace testing_block
