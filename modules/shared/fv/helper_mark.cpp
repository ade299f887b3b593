#include "fv/helper_mark.hpp"

#include "fv/parts.hpp"
#include "host/tree.hpp"

namespace fv {

void mark_helper(const host::Value& obj, std::string_view use) {
  attach_fv_attribute(obj, "FV_HELPER", host::List{"Use", host::Value(std::string(use))});
}

bool is_helper(const host::Value& obj, std::string_view use) {
  const host::Value v = oli::sd_inq_item_attribute(obj, "FV_HELPER", "Use");
  return v.is_text() && v.as_text() == use;
}

}  // namespace fv
