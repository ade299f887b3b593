#include "host/json_value.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "host/error.hpp"

namespace host {

using nlohmann::json;

json value_to_json(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Nil: return nullptr;
    case ValueKind::Bool: return v.as_bool();
    case ValueKind::Int: return v.as_int();
    case ValueKind::Real: {
      // nlohmann writes 3.0 as "3.0", so the kind survives a round trip.
      return v.as_real();
    }
    case ValueKind::Text: return v.as_text();
    case ValueKind::Keyword: return json{{"kw", v.as_keyword().name}};
    case ValueKind::Point2: return json{{"p2", {v.as_point2().x, v.as_point2().y}}};
    case ValueKind::Point3: {
      const auto& p = v.as_point3();
      return json{{"p3", {p.x, p.y, p.z}}};
    }
    case ValueKind::Color: {
      const auto& c = v.as_color();
      return json{{"rgb", {c.r, c.g, c.b}}};
    }
    case ValueKind::Handle: return nullptr;
    case ValueKind::List: {
      json a = json::array();
      for (const auto& e : v.as_list()) a.push_back(value_to_json(e));
      return a;
    }
    case ValueKind::PList: {
      json a = json::array();
      for (const auto& [k, e] : v.as_plist()) a.push_back(json::array({value_to_json(k), value_to_json(e)}));
      return json{{"plist", a}};
    }
  }
  return nullptr;
}

namespace {
// Whether any of the eight bytes ends a plain run.
bool stops_run(std::uint64_t x) {
  constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  const auto zero_in = [&](std::uint64_t v) { return (v - ones) & ~v & highs; };
  return ((x - ones * 0x20) & ~x & highs) | zero_in(x ^ (ones * '"')) | zero_in(x ^ (ones * '\\')) | (x & highs);
}
}  // namespace

std::size_t plain_json_run(std::string_view s) {
  // Eight bytes at a time (a body's base64 is one run).
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t x;
    std::memcpy(&x, s.data() + i, 8);
    if (stops_run(x)) break;
  }
  for (; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
  }
  return i;
}

void append_json_text(std::string& out, std::string_view s) {
  // Most texts need no escaping: they are copied as they are, quotes and all in one step.
  if (plain_json_run(s) != s.size()) {
    out += json(std::string(s)).dump();
    return;
  }
  const std::size_t at = out.size();
  out.append(s.size() + 2, '"');
  std::memcpy(out.data() + at + 1, s.data(), s.size());
}

void append_json_real(std::string& out, double x) {
  if (!std::isfinite(x)) {
    out += "null";
    return;
  }
  char buf[64];
  out.append(buf, nlohmann::detail::to_chars(buf, buf + sizeof buf, x));
}

void append_json_int(std::string& out, std::int64_t x) {
  char buf[24];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, x).ptr);
}

void append_json_uint(std::string& out, std::uint64_t x) {
  char buf[24];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, x).ptr);
}

void append_json_bool(std::string& out, bool b) { out += b ? "true" : "false"; }

void append_json_reals(std::string& out, std::initializer_list<double> xs) {
  out += '[';
  bool first = true;
  for (double x : xs) {
    if (!first) out += ',';
    first = false;
    append_json_real(out, x);
  }
  out += ']';
}

void append_json_value(std::string& out, const Value& v) {
  switch (v.kind()) {
    case ValueKind::Nil:
    case ValueKind::Handle: out += "null"; return;
    case ValueKind::Bool: append_json_bool(out, v.as_bool()); return;
    case ValueKind::Int: append_json_int(out, v.as_int()); return;
    case ValueKind::Real: append_json_real(out, v.as_real()); return;
    case ValueKind::Text: append_json_text(out, v.as_text()); return;
    case ValueKind::Keyword: {
      JsonObjectOut o(out);
      append_json_text(o.key("kw"), v.as_keyword().name);
      return;
    }
    case ValueKind::Point2: {
      JsonObjectOut o(out);
      append_json_reals(o.key("p2"), {v.as_point2().x, v.as_point2().y});
      return;
    }
    case ValueKind::Point3: {
      const auto& p = v.as_point3();
      JsonObjectOut o(out);
      append_json_reals(o.key("p3"), {p.x, p.y, p.z});
      return;
    }
    case ValueKind::Color: {
      const auto& c = v.as_color();
      JsonObjectOut o(out);
      append_json_reals(o.key("rgb"), {c.r, c.g, c.b});
      return;
    }
    case ValueKind::List: {
      out += '[';
      bool first = true;
      for (const auto& e : v.as_list()) {
        if (!first) out += ',';
        first = false;
        append_json_value(out, e);
      }
      out += ']';
      return;
    }
    case ValueKind::PList: {
      JsonObjectOut o(out);
      append_json_pairs(o.key("plist"), v.as_plist());
      return;
    }
  }
  out += "null";
}

