// Maps keyed by text that are looked up with a string_view, without making a
// string for each look-up (names, sysids, dialog cells).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace host {

struct TextHash {
  using is_transparent = void;
  // Not noexcept, so that the tables keep each key's hash beside it: a look-up,
  // an insert or an erase then hashes no key it passes over again.
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

template <class T>
using TextMap = std::unordered_map<std::string, T, TextHash, std::equal_to<>>;

}  // namespace host
