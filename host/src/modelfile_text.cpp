#include "host/modelfile_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/error.hpp"
#include "host/json_value.hpp"

namespace host {

using nlohmann::json;

JsonCursor::JsonCursor(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

void JsonCursor::skip_space() {
  while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
}

char JsonCursor::next() const {
  if (p_ == end_) throw Refused{};
  return *p_;
}

void JsonCursor::expect(char c) {
  if (next() != c) throw Refused{};
  ++p_;
}

bool JsonCursor::eat(char c) {
  skip_space();
  if (p_ == end_ || *p_ != c) return false;
  ++p_;
  return true;
}

bool JsonCursor::key(std::string_view k) {
  skip_space();
  const std::size_t n = k.size();
  if (static_cast<std::size_t>(end_ - p_) < n + 2 || p_[0] != '"' || p_[n + 1] != '"' ||
      std::memcmp(p_ + 1, k.data(), n) != 0)
    return false;
  const char* const was = p_;
  p_ += n + 2;
  if (eat(':')) return true;
  p_ = was;
  return false;
}

json JsonCursor::value(int depth) {
  return value_with(depth, [this](int d) {
    return object(d, [this, d](std::string key, json& o) { o[std::move(key)] = value(d + 1); });
  });
}

template <class Object>
json JsonCursor::value_with(int depth, Object&& object) {
  // Containers nest as deep as check_json_depth lets them (the top one is the first level).
  if (depth >= kMaxJsonDepth && (next() == '{' || next() == '[')) throw Refused{};
  switch (next()) {
    case '{': return object(depth);
    case '[': return array(depth, [this](int d, std::size_t) { return value(d + 1); });
    case '"': {
      std::string s;
      text(s);
      return json(std::move(s));
    }
    case 't': literal("true"); return true;
    case 'f': literal("false"); return false;
    case 'n': literal("null"); return nullptr;
    default: return number();
  }
}

void JsonCursor::literal(std::string_view word) {
  if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
    throw Refused{};
  p_ += word.size();
}

template <class Member>
json JsonCursor::object(int, Member&& member) {
  ++p_;
  json o = json::object();
  skip_space();
  if (next() == '}') {
    ++p_;
    return o;
  }
  for (;;) {
    skip_space();
    if (next() != '"') throw Refused{};
    std::string key;
    text(key);
    skip_space();
    expect(':');
    skip_space();
    // Of keys given twice the last counts, as with nlohmann's parser.
    member(std::move(key), o);
    skip_space();
    if (next() == ',') {
      ++p_;
      continue;
    }
    expect('}');
    return o;
  }
}

template <class Element>
json JsonCursor::array(int depth, Element&& element) {
  ++p_;
  json a = json::array();
  skip_space();
  if (next() == ']') {
    ++p_;
    return a;
  }
  for (std::size_t k = 0;; ++k) {
    skip_space();
    a.push_back(element(depth, k));
    skip_space();
    if (next() == ',') {
      ++p_;
      continue;
    }
    expect(']');
    return a;
  }
}

namespace {
bool digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

void JsonCursor::digits() {
  if (p_ == end_ || !digit(*p_)) throw Refused{};
  while (p_ < end_ && digit(*p_)) ++p_;
}

// A number of the kind nlohmann's parser makes: a negative whole number an
// integer, another whole number an unsigned one, either a real when out of
// range, the rest reals; a real beyond a double's range is refused.
json JsonCursor::number() {
  const char* start = p_;
  const bool negative = *p_ == '-';
  if (negative) ++p_;
  if (next() == '0') ++p_;
  else digits();
  bool whole = true;
  if (p_ < end_ && *p_ == '.') {
    whole = false;
    ++p_;
    digits();
  }
  if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
    whole = false;
    ++p_;
    if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    digits();
  }
  if (whole) {
    if (negative) {
      std::int64_t v = 0;
      if (const auto r = std::from_chars(start, p_, v); r.ec == std::errc() && r.ptr == p_) return json(v);
    } else {
      std::uint64_t v = 0;
      if (const auto r = std::from_chars(start, p_, v); r.ec == std::errc() && r.ptr == p_) return json(v);
    }
  }
  double d = 0;
  const auto r = std::from_chars(start, p_, d);
  if (r.ec != std::errc() || r.ptr != p_) {
    // Out of range (or a form from_chars does not take): strtod, as nlohmann's parser.
    const std::string token(start, p_);
    char* end = nullptr;
    d = std::strtod(token.c_str(), &end);
    if (end != token.c_str() + token.size()) throw Refused{};
  }
  if (!std::isfinite(d)) throw Refused{};
  return json(d);
}

namespace {

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void put_utf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

unsigned JsonCursor::code_unit() {
  if (end_ - p_ < 4) throw Refused{};
  unsigned u = 0;
  for (int i = 0; i < 4; ++i) {
    const int h = hex(*p_++);
    if (h < 0) throw Refused{};
    u = u << 4 | static_cast<unsigned>(h);
  }
  return u;
}

// One UTF-8 sequence of two to four bytes at p_, as RFC 3629 allows them
// (no overlong forms, no surrogates, nothing above U+10FFFF).
void JsonCursor::utf8() {
  const auto byte = [&](std::ptrdiff_t k) { return static_cast<unsigned char>(p_[k]); };
  const unsigned char c = byte(0);
  int n = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // the second byte's range
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c == 0xE0) n = 3, lo = 0xA0;
  else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) n = 3;
  else if (c == 0xED) n = 3, hi = 0x9F;
  else if (c == 0xF0) n = 4, lo = 0x90;
  else if (c >= 0xF1 && c <= 0xF3) n = 4;
  else if (c == 0xF4) n = 4, hi = 0x8F;
  else throw Refused{};
  if (end_ - p_ < n || byte(1) < lo || byte(1) > hi) throw Refused{};
  for (int k = 2; k < n; ++k)
    if (byte(k) < 0x80 || byte(k) > 0xBF) throw Refused{};
  p_ += n;
}

void JsonCursor::skip_run() { p_ += plain_json_run(std::string_view(p_, static_cast<std::size_t>(end_ - p_))); }

std::optional<std::string_view> JsonCursor::plain_text() {
  skip_space();
  if (p_ == end_ || *p_ != '"') return std::nullopt;
  const char* const start = p_++;
  skip_run();
  if (p_ < end_ && *p_ == '"') return std::string_view(start + 1, static_cast<std::size_t>(p_++ - start - 1));
  p_ = start;
  return std::nullopt;
}

std::optional<std::string_view> JsonCursor::quoted_run() {
  skip_space();
  if (p_ == end_ || *p_ != '"') return std::nullopt;
  const auto* close = static_cast<const char*>(std::memchr(p_ + 1, '"', static_cast<std::size_t>(end_ - p_ - 1)));
  if (!close) return std::nullopt;
  const std::string_view run(p_ + 1, static_cast<std::size_t>(close - p_ - 1));
  p_ = close + 1;
  return run;
}

void JsonCursor::text(std::string& out) {
  expect('"');
  const char* run = p_;
  for (;;) {
    skip_run();
    const unsigned char c = static_cast<unsigned char>(next());
    if (c == '"') {
      out.append(run, p_);
      ++p_;
      return;
    }
    if (c < 0x20) throw Refused{};
    if (c >= 0x80) {
      utf8();
      continue;
    }
    out.append(run, p_);
    ++p_;
    switch (next()) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        ++p_;
        unsigned cp = code_unit();
        if (cp >= 0xDC00 && cp <= 0xDFFF) throw Refused{};
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') throw Refused{};
          p_ += 2;
          const unsigned low = code_unit();
          if (low < 0xDC00 || low > 0xDFFF) throw Refused{};
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        put_utf8(out, cp);
        run = p_;
        continue;
      }
      default: throw Refused{};
    }
    ++p_;
    run = p_;
  }
}

