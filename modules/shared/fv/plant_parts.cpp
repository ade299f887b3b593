#include "fv/plant_parts.hpp"

#include <algorithm>
#include <optional>

#include "host/dialog/guard.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/registry.hpp"
#include "host/tree.hpp"

namespace fv {

using host::List;
using host::Value;

namespace {

List tree_of(const Value& top) {
  if (top.is_nil() || !host::functions().defined("tl-inq-obj-tree-list")) return {};
  const Value t = host::functions().call("tl-inq-obj-tree-list", List{top});
  return t.is_list() ? t.as_list() : List{};
}

std::optional<List> listed_parts(const Value& owner) {
  List out;
  const bool ok = frame2::guard_silent([&] {
                    out = oli::get_selection_in_assembly(host::SelType::Part, owner);
                    return Value(true);
                  }).ok;
  if (!ok) return std::nullopt;
  return out;
}

}  // namespace

bool read_back(const Value& obj, Reading reading) {
  return reading == Reading::Everything || !oli::sd_inq_command_own_p(obj);
}

List objects_below(const Value& top, Reading reading) {
  List out;
  for (const Value& o : tree_of(top))
    if (read_back(o, reading)) out.push_back(o);
  return out;
}

List parts_below(const Value& top, Reading reading) {
  List out;
  for (const Value& o : objects_below(top, reading))
    if (oli::sd_inq_part_p(o) && !oli::sd_inq_empty_part_p(o)) out.push_back(o);
  return out;
}

List children_of(const Value& obj, Reading reading) {
  List out;
  for (const Value& c : oli::sd_inq_obj_children(obj))
    if (read_back(c, reading)) out.push_back(c);
  return out;
}

bool lies_in(const Value& obj, const Value& top) {
  const List tree = objects_below(top, Reading::Everything);
  return std::find(tree.begin(), tree.end(), obj) != tree.end();
}

std::string kind_of(const Value& part, Reading reading) {
  if (part.is_nil() || !read_back(part, reading)) return {};
  const Value typ = oli::sd_inq_item_attribute(part, "FV_INFO", "Typ");
  return typ.is_text() ? typ.as_text() : std::string();
}

host::dialog::CheckResult plant_pick(host::dialog::Run&, const Value& picked) {
  const Value part = oli::sd_inq_part_p(picked) ? picked : oli::sd_inq_parent_obj(picked);
  if (part.is_nil() || read_back(part)) return host::dialog::CheckResult::ok();
  return host::dialog::CheckResult::error(
      host::format("'~a' was made by a command for its own use (insulation, centre-line model, marker or dimension "
                   "helper) : it is no pipe !",
                   {oli::sd_inq_obj_pathname(part)}),
      picked);
}

Value part_added(const Value& owner, const std::function<Value()>& action) {
  const auto before = listed_parts(owner);
  if (!before || !frame2::guard(action).ok) return {};
  const auto after = listed_parts(owner);
  if (!after) return {};
  const List fresh = oli::selection_difference(*after, *before);
  return fresh.empty() ? Value() : fresh.front();
}

}  // namespace fv
