#include "host/text.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

#include "host/error.hpp"

namespace host {

namespace {
constexpr char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

TextArg::TextArg(const Value& v) {
  if (const auto* s = v.text_if()) {
    text_ = *s;
  } else {
    kind_ = v.is_nil() ? Kind::Nil : Kind::Other;
  }
}

bool text_less_ignoring_case(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(lower(a[i]));
    const auto cb = static_cast<unsigned char>(lower(b[i]));
    if (ca != cb) return ca < cb;
  }
  return a.size() < b.size();
}

void sort_texts_ignoring_case(std::vector<std::string>& texts) {
  std::stable_sort(texts.begin(), texts.end(),
                   [](const std::string& a, const std::string& b) { return text_less_ignoring_case(a, b); });
}


bool refused_control(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u < 0x20 || u == 0x7f) && c != '\t' && c != '\r' && c != '\n';
}

std::optional<char> first_refused_control(std::string_view text) {
  for (char c : text)
    if (refused_control(c)) return c;
  return std::nullopt;
}

namespace {
std::string hex_byte(char c) {
  static const char* hex = "0123456789abcdef";
  const auto u = static_cast<unsigned char>(c);
  return {hex[u >> 4], hex[u & 15]};
}
}  // namespace

std::string control_character_name(char c) { return "control character 0x" + hex_byte(c); }

std::string without_controls(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (refused_control(c)) out += "\\x" + hex_byte(c);
    else out += c;
  }
  return out;
}

namespace {
constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

// Both write into a buffer grown once to the final size: a model file's bodies are tens
// of megabytes of this text, and a growing string cost a tenth of a load.
void append_base64(std::string& out, std::string_view in) {
  const std::size_t at = out.size();
  out.resize(at + (in.size() + 2) / 3 * 4, '=');
  char* o = out.data() + at;
  auto byte = [&](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(in[k])); };
  std::size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    const unsigned n = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    *o++ = kB64[(n >> 18) & 63];
    *o++ = kB64[(n >> 12) & 63];
    *o++ = kB64[(n >> 6) & 63];
    *o++ = kB64[n & 63];
  }
  if (i < in.size()) {
    const unsigned n = byte(i) << 16 | (i + 1 < in.size() ? byte(i + 1) << 8 : 0);
    *o++ = kB64[(n >> 18) & 63];
    *o++ = kB64[(n >> 12) & 63];
    if (i + 1 < in.size()) *o = kB64[(n >> 6) & 63];  // else it stays '=', as the last one does
  }
}

std::string base64(std::string_view in) {
  std::string out;
  append_base64(out, in);
  return out;
}

std::string unbase64(std::string_view in) {
  // Per position in a group, each digit's bits already in place (the first
  // digit's in bits 18-23 ...), and bit 31 for a character that is no digit:
  // a group is four loads and an or, checked once.
  static const auto tables = [] {
    std::array<std::array<std::uint32_t, 256>, 4> t{};
    for (auto& row : t) row.fill(0x80000000u);
    for (std::uint32_t k = 0; k < 64; ++k)
      for (int pos = 0; pos < 4; ++pos) t[static_cast<std::size_t>(pos)][static_cast<unsigned char>(kB64[k])] = k << (18 - 6 * pos);
    return t;
  }();
  if (in.size() % 4) throw HostError("corrupt geometry text (length)");
  std::string out(in.size() / 4 * 3, '\0');
  char* o = out.data();
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  auto group = [&](std::size_t i) {
    return tables[0][p[i]] | tables[1][p[i + 1]] | tables[2][p[i + 2]] | tables[3][p[i + 3]];
  };
  // Every group but the last holds four digits; only the last may end in "=" or "==".
  const std::size_t last = in.empty() ? 0 : in.size() - 4;
  std::size_t i = 0;
  for (; i < last; i += 4) {
    const std::uint32_t n = group(i);
    if (n & 0x80000000u) throw HostError("corrupt geometry text");
    o[0] = static_cast<char>(n >> 16);
    o[1] = static_cast<char>(n >> 8);
    o[2] = static_cast<char>(n);
    o += 3;
  }
  if (i < in.size()) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      if (in[i + static_cast<std::size_t>(k)] == '=' && k >= 2) {
        v[k] = 0;
        ++pad;
        continue;
      }
      const std::uint32_t d = tables[3][p[i + static_cast<std::size_t>(k)]];
      if ((d & 0x80000000u) || pad) throw HostError("corrupt geometry text");
      v[k] = static_cast<int>(d);
    }
    const unsigned n = static_cast<unsigned>(v[0]) << 18 | static_cast<unsigned>(v[1]) << 12 |
                       static_cast<unsigned>(v[2]) << 6 | static_cast<unsigned>(v[3]);
    *o++ = static_cast<char>((n >> 16) & 255);
    if (pad < 2) *o++ = static_cast<char>((n >> 8) & 255);
    if (pad < 1) *o++ = static_cast<char>(n & 255);
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

std::size_t edits_between(std::string_view from, std::string_view to, std::size_t limit) {
  if (to.size() > from.size() + limit || to.size() + limit < from.size()) return limit + 1;
  auto same = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  std::vector<std::size_t> row(to.size() + 1), next(to.size() + 1);
  for (std::size_t j = 0; j <= to.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= from.size(); ++i) {
    next[0] = i;
    std::size_t best = next[0];
    for (std::size_t j = 1; j <= to.size(); ++j) {
      next[j] = std::min({row[j] + 1, next[j - 1] + 1, row[j - 1] + (same(from[i - 1], to[j - 1]) ? 0 : 1)});
      best = std::min(best, next[j]);
    }
    if (best > limit) return limit + 1;
    std::swap(row, next);
  }
  return std::min(row[to.size()], limit + 1);
}

}  // namespace host

namespace oli {

std::string sd_string_trim(std::string_view text) {
  constexpr std::string_view ws = " \t";
  const auto first = text.find_first_not_of(ws);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(ws);
  return std::string(text.substr(first, last - first + 1));
}

std::vector<std::string> sd_string_split(std::string_view text, std::string_view sep) {
  std::vector<std::string> pieces;
  if (sep.empty()) {
    pieces.emplace_back(text);
    return pieces;
  }
  std::size_t start = 0;
  for (;;) {
    const auto at = text.find(sep, start);
    if (at == std::string_view::npos) {
      pieces.emplace_back(text.substr(start));
      return pieces;
    }
    pieces.emplace_back(text.substr(start, at - start));
    start = at + sep.size();
  }
}

std::string sd_string_replace(std::string_view text, std::string_view old_text, std::string_view new_text) {
  if (old_text.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (;;) {
    const auto at = text.find(old_text, start);
    if (at == std::string_view::npos) break;
    out.append(text.substr(start, at - start));
    out.append(new_text);
    start = at + old_text.size();
  }
  out.append(text.substr(start));
  return out;
}

std::string sd_string_upcase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = host::upper(c);
  return out;
}

std::string sd_string_downcase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = host::lower(c);
  return out;
}

bool sd_string_match_pattern_p(std::string_view pattern, std::string_view text) {
  // Greedy match with one back-track point (the last '*'): linear in practice,
  // at worst pattern length x text length, never exponential.
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, star_t = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_t = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++star_t;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool sd_string_equal(host::TextArg a, host::TextArg b) {
  using K = host::TextArg::Kind;
  if (a.kind() == K::Text && b.kind() == K::Text) return a.text() == b.text();
  return a.kind() == K::Nil && b.kind() == K::Nil;
}

std::string sd_num_to_string(const host::Value& number) { return host::to_display(number); }

}  // namespace oli
