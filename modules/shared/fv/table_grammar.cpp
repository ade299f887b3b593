#include "fv/table_grammar.hpp"

#include "fv/table_cache.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace fv {

namespace {
constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

std::string_view trim_blanks(std::string_view text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && is_blank(text[b])) ++b;
  while (e > b && is_blank(text[e - 1])) --e;
  return text.substr(b, e - b);
}

namespace {

// Bit i set when byte i of the 64 bytes at p is a blank or a Tab.
std::uint64_t blank_mask64(const char* p) {
#ifdef __SSE2__
  const __m128i blank = _mm_set1_epi8(' ');
  const __m128i tab = _mm_set1_epi8('\t');
  std::uint64_t mask = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m128i m = _mm_or_si128(_mm_cmpeq_epi8(v, blank), _mm_cmpeq_epi8(v, tab));
    mask |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(m))) << (16 * k);
  }
  return mask;
#else
  std::uint64_t mask = 0;
  for (int i = 0; i < 64; ++i) mask |= static_cast<std::uint64_t>(is_blank(p[i])) << i;
  return mask;
#endif
}

}  // namespace

// Works on 64 bytes at a time: a mask of the blank bytes gives the token starts
// (a non-blank after a blank) and ends (a blank after a non-blank) as bits.
void split_row(std::string_view line, std::vector<std::string_view>& tokens) {
  tokens.clear();
  const char* const data = line.data();
  const std::size_t n = line.size();
  bool in_token = false;
  std::size_t start = 0;
  for (std::size_t base = 0; base < n; base += 64) {
    std::uint64_t blank;
    if (n - base >= 64) {
      blank = blank_mask64(data + base);
    } else {
      char tail[64];
      std::memset(tail, ' ', sizeof tail);  // past the end counts as blank
      std::memcpy(tail, data + base, n - base);
      blank = blank_mask64(tail);
    }
    const std::uint64_t prev_blank = (blank << 1) | (in_token ? 0 : 1);
    const std::uint64_t starts = ~blank & prev_blank;
    const std::uint64_t ends = blank & ~prev_blank;
    for (std::uint64_t events = starts | ends; events; events &= events - 1) {
      const auto pos = base + static_cast<std::size_t>(std::countr_zero(events));
      if (starts & (events & -events)) {
        start = pos;
      } else {
        tokens.push_back(line.substr(start, pos - start));
      }
    }
    in_token = (blank >> 63) == 0;
  }
  if (in_token) tokens.push_back(line.substr(start));
}

TableScanner::TableScanner(host::LineReader& in, std::string_view marker) : in_(in), marker_(marker) {}

bool TableScanner::next() {
  while (in_.read_line(line_)) {
    switch (state_) {
      case State::Head: {
        const std::string_view text = trim_blanks(line_);
        // Blank lines, "#" lines and any other text before the marker are skipped.
        if (!text.empty() && text.front() != '#' && text == marker_) state_ = State::Title;
        break;
      }
      case State::Title:
        state_ = State::Body;  // the column titles, dropped whatever they hold
        break;
      case State::Body:
        split_row(line_, tokens_);  // a blank line gives no token
        if (tokens_.empty()) break;
        return true;
    }
  }
  tokens_.clear();
  return false;
}

std::string TableScanner::key() const {
  std::string k(tokens_.front());
  k.erase(std::remove(k.begin(), k.end(), '"'), k.end());
  return k;
}

std::vector<TableRow> read_table_rows(const std::string& path, std::string_view marker) {
  std::string layout = "rows\n";
  layout += marker;
  return *parsed_table<std::vector<TableRow>>(path, layout, [marker](host::LineReader& in) {
    TableScanner scan(in, marker);
    std::vector<TableRow> rows;
    while (scan.next()) {
      TableRow row;
      row.tokens.assign(scan.tokens().begin(), scan.tokens().end());
      row.line = scan.line();
      rows.push_back(std::move(row));
    }
    return rows;
  });
}

}  // namespace fv
