// Values to and from JSON, for the persistent-data file and model files.
// Plain JSON carries nil, booleans, integers, reals (always written with a
// point or exponent so the kind survives), texts and lists; the other kinds are
// tagged objects: {"kw":"on"}, {"p2":[x,y]}, {"p3":[x,y,z]}, {"rgb":[r,g,b]},
// {"plist":[[k,v],...]}. Handles are not persistent and are written as nil.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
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

// JSON appended to a text as nlohmann's dump() writes it (compact, the same
// forms of numbers and texts, byte for byte), for writers of large documents
// that build no document first. A text that is not UTF-8 throws as dump does.
void append_json_text(std::string& out, std::string_view s);
// The length of the run at s's start that JSON holds as it is: no quote,
// backslash, control character or byte of a multi-byte character.
std::size_t plain_json_run(std::string_view s);
void append_json_real(std::string& out, double x);
void append_json_int(std::string& out, std::int64_t x);
void append_json_uint(std::string& out, std::uint64_t x);
void append_json_bool(std::string& out, bool b);
// A list of reals.
void append_json_reals(std::string& out, std::initializer_list<double> xs);
// The value as value_to_json(v).dump() writes it.
void append_json_value(std::string& out, const Value& v);
// Pairs of values (a property list's or an attribute's) as [[k, v], ...].
template <class Pairs>
void append_json_pairs(std::string& out, const Pairs& pairs) {
  out += '[';
  bool first = true;
  for (const auto& [k, v] : pairs) {
    out += first ? "[" : ",[";
    first = false;
    append_json_value(out, k);
    out += ',';
    append_json_value(out, v);
    out += ']';
  }
  out += ']';
}
// An object, its keys given in the order dump() writes them (byte order).
class JsonObjectOut {
public:
  explicit JsonObjectOut(std::string& out) : out_(out) { out_ += '{'; }
  ~JsonObjectOut() { out_ += '}'; }
  JsonObjectOut(const JsonObjectOut&) = delete;
  JsonObjectOut& operator=(const JsonObjectOut&) = delete;
  // Writes the key and answers the text to write its value into.
  std::string& key(std::string_view k) {
    if (plain_json_run(k) == k.size()) {
      // The comma, the quoted key and the colon in one step.
      const std::size_t at = out_.size() + !first_;
      out_.append(k.size() + 3 + !first_, ',');
      out_[at] = '"';
      std::memcpy(out_.data() + at + 1, k.data(), k.size());
      out_[at + 1 + k.size()] = '"';
      out_[at + 2 + k.size()] = ':';
    } else {
      if (!first_) out_ += ',';
      append_json_text(out_, k);
      out_ += ':';
    }
    first_ = false;
    return out_;
  }

private:
  std::string& out_;
  bool first_ = true;
};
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
