/*
 * Text helpers for sorting, splitting, replacing, comparing and matching, for making control
 * characters visible and for counting edits between two words. They keep no state between calls
 * and work on single bytes, not on decoded characters.
 */
#include "host/text.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

namespace host {

namespace {
// Changes ASCII letters alone and does not depend on the locale, so the bytes of UTF-8 sequences
// pass through unchanged.
constexpr char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

// Anything but text keeps just its kind, nil or other, which sd_string_equal needs to tell the two
// apart.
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
    // Compared as unsigned so that bytes from 0x80 sort after ASCII even where char is signed.
    const auto ca = static_cast<unsigned char>(lower(a[i]));
    const auto cb = static_cast<unsigned char>(lower(b[i]));
    if (ca != cb) return ca < cb;
  }
  // With an equal beginning the shorter text comes first: "Pipe" before "pipe2".
  return a.size() < b.size();
}

void sort_texts_ignoring_case(std::vector<std::string>& texts) {
  // A stable sort keeps texts that differ in case alone, such as "Pipe" and "PIPE", in their given
  // order.
  std::stable_sort(texts.begin(), texts.end(),
                   [](const std::string& a, const std::string& b) { return text_less_ignoring_case(a, b); });
}


namespace {
// The test itself, inlined here: every name a model takes is scanned through it.
inline bool refused(char c) {
  const auto u = static_cast<unsigned char>(c);
  // Tab, carriage return and line feed are allowed, and bytes from 0x80 pass.
  return (u < 0x20 || u == 0x7f) && c != '\t' && c != '\r' && c != '\n';
}
}  // namespace

bool refused_control(char c) { return refused(c); }

std::optional<char> first_refused_control(std::string_view text) {
  for (char c : text)
    if (refused(c)) return c;
  return std::nullopt;
}

namespace {
std::string hex_byte(char c) {
  static const char* hex = "0123456789abcdef";
  // Without the cast a negative char would give a negative index.
  const auto u = static_cast<unsigned char>(c);
  return {hex[u >> 4], hex[u & 15]};
}
}  // namespace

std::string control_character_name(char c) { return "control character 0x" + hex_byte(c); }

std::string without_controls(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Byte 0x07 comes out as the four visible characters \x07.
    if (refused_control(c)) out += "\\x" + hex_byte(c);
    else out += c;
  }
  return out;
}

// Counts the insertions, deletions and replacements that turn one text into the other, ignoring
// case. Any distance above `limit` is reported as limit + 1. From "tee" to "tees" takes 1.
std::size_t edits_between(std::string_view from, std::string_view to, std::size_t limit) {
  // The difference in length is the least number of edits. It is tested with additions because
  // subtracting unsigned sizes could wrap around.
  if (to.size() > from.size() + limit || to.size() + limit < from.size()) return limit + 1;
  auto same = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  std::vector<std::size_t> row(to.size() + 1), next(to.size() + 1);
  // Reaching j characters from an empty text takes j insertions.
  for (std::size_t j = 0; j <= to.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= from.size(); ++i) {
    next[0] = i;
    std::size_t best = next[0];
    for (std::size_t j = 1; j <= to.size(); ++j) {
      next[j] = std::min({row[j] + 1, next[j - 1] + 1, row[j - 1] + (same(from[i - 1], to[j - 1]) ? 0 : 1)});
      best = std::min(best, next[j]);
    }
    // The smallest value of a row never falls in later rows, so the limit cannot be met any more.
    if (best > limit) return limit + 1;
    std::swap(row, next);
  }
  return std::min(row[to.size()], limit + 1);
}

}  // namespace host

namespace oli {

// Strips spaces and tabs; line ends stay.
std::string sd_string_trim(std::string_view text) {
  constexpr std::string_view ws = " \t";
  const auto first = text.find_first_not_of(ws);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(ws);
  return std::string(text.substr(first, last - first + 1));
}

// Empty pieces are kept, so n separators give n + 1 pieces: "a,,b" gives "a", "" and "b". There is
// at least one piece even for empty text.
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
  // An empty search text would match without moving forward, and the loop would never end.
  if (old_text.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (;;) {
    const auto at = text.find(old_text, start);
    if (at == std::string_view::npos) break;
    out.append(text.substr(start, at - start));
    out.append(new_text);
    // Continuing behind the match means inserted text is not searched again: "a" to "aa" in "aba"
    // gives "aabaa".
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
      // The star first takes nothing; its place is remembered for a later retry.
      star = p++;
      star_t = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last star takes one more character and matching restarts behind it. For
      // "a*c" and "abcc" it first takes "b", then "bc", which lets the final "c" match.
      p = star + 1;
      t = ++star_t;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Trailing stars match nothing, so success means the pattern is used up along with the whole
  // text.
  return p == pattern.size();
}

bool sd_string_equal(host::TextArg a, host::TextArg b) {
  using K = host::TextArg::Kind;
  // Text is compared exactly, case included. Two nils are equal, nil differs from empty text, and
  // a value of another kind equals nothing, not even itself.
  if (a.kind() == K::Text && b.kind() == K::Text) return a.text() == b.text();
  return a.kind() == K::Nil && b.kind() == K::Nil;
}

std::string sd_num_to_string(const host::Value& number) { return host::to_display(number); }

}  // namespace oli
