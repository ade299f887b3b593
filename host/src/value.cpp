/*
 * Turns values into text and implements keyword names and property lists. append_display and
 * append_readable call each other: the first prints text bare and hands list elements to the
 * second, which quotes text and passes other kinds back. Numbers go through to_chars, so the
 * output does not depend on the locale. Each printer appends to the caller's string, and
 * to_display, to_readable and format_real wrap that for a fresh one.
 */
#include "host/value.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace host {

namespace {
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

void append_int(std::string& out, std::int64_t i) {
  // The longest 64-bit value takes 20 characters with its sign. to_chars writes no terminating
  // zero, so the end comes from r.ptr.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, i);
  out.append(buf, r.ptr);
}

void append_u64(std::string& out, std::uint64_t i) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, i);
  out.append(buf, r.ptr);
}

// Points print their coordinates like numbers, integral ones without ".0",
// so that "1000,0,0" reads back as the same point.
void append_coord(std::string& out, double d) {
  // Below 1e15 the cast fits in 64 bits and is exact. NaN and infinity fail this test and go to
  // append_real.
  if (std::fabs(d) < 1e15 && d == std::floor(d)) {
    append_int(out, static_cast<std::int64_t>(d));  // -0.0 prints as 0
    return;
  }
  append_real(out, d);
}
}  // namespace

namespace {
// A keyword's name as written, with or without its colon.
std::string_view without_colon(std::string_view n) { return n.starts_with(':') ? n.substr(1) : n; }
}  // namespace

// Removes at most one leading colon and lower-cases the rest, so ":Foo" and "foo" give the same
// name. is_keyword relies on this.
Keyword::Keyword(std::string_view n) {
  name.assign(without_colon(n));
  // ASCII only, so that the result never depends on the machine's locale.
  for (char& c : name) c = ascii_lower(c);
}

bool Value::is_keyword(std::string_view n) const {
  if (!is_keyword()) return false;
  n = without_colon(n);
  const std::string& k = as_keyword().name;  // already lower case
  // The sizes are compared first because this form of std::equal reads as many characters from n
  // as k has.
  return k.size() == n.size() && std::equal(k.begin(), k.end(), n.begin(), [](char a, char b) { return a == ascii_lower(b); });
}

// Returns the first match by linear search. A missing key gives a reference to a shared nil, so it
// looks the same as a key stored with nil. A found reference lasts only while the list is not
// changed.
const Value& plist_get(const PList& pl, const Value& key) {
  static const Value nil;
  for (const auto& [k, v] : pl)
    if (k == key) return v;
  return nil;
}

// Replaces the value in place, so the key keeps its position; a new key goes to the end. Lists
// built only through here hold no duplicate keys.
void plist_put(PList& pl, const Value& key, Value v) {
  for (auto& [k, old] : pl)
    if (k == key) {
      old = std::move(v);
      return;
    }
  pl.emplace_back(key, std::move(v));
}

void append_real(std::string& out, double d) {
  if (std::isnan(d)) {
    out += "NaN";
    return;
  }
  if (std::isinf(d)) {
    out += d > 0 ? "Infinity" : "-Infinity";
    return;
  }
  if (d == 0) {
    out += std::signbit(d) ? "-0.0" : "0.0";
    return;
  }
  char buf[64];
  const double a = std::fabs(d);
  // Plain notation covers 0.0001 up to but not including 1e15; the rest gets an exponent. This
  // also keeps the digits well within buf.
  const bool plain = a >= 1e-4 && a < 1e15;
  // Shortest digits that read back to the same double (locale-independent).
  auto r = std::to_chars(buf, buf + sizeof buf, d,
                         plain ? std::chars_format::fixed : std::chars_format::scientific);
  const std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
  const auto e = s.find('e');
  const bool has_point = s.find('.') != std::string_view::npos;
  if (has_point) {
    out += s;
  } else if (e == std::string_view::npos) {
    out += s;
    out += ".0";
  } else {
    // The point goes before the exponent: 1e20 comes from to_chars as "1e+20" and leaves as
    // "1.0e+20". With the branches above, each finite result has a point and cannot be mistaken
    // for an integer.
    out += s.substr(0, e);
    out += ".0";
    out += s.substr(e);
  }
}

std::string format_real(double d) {
  std::string s;
  append_real(s, d);
  return s;
}

void append_display(std::string& out, const Value& v) {
  switch (v.kind()) {
    case ValueKind::Nil: out += "NIL"; return;
    // False prints exactly like nil, so the two cannot be told apart in the text.
    case ValueKind::Bool: out += v.as_bool() ? "T" : "NIL"; return;
    case ValueKind::Int: append_int(out, v.as_int()); return;
    case ValueKind::Real: append_real(out, v.as_real()); return;
    case ValueKind::Text: out += v.as_text(); return;
    case ValueKind::Keyword:
      out += ':';
      out += v.as_keyword().name;
      return;
    case ValueKind::Point2: {
      const auto& p = v.as_point2();
      append_coord(out, p.x);
      out += ',';
      append_coord(out, p.y);
      return;
    }
    case ValueKind::Point3: {
      const auto& p = v.as_point3();
      append_coord(out, p.x);
      out += ',';
      append_coord(out, p.y);
      out += ',';
      append_coord(out, p.z);
      return;
    }
    case ValueKind::Color: {
      const auto& c = v.as_color();
      out += "#<color ";
      append_real(out, c.r);
      out += ',';
      append_real(out, c.g);
      out += ',';
      append_real(out, c.b);
      out += '>';
      return;
    }
    case ValueKind::Handle: {
      const auto& h = v.as_handle();
      out += "#<handle ";
      append_int(out, static_cast<int>(h.kind));
      out += ':';
      append_u64(out, h.obj);
      out += ':';
      append_u64(out, h.elem);
      out += '>';
      return;
    }
    case ValueKind::List: {
      out += '(';
      bool first = true;
      for (const auto& e : v.as_list()) {
        if (!first) out += ' ';
        first = false;
        // Elements are printed readably even in display form, so text inside a list is quoted: a b
        // and 1 give ("a b" 1).
        append_readable(out, e);
      }
      out += ')';
      return;
    }
    case ValueKind::PList: {
      out += '(';
      bool first = true;
      for (const auto& [k, e] : v.as_plist()) {
        if (!first) out += ' ';
        first = false;
        append_readable(out, k);
        out += ' ';
        append_readable(out, e);
      }
      out += ')';
      return;
    }
  }
}

// Only quotes and backslashes are escaped, so a"b becomes "a\"b"; a line break inside the text is
// written as it is.
void append_readable(std::string& out, const Value& v) {
  if (!v.is_text()) {
    append_display(out, v);
    return;
  }
  out += '"';
  for (char c : v.as_text()) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

std::string to_display(const Value& v) {
  std::string s;
  append_display(s, v);
  return s;
}

std::string to_readable(const Value& v) {
  std::string s;
  append_readable(s, v);
  return s;
}

}  // namespace host
