// Object-tree and workplane helpers that other modules call by name.
#include "fv_common.hpp"
#include "host/kernel.hpp"
#include "host/tree.hpp"

namespace fv_common {

namespace {

using host::List;
using host::Value;

// Appends obj and its descendants in depth-first pre-order, children in the
// order the host gives them.
void collect(const Value& obj, List& out) {
  out.push_back(obj);
  for (const auto& child : oli::sd_inq_obj_children(obj)) collect(child, out);
}

}  // namespace

Value tl_inq_obj_tree_list(const Value& obj) {
  List out;
  collect(obj, out);
  return out;
}

Value qel_make_current_wp(const Value& wp) {
  if (wp.is_nil()) return {};
  bool shown = false;
  if (Value vp = oli::sd_inq_current_vp(); vp.truthy()) shown = oli::sd_inq_vp_drawlist_member_p(vp, wp);
  elan::current_wp(wp);  // the callers supply the action guard
  if (Value vp = oli::sd_inq_current_vp(); vp.truthy() && !shown) {
    elan_ui::remove_from_vp_drawlist(vp, wp);
    return true;
  }
  return {};
}

}  // namespace fv_common
