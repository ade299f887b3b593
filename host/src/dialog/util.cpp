// Small helpers of the dialog engine: recording, input forms and conversions.
#include <cctype>
#include <charconv>
#include <cmath>

#include "host/ui.hpp"
#include "internal.hpp"

namespace host::dialog {

bool recording() { return ui_log().keep_calls; }

// Kept, as the UI calls are, for the tests that read them: a designer's
// session would pile up several with every input. The entry is made only then.
void trace(std::string_view what, std::string_view name) {
  auto& e = Engine::get();
  // Both switches must be on: tracing on the engine and the keeping of calls in the UI log.
  if (!e.tracing || !recording()) return;
  std::string s;
  s.reserve(what.size() + name.size());
  s.append(what).append(name);
  e.trace.push_back(std::move(s));
}

Value kw(std::string_view name) { return Value(Keyword(name)); }
Value sym(std::string_view name) { return Value(std::string(name)); }

std::string upper(std::string_view s) {
  std::string o(s);
  // The cast matters for bytes above 127: toupper is undefined for a negative char.
  for (auto& ch : o) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return o;
}

void count_refusal() { ++Engine::get().refusals; }
// Counts refusals together with the errors shown, while silent_refusals_so_far leaves the latter
// out. Both only read running totals, so a caller compares two readings to learn whether something
// was refused in between.
std::uint64_t refusals_so_far() { return Engine::get().refusals + ui_log().errors_shown; }
std::uint64_t silent_refusals_so_far() { return Engine::get().refusals; }

void report(const Input& in, const std::string& text) { host::show_refusal_at(in.where, text); }

bool is_terminate(const Input& in) { return in.kind == InputKind::Complete || in.kind == InputKind::Cancel; }

// Gives the input as a tagged list or keyword: a pick becomes (:pick path), or (:pick path
// position) when it has a place. Value and Confirm inputs pass their value on untagged.
Value input_value(const Input& in) {
  switch (in.kind) {
    case InputKind::Value: return in.value;
    case InputKind::Pick: {
      List l{kw("pick"), Value(in.path)};
      if (in.pos) l.emplace_back(*in.pos);
      return l;
    }
    case InputKind::Direction: return List{kw("dir"), in.value};
    case InputKind::Color: return List{kw("color"), in.value};
    case InputKind::Drag: return List{kw("drag"), in.value};
    case InputKind::TableSelect: return List{kw("table-select"), in.value};
    case InputKind::Confirm: return in.value;
    case InputKind::Complete: return kw("complete");
    case InputKind::Cancel: return kw("cancel");
    case InputKind::Exception: return kw("exception");
  }
  return {};
}

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// A decimal number at the start of s; rest gets what follows.
std::optional<double> leading_number(std::string_view s, std::string_view& rest) {
  s = trim(s);
  if (s.empty()) return std::nullopt;
  const char* b = s.data();
  const char* e = b + s.size();
  // from_chars takes a minus sign but no plus, so the plus is skipped by hand.
  if (*b == '+') ++b;
  double d = 0;
  auto r = std::from_chars(b, e, d, std::chars_format::general);
  // Text such as "inf" parses as a number and is stopped by isfinite; "1e999" is out of range and
  // fails through ec.
  if (r.ec != std::errc() || !std::isfinite(d)) return std::nullopt;
  // "12 mm" gives 12 and leaves "mm"; the caller decides whether the remainder is acceptable.
  rest = trim(std::string_view(r.ptr, static_cast<std::size_t>(e - r.ptr)));
  return d;
}

std::string lower(std::string_view s) {
  std::string o(s);
  for (auto& ch : o) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return o;
}

}  // namespace

// Gives millimetres. A bare number is taken as millimetres already, "2.5 cm" gives 25 and "2 in"
// gives 50.8. An unknown unit refuses the whole text instead of dropping the unit.
std::optional<double> parse_length(const Value& v) {
  if (v.is_number()) {
    double d = v.as_number();
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
  }
  if (!v.is_text()) return std::nullopt;
  std::string_view rest;
  auto d = leading_number(v.as_text(), rest);
  if (!d) return std::nullopt;
  const std::string unit = lower(rest);
  if (unit.empty() || unit == "mm") return *d;
  if (unit == "cm") return *d * 10.0;
  if (unit == "m") return *d * 1000.0;
  if (unit == "in" || unit == "inch" || unit == "\"") return *d * 25.4;
  if (unit == "ft" || unit == "'") return *d * 304.8;
  return std::nullopt;
}

