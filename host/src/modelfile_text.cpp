#include "host/modelfile_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/json_value.hpp"

namespace host {

namespace {

using nlohmann::json;

// The text is no JSON: nlohmann's parser says why and where.
struct Refused {};

// Where a value lies, as far as the bodies are concerned.
enum class Where { Top, Contents, Entry, Other };

class Reader {
public:
  Reader(std::string_view text, const std::function<void(std::size_t, BodyText)>& take_body)
      : p_(text.data()), end_(text.data() + text.size()), take_body_(take_body) {}

  json document() {
    skip_space();
    json v = value(0, Where::Top, 0);
    skip_space();
    // A NUL ends the input for nlohmann's parser as the end of the text does.
    if (p_ != end_ && *p_ != '\0') throw Refused{};
    return v;
  }

private:
  const char* p_;
  const char* end_;
  const std::function<void(std::size_t, BodyText)>& take_body_;

  void skip_space() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  char next() const {
    if (p_ == end_) throw Refused{};
    return *p_;
  }
  void expect(char c) {
    if (next() != c) throw Refused{};
    ++p_;
  }

  // index: of an element of the contents list.
  json value(int depth, Where where, std::size_t index) {
    if (depth > kMaxJsonDepth) throw Refused{};
    switch (next()) {
      case '{': return object(depth, where, index);
      case '[': return array(depth, where);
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

  void literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
      throw Refused{};
    p_ += word.size();
  }

  json object(int depth, Where where, std::size_t index) {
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
      if (where == Where::Entry && key == "body" && next() == '"') {
        BodyText body;
        if (!plain_text(body.in_text)) text(body.unescaped.emplace());
        take_body_(index, std::move(body));
        o[std::move(key)] = "";
      } else {
        const Where inner = where == Where::Top && key == "contents" ? Where::Contents : Where::Other;
        // Of keys given twice the last counts, as with nlohmann's parser.
        o[std::move(key)] = value(depth + 1, inner, 0);
      }
      skip_space();
      if (next() == ',') {
        ++p_;
        continue;
      }
      expect('}');
      return o;
    }
  }

  json array(int depth, Where where) {
    ++p_;
    json a = json::array();
    skip_space();
    if (next() == ']') {
      ++p_;
      return a;
    }
    for (std::size_t k = 0;; ++k) {
      skip_space();
      a.push_back(value(depth + 1, where == Where::Contents ? Where::Entry : Where::Other, k));
      skip_space();
      if (next() == ',') {
        ++p_;
        continue;
      }
      expect(']');
      return a;
    }
  }

  static bool digit(char c) { return c >= '0' && c <= '9'; }
  void digits() {
    if (p_ == end_ || !digit(*p_)) throw Refused{};
    while (p_ < end_ && digit(*p_)) ++p_;
  }

  // A number of the kind nlohmann's parser makes: a negative whole number an
  // integer, another whole number an unsigned one, either a real when out of
  // range, the rest reals; a real beyond a double's range is refused.
  json number() {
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

  static int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  unsigned code_unit() {
    if (end_ - p_ < 4) throw Refused{};
    unsigned u = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = hex(*p_++);
      if (h < 0) throw Refused{};
      u = u << 4 | static_cast<unsigned>(h);
    }
    return u;
  }
  static void put_utf8(std::string& out, unsigned cp) {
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

  // One UTF-8 sequence of two to four bytes at p_, as RFC 3629 allows them
  // (no overlong forms, no surrogates, nothing above U+10FFFF).
  void utf8() {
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

  // Whether any of the eight bytes ends a plain run: a quote, a backslash, a
  // control character or a byte of a multi-byte character.
  static bool stops_run(std::uint64_t x) {
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    const auto zero_in = [&](std::uint64_t v) { return (v - ones) & ~v & highs; };
    return ((x - ones * 0x20) & ~x & highs) | zero_in(x ^ (ones * '"')) | zero_in(x ^ (ones * '\\')) | (x & highs);
  }

  // Past the plain run at p_: no quote, backslash, control character or
  // byte of a multi-byte character.
  void skip_run() {
    // Eight bytes at a time (a body's base64 is one run).
    while (end_ - p_ >= 8) {
      std::uint64_t x;
      std::memcpy(&x, p_, 8);
      if (stops_run(x)) break;
      p_ += 8;
    }
    while (p_ < end_) {
      const unsigned char c = static_cast<unsigned char>(*p_);
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
      ++p_;
    }
  }

  // A text at p_ (its opening quote) that is one plain run: where it lies,
  // and p_ past it. Otherwise false, p_ where it was.
  bool plain_text(std::string_view& out) {
    const char* const start = p_++;
    skip_run();
    if (p_ < end_ && *p_ == '"') {
      out = std::string_view(start + 1, static_cast<std::size_t>(p_++ - start - 1));
      return true;
    }
    p_ = start;
    return false;
  }

  // A text at p_ (its opening quote), unescaped into out.
  void text(std::string& out) {
    ++p_;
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
};

}  // namespace

std::optional<json> parse_model_text(std::string_view text,
                                     const std::function<void(std::size_t, BodyText)>& take_body) {
  try {
    return Reader(text, take_body).document();
  } catch (const Refused&) {
    return std::nullopt;
  }
}

}  // namespace host
