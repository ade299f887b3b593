// The mark the application writes on the helper objects it makes (the
// dimension helpers, the centre-line model), so that it deletes or reuses only
// its own objects and never a designer's object of the same name.
#pragma once

#include <string_view>

#include "host/value.hpp"

namespace fv {

// Record "FV_HELPER" with ("Use" use), saved and copied with the object.
void mark_helper(const host::Value& obj, std::string_view use);
// True when obj carries the mark for that use.
bool is_helper(const host::Value& obj, std::string_view use);

}  // namespace fv