// Gives radians, but a number without a unit is read as degrees: 90 gives about 1.5708, as does
// "90 deg". Only "rad" is passed through unconverted.
std::optional<double> parse_angle(const Value& v) {
  constexpr double deg = 3.14159265358979323846 / 180.0;
  if (v.is_number()) {
    double d = v.as_number();
    return std::isfinite(d) ? std::optional<double>(d * deg) : std::nullopt;
  }
  if (!v.is_text()) return std::nullopt;
  std::string_view rest;
  auto d = leading_number(v.as_text(), rest);
  if (!d) return std::nullopt;
  const std::string unit = lower(rest);
  // The last alternative is the degree sign in UTF-8.
  if (unit.empty() || unit == "deg" || unit == "\xc2\xb0") return *d * deg;
  if (unit == "rad") return *d;
  return std::nullopt;
}

// Accepts a point, a list of three numbers, or text with exactly two commas. "1, 2, 3" passes;
// "1,2" ends without its second comma and "1,2,3mm" leaves a remainder, so both are refused.
std::optional<Point3> parse_point(const Value& v) {
  if (v.is_point3()) return v.as_point3();
  if (const List* l = v.list_if(); l && l->size() == 3 && (*l)[0].is_number() && (*l)[1].is_number() &&
                                   (*l)[2].is_number())
    return Point3{(*l)[0].as_number(), (*l)[1].as_number(), (*l)[2].as_number()};
  if (!v.is_text()) return std::nullopt;
  std::string_view s = trim(v.as_text());
  double c[3];
  for (int i = 0; i < 3; ++i) {
    std::string_view rest;
    auto d = leading_number(s, rest);
    if (!d) return std::nullopt;
    c[i] = *d;
    if (i < 2) {
      if (rest.empty() || rest.front() != ',') return std::nullopt;
      rest.remove_prefix(1);
    } else if (!rest.empty()) {
      return std::nullopt;
    }
    s = rest;
  }
  return Point3{c[0], c[1], c[2]};
}

// Splits at white space, so "1,2,3" is one point while "1, 2, 3" becomes three tokens. Quoted text
// keeps its spaces and stays text, even if it looks like a number.
std::vector<Input> parse_buffer(std::string_view text) {
  std::vector<Input> out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (std::isspace(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    std::string tok;
    Value v;
    if (text[i] == '"') {
      ++i;
      while (i < text.size() && text[i] != '"') {
        // A backslash makes the next character literal, so an escaped quote does not end the text.
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        tok += text[i++];
      }
      // Steps over the closing quote; without one, the text runs to the end of the buffer.
      if (i < text.size()) ++i;
      v = Value(tok);
    } else {
      while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) tok += text[i++];
      if (tok.front() == ':') {
        v = Value(Keyword(tok));
      } else if (auto p = parse_point(Value(tok)); p && tok.find(',') != std::string::npos) {
        v = Value(*p);
      } else {
        std::string_view rest;
        auto d = leading_number(tok, rest);
        // "10" becomes an integer and "10.0" or "1e3" a floating value. "10mm" leaves a remainder
        // and stays text, which parse_length can still read.
        bool integral = tok.find_first_of(".eE") == std::string::npos;
        if (d && rest.empty())
          v = integral ? Value(static_cast<long long>(*d)) : Value(*d);
        else if (lower(tok) == "nil")
          v = Value();
        else
          v = Value(tok);
      }
    }
    Input in = Input::value_of(std::move(v));
    in.raw = tok;
    out.push_back(std::move(in));
  }
  return out;
}

Value first_of(const Value& v) {
  if (const List* l = v.list_if()) return l->empty() ? Value() : l->front();
  return v;
}

// Flattens nested lists in order: (a (b c)) gives a, b, c. Nil elements vanish, because each
// contributes an empty list.
List items_of(const Value& v) {
  if (v.is_nil()) return {};
  if (const List* l = v.list_if()) {
    // (item position) names one item.
    if (l->size() == 2 && (*l)[1].is_point3() && !(*l)[0].is_list()) return List{(*l)[0]};
    List out;
    for (const auto& e : *l) {
      List sub = items_of(e);
      out.insert(out.end(), sub.begin(), sub.end());
    }
    return out;
  }
  return List{v};
}

}  // namespace host::dialog
