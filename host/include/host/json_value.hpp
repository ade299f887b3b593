// Values to and from JSON, for the persistent-data file and model files.
// Plain JSON carries nil, booleans, integers, reals (always written with a
// point or exponent so the kind survives), texts and lists; the other kinds are
// tagged objects: {"kw":"on"}, {"p2":[x,y]}, {"p3":[x,y,z]}, {"rgb":[r,g,b]},
// {"plist":[[k,v],...]}. Handles are not persistent and are written as nil.
#pragma once

#include <nlohmann/json.hpp>

#include "host/value.hpp"

namespace host {

nlohmann::json value_to_json(const Value& v);
// Throws HostError on JSON that no value writes.
Value value_from_json(const nlohmann::json& j);

}  // namespace host
