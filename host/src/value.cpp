#include "host/value.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace host {

Keyword::Keyword(std::string_view n) {
  if (!n.empty() && n.front() == ':') n.remove_prefix(1);
  name.reserve(n.size());
  for (char c : n) name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
}

bool Value::is_keyword(std::string_view n) const {
  return is_keyword() && as_keyword() == Keyword(n);
}

const Value& plist_get(const PList& pl, const Value& key) {
  static const Value nil;
  for (const auto& [k, v] : pl)
    if (k == key) return v;
  return nil;
}

void plist_put(PList& pl, const Value& key, Value v) {
  for (auto& [k, old] : pl)
    if (k == key) {
      old = std::move(v);
      return;
    }
  pl.emplace_back(key, std::move(v));
}

std::string format_real(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
  if (d == 0) return std::signbit(d) ? "-0.0" : "0.0";
  char buf[64];
  const double a = std::fabs(d);
  std::to_chars_result r;
  if (a >= 1e-4 && a < 1e15)
    r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  else
    r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string s(buf, r.ptr);
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  else if (auto e = s.find('e'); e != std::string::npos && s.find('.') == std::string::npos)
    s.insert(e, ".0");
  return s;
}

namespace {
std::string num(const Value& v) {
  return v.is_int() ? std::to_string(v.as_int()) : format_real(v.as_real());
}
std::string coord(double d) {
  // Points print their coordinates like numbers, integral ones without ".0"
  // so that "1000,0,0" reads back as the same point.
  if (std::fabs(d) < 1e15 && d == std::floor(d)) {
    if (d == 0) return "0";
    return std::to_string(static_cast<long long>(d));
  }
  return format_real(d);
}
}  // namespace

std::string to_display(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Nil: return "NIL";
    case ValueKind::Bool: return v.as_bool() ? "T" : "NIL";
    case ValueKind::Int:
    case ValueKind::Real: return num(v);
    case ValueKind::Text: return v.as_text();
    case ValueKind::Keyword: return ":" + v.as_keyword().name;
    case ValueKind::Point2: {
      const auto& p = v.as_point2();
      return coord(p.x) + "," + coord(p.y);
    }
    case ValueKind::Point3: {
      const auto& p = v.as_point3();
      return coord(p.x) + "," + coord(p.y) + "," + coord(p.z);
    }
    case ValueKind::Color: {
      const auto& c = v.as_color();
      return "#<color " + format_real(c.r) + "," + format_real(c.g) + "," + format_real(c.b) + ">";
    }
    case ValueKind::Handle: {
      const auto& h = v.as_handle();
      return "#<handle " + std::to_string(static_cast<int>(h.kind)) + ":" + std::to_string(h.obj) + ":" +
             std::to_string(h.elem) + ">";
    }
    case ValueKind::List: {
      std::string s = "(";
      bool first = true;
      for (const auto& e : v.as_list()) {
        if (!first) s += ' ';
        first = false;
        s += to_readable(e);
      }
      return s + ")";
    }
    case ValueKind::PList: {
      std::string s = "(";
      bool first = true;
      for (const auto& [k, e] : v.as_plist()) {
        if (!first) s += ' ';
        first = false;
        s += to_readable(k) + " " + to_readable(e);
      }
      return s + ")";
    }
  }
  return "";
}

std::string to_readable(const Value& v) {
  if (v.is_text()) {
    std::string s = "\"";
    for (char c : v.as_text()) {
      if (c == '"' || c == '\\') s += '\\';
      s += c;
    }
    return s + "\"";
  }
  return to_display(v);
}

}  // namespace host