json JsonCursor::document(int depth, const std::function<json(int)>& top) {
  skip_space();
  json v = value_with(depth, [&](int d) { return top(d); });
  skip_space();
  // A NUL ends the input for nlohmann's parser as the end of the text does.
  if (p_ != end_ && *p_ != '\0') throw Refused{};
  return v;
}

std::optional<json> parse_model_text(std::string_view text, const std::function<void(std::size_t, std::string_view)>& take_body,
                                     const std::function<bool(std::size_t, JsonCursor&)>& take_entry,
                                     const std::function<bool(JsonCursor&)>& take_tree) {
  JsonCursor c(text);
  // A contents entry's body is handed over; the rest as nlohmann's parser reads it.
  auto entry = [&](int depth, std::size_t index) -> json {
    if (c.next() != '{') return c.value(depth + 1);
    const char* const at = c.pos();
    if (take_entry && take_entry(index, c)) return nullptr;
    c.go(at);
    return c.object(depth + 1, [&](std::string key, json& o) {
      c.skip_space();
      if (key == "body" && c.next() == '"') {
        if (auto plain = c.plain_text()) {
          take_body(index, *plain);
        } else {
          std::string unescaped;
          c.text(unescaped);
          take_body(index, unescaped);
        }
        o[std::move(key)] = "";
      } else {
        o[std::move(key)] = c.value(depth + 2);
      }
    });
  };
  // What was handed over of a key's first value would be taken for its last
  // one's (the last counts), so the two that hand over may come once only.
  bool contents_read = false, tree_read = false;
  try {
    return c.document(0, [&](int depth) {
      return c.object(depth, [&](std::string key, json& o) {
        if (bool* const read = key == "contents" ? &contents_read : key == "tree" ? &tree_read : nullptr) {
          if (*read) throw HostError("the key \"" + key + "\" is given twice");
          *read = true;
        }
        if (key == "contents" && c.next() == '[') {
          o[std::move(key)] = c.array(depth + 1, entry);
          return;
        }
        if (key == "tree" && take_tree && c.next() == '{') {
          const char* const at = c.pos();
          if (take_tree(c)) {
            o[std::move(key)] = nullptr;
            return;
          }
          c.go(at);
        }
        o[std::move(key)] = c.value(depth + 1);
      });
    });
  } catch (const JsonCursor::Refused&) {
    return std::nullopt;
  }
}

}  // namespace host
