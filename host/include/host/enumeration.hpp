// Enumerated values as files hold them. An enumeration lists every value
// with the name a file gives it; writers name values through it and readers
// take them through it, so a value read from a file (a model file's object
// and 2D element kinds, a window's control kinds, the orientations, shape
// types and edge continuities inside a body's OpenCASCADE data) is one of its
// values or the file is refused where it is read, naming what it should have
// been. Values stored as integers are compared as integers, never held as
// the enumeration before they are known to be one of its values.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "host/error.hpp"
#include "host/text.hpp"

namespace host {

template <class E>
struct Enumerated {
  E value;
  std::string_view name;
};

template <class E, std::size_t N>
class Enumeration {
public:
  // what: the values' name in a message ("object kind").
  constexpr Enumeration(std::string_view what, const std::array<Enumerated<E>, N>& values)
      : what_(what), values_(values) {}

  // The name a file gives v ("" for a value the enumeration does not list).
  constexpr std::string_view name(E v) const {
    for (const Enumerated<E>& e : values_)
      if (e.value == v) return e.name;
    return {};
  }
  std::optional<E> find(std::string_view name) const {
    for (const Enumerated<E>& e : values_)
      if (e.name == name) return e.value;
    return std::nullopt;
  }
  // The value whose integer n is, for enumerations a file holds as integers.
  std::optional<E> find_number(long long n) const {
    for (const Enumerated<E>& e : values_)
      if (static_cast<long long>(e.value) == n) return e.value;
    return std::nullopt;
  }
  // The value named; HostError ("unknown object kind 'gadget'") for any other name.
  E from_name(std::string_view name) const {
    if (const std::optional<E> v = find(name)) return *v;
    throw HostError(unknown(name));
  }
  // Why a name or number read from a file is refused.
  std::string unknown(std::string_view name) const {
    return "unknown " + std::string(what_) + " '" + without_controls(name) + "'";
  }
  std::string unknown(long long n) const { return "unknown " + std::string(what_) + " " + std::to_string(n); }

private:
  std::string_view what_;
  std::array<Enumerated<E>, N> values_;
};

}  // namespace host