namespace {
double num(const json& j) {
  if (!j.is_number()) throw HostError("number expected in stored value");
  return j.get<double>();
}
}  // namespace

namespace {
Value from_json(const json& j, int depth);
}

Value value_from_json(const json& j) { return from_json(j, 0); }

namespace {

Value from_json(const json& j, int depth) {
  if (depth > kMaxValueDepth)
    throw HostError("stored value nests deeper than " + std::to_string(kMaxValueDepth) + " levels");
  switch (j.type()) {
    case json::value_t::null: return {};
    case json::value_t::boolean: return j.get<bool>();
    case json::value_t::number_integer: return static_cast<std::int64_t>(j.get<std::int64_t>());
    case json::value_t::number_unsigned: return static_cast<std::int64_t>(j.get<std::uint64_t>());
    case json::value_t::number_float: return j.get<double>();
    case json::value_t::string: return j.get<std::string>();
    case json::value_t::array: {
      List l;
      l.reserve(j.size());
      for (const auto& e : j) l.push_back(from_json(e, depth + 1));
      return l;
    }
    case json::value_t::object: {
      if (j.size() != 1) break;
      auto it = j.begin();
      const std::string& tag = it.key();
      const json& body = it.value();
      if (tag == "kw" && body.is_string()) return Value::kw(body.get<std::string>());
      if (tag == "p2" && body.is_array() && body.size() == 2) return Point2{num(body[0]), num(body[1])};
      if (tag == "p3" && body.is_array() && body.size() == 3)
        return Point3{num(body[0]), num(body[1]), num(body[2])};
      if (tag == "rgb" && body.is_array() && body.size() == 3)
        return Color{num(body[0]), num(body[1]), num(body[2])};
      if (tag == "plist" && body.is_array()) {
        PList pl;
        for (const auto& e : body) {
          if (!e.is_array() || e.size() != 2) throw HostError("malformed property list in stored value");
          pl.emplace_back(from_json(e[0], depth + 1), from_json(e[1], depth + 1));
        }
        return pl;
      }
      break;
    }
    default: break;
  }
  // The text is cut short: a stored value may be long, and dumping is recursive.
  std::string shown = j.is_structured() ? std::string(j.is_array() ? "a list" : "an object") : j.dump();
  if (shown.size() > 60) shown = shown.substr(0, 57) + "...";
  throw HostError("unreadable stored value: " + shown);
}

}  // namespace

void check_json_depth(std::string_view text) {
  // Texts are skipped whole (they are most of a model file's bytes); the
  // line and column are counted only for an error.
  const std::size_t n = text.size();
  int depth = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = text[i];
    if (c == '"') {
      for (std::size_t from = i + 1;;) {
        const void* q = std::memchr(text.data() + from, '"', n - from);
        if (!q) return;
        const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(q) - text.data());
        std::size_t slashes = 0;
        while (text[end - 1 - slashes] == '\\') ++slashes;
        if (slashes % 2 == 0) {
          i = end;
          break;
        }
        from = end + 1;
      }
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) {
        const std::string_view before = text.substr(0, i);
        const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
        const std::size_t last = before.rfind('\n');
        const std::size_t col = last == std::string_view::npos ? i + 1 : i - last;
        throw HostError("nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels at line " +
                        std::to_string(line) + ", column " + std::to_string(col));
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
}

json parse_json(std::string_view text) {
  check_json_depth(text);
  return json::parse(text);
}

}  // namespace host
