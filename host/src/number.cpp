#include "host/number.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace host {

namespace {

constexpr bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view strip(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// Length of the run of digits at s[i...].
std::size_t digits_at(std::string_view s, std::size_t i) {
  std::size_t n = 0;
  while (i + n < s.size() && is_digit(s[i + n])) ++n;
  return n;
}

std::optional<std::int64_t> to_int(std::string_view s) {
  // s: an optional '-' and digits; from_chars refuses values beyond 64 bits.
  std::int64_t v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc{} || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

std::optional<Value> parse_number(std::string_view text) {
  std::string_view s = strip(text);
  if (s.empty()) return std::nullopt;
  // from_chars takes no '+': drop it (a second sign stays and is refused).
  bool negative = false;
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  const std::size_t int_digits = digits_at(s, 0);
  std::size_t i = int_digits;

  if (i == s.size()) {  // digits only
    if (int_digits == 0) return std::nullopt;
    // Keep the '-' in the text so that the most negative integer reads.
    const std::string_view signed_text(s.data() - (negative ? 1 : 0), s.size() + (negative ? 1 : 0));
    if (auto v = to_int(signed_text)) return Value(*v);
    return std::nullopt;
  }

  if (s[i] == '/') {  // fraction n/m
    if (int_digits == 0) return std::nullopt;
    const std::size_t den_digits = digits_at(s, i + 1);
    if (den_digits == 0 || i + 1 + den_digits != s.size()) return std::nullopt;
    auto n = to_int(s.substr(0, i));
    auto m = to_int(s.substr(i + 1));
    if (!n || !m || *m == 0) return std::nullopt;
    const double q = static_cast<double>(*n) / static_cast<double>(*m);
    return Value(negative ? -q : q);
  }

  std::size_t frac_digits = 0;
  if (s[i] == '.') {
    frac_digits = digits_at(s, i + 1);
    i += 1 + frac_digits;
  }
  if (int_digits + frac_digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    const std::size_t exp_digits = digits_at(s, j);
    if (exp_digits == 0) return std::nullopt;
    i = j + exp_digits;
  }
  if (i != s.size()) return std::nullopt;

  // The text is now known to be a plain decimal; from_chars reads it exactly
  // (correctly rounded, locale-independent) and flags over- and underflow.
  double d = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), d, std::chars_format::general);
  if (r.ec != std::errc{} || r.ptr != s.data() + s.size() || !std::isfinite(d)) return std::nullopt;
  return Value(negative ? -d : d);
}

std::optional<Value> parse_first_number(std::string_view text) {
  std::size_t b = 0;
  while (b < text.size() && is_blank(text[b])) ++b;
  std::size_t e = b;
  while (e < text.size() && !is_blank(text[e])) ++e;
  return parse_number(text.substr(b, e - b));
}

double round_half_even(double x) {
  if (!std::isfinite(x)) return x;
  const double f = std::floor(x);
  const double diff = x - f;  // exact: x and f share their high bits
  if (diff < 0.5) return f;
  if (diff > 0.5) return f + 1.0;
  return std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
}

}  // namespace host
