// Values to and from JSON, for the persistent-data file and model files.
// Plain JSON carries nil, booleans, integers, reals (always written with a
// point or exponent so the kind survives), texts and lists; the other kinds are
// tagged objects: {"kw":"on"}, {"p2":[x,y]}, {"p3":[x,y,z]}, {"rgb":[r,g,b]},
// {"plist":[[k,v],...]}. Handles are not persistent and are written as nil.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "host/error.hpp"
#include "host/value.hpp"

namespace host {

// Readers refuse deeper nesting with a clear error instead of running out of
// stack: a JSON document nests at most kMaxJsonDepth arrays and objects, a
// stored value at most kMaxValueDepth lists and property lists.
inline constexpr int kMaxJsonDepth = 1000;
inline constexpr int kMaxValueDepth = 100;

nlohmann::json value_to_json(const Value& v);
// Throws HostError on JSON that no value writes or that nests deeper than
// kMaxValueDepth.
Value value_from_json(const nlohmann::json& j);

// A whole number of JSON read as T: a fraction, a text or a number outside T's
// range is a HostError naming what, never a wrapped or truncated value.
template <class T>
T whole_number(const nlohmann::json& j, std::string_view what) {
  if (j.is_number_unsigned()) {
    const auto v = j.get<std::uint64_t>();
    if (v <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return static_cast<T>(v);
  } else if (j.is_number_integer()) {
    const auto v = j.get<std::int64_t>();
    if (std::in_range<T>(v)) return static_cast<T>(v);
  }
  throw HostError(std::string(what) + " is not a whole number in range: " + (j.is_structured() ? "?" : j.dump()));
}

// Parses a whole JSON document. Throws HostError naming the line and column
// where nesting goes deeper than kMaxJsonDepth, nlohmann's parse_error on
// malformed text.
nlohmann::json parse_json(std::string_view text);
// The nesting check of parse_json alone, for readers that parse a text
// derived from the file's (the error then names the file's own line).
void check_json_depth(std::string_view text);

}  // namespace host
