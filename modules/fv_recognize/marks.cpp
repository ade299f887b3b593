// The checks and mark replacement the four recognition commands share.
#include <vector>

#include "host/dialog/guard.hpp"
#include "host/inquiry.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "recognize.hpp"

namespace fv_recognize {

using host::List;
using host::Value;

// The constant false lets a check show its message and fail in one return statement.
bool refuse(const std::string& text) {
  host::show_refusal(text);
  return false;
}

Value owner_part(const Value& item) { return item.is_nil() ? Value() : oli::sd_inq_parent_obj(item); }

// Without a given part, the owner of the first pick becomes the target. Each pick is compared with
// the earlier ones before its owner is checked, so picking face A twice gives same_item_text,
// while A and B on different parts give other_part_text.
std::optional<std::string> picks_problem(std::initializer_list<Value> picks, const Value& part,
                                         const std::string& same_item_text, const std::string& other_part_text) {
  std::vector<Value> seen;
  const Value target = part.is_nil() && picks.size() > 0 ? owner_part(*picks.begin()) : part;
  for (const Value& p : picks) {
    for (const Value& s : seen)
      if (s == p) return same_item_text;
    seen.push_back(p);
    // A target that is still nil, as when the first pick is nil or has no owner, refuses at the
    // first pick.
    if (target.is_nil() || owner_part(p) != target) return other_part_text;
  }
  return std::nullopt;
}

bool two_picks_on_one_part(Run& r, const char* a, const char* b, const std::string& same_item_text,
                           const std::string& other_part_text) {
  if (auto problem = picks_problem({r.get(a), r.get(b)}, Value(), same_item_text, other_part_text))
    return refuse(*problem);
  return true;
}

void detach_from_all(const Value& part, host::SelType t, std::string_view name) {
  List items;
  // If the selection fails, items stays empty and nothing is detached.
  frame2::guard_silent([&] {
    items = oli::get_selection_in_part(t, part, true);
    return Value(true);
  });
  for (const Value& item : items) oli::sd_detach_item_attribute(item, name);
}

host::dialog::CheckResult modifiable(Run&, const Value& candidate) {
  const List answer = pers::check_modifiable(candidate, true);
  // An empty answer, or one that starts with anything but the keyword ok, counts as refused.
  if (!answer.empty() && answer.front().is_keyword("ok")) return host::dialog::CheckResult::ok();
  return host::dialog::CheckResult::refused();
}

}  // namespace fv_recognize
