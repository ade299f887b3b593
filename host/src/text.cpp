#include "host/text.hpp"

#include <algorithm>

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
