// Base64 of model files' bodies (RFC 4648, with padding): tens of megabytes
// of a plant's file, 24 bytes a step with AVX2 where the processor has it
// and a table per digit elsewhere, the same text either way.
#include <immintrin.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "host/error.hpp"
#include "host/text.hpp"

namespace host {

namespace {

constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool has_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}

// 24 bytes at in (28 readable) as 32 digits at out; the bytes taken.
__attribute__((target("avx2"))) std::size_t encode_avx2(const unsigned char* in, std::size_t n, char* out) {
  // Each lane's 12 bytes as four groups of three in the order the digits take their bits.
  const __m256i spread = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10,  //
                                          1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
  // Digit values 0-25 stay 0, 26-51 become 1, 52-61 2-11, 62 12, 63 13: the
  // offset of each range's first character from its value.
  const __m256i offsets = _mm256_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                           '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0,
                                           'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                           '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
  std::size_t i = 0;
  for (; i + 28 <= n; i += 24, out += 32) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 12));
    const __m256i groups = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1), spread);
    // The four six-bit values of each group of three, one to a byte.
    const __m256i ac = _mm256_mulhi_epu16(_mm256_and_si256(groups, _mm256_set1_epi32(0x0fc0fc00)),
                                          _mm256_set1_epi32(0x04000040));
    const __m256i bd = _mm256_mullo_epi16(_mm256_and_si256(groups, _mm256_set1_epi32(0x003f03f0)),
                                          _mm256_set1_epi32(0x01000010));
    const __m256i values = _mm256_or_si256(ac, bd);
    __m256i range = _mm256_subs_epu8(values, _mm256_set1_epi8(51));
    const __m256i capital = _mm256_cmpgt_epi8(_mm256_set1_epi8(26), values);
    range = _mm256_or_si256(range, _mm256_and_si256(capital, _mm256_set1_epi8(13)));
    const __m256i digits = _mm256_add_epi8(_mm256_shuffle_epi8(offsets, range), values);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), digits);
  }
  return i;
}

// 32 digits at in as 24 bytes at out (32 writable), in steps while at least
// 48 digits are left; stops at a step holding a character that is no digit.
// The digits taken.
__attribute__((target("avx2"))) std::size_t decode_avx2(const unsigned char* in, std::size_t n, char* out) {
  // A character is a digit when the bits its low and its high half pick share none.
  const __m256i by_low = _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                                          0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                          0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
  const __m256i by_high = _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                                           0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                                           0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
  // What a digit adds to become its value, by its high half ('/' by one less).
  const __m256i shift = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                         0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i nibble = _mm256_set1_epi8(0x0f), slash = _mm256_set1_epi8('/');
  // Each lane's four values of three bytes, first byte first, then the lanes' twelve together.
  const __m256i bytes = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,  //
                                         2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m256i together = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, -1, -1);
  std::size_t i = 0;
  for (; i + 48 <= n; i += 32, out += 24) {
    const __m256i text = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const __m256i high = _mm256_and_si256(_mm256_srli_epi32(text, 4), nibble);
    const __m256i low = _mm256_and_si256(text, nibble);
    if (!_mm256_testz_si256(_mm256_shuffle_epi8(by_low, low), _mm256_shuffle_epi8(by_high, high))) break;
    const __m256i values = _mm256_add_epi8(
        text, _mm256_shuffle_epi8(shift, _mm256_add_epi8(_mm256_cmpeq_epi8(text, slash), high)));
    const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
    const __m256i quads = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                        _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(quads, bytes), together));
  }
  return i;
}

}  // namespace

// Both write into a buffer grown once to the final size (a model file's bodies are tens
// of megabytes of this text, and a growing string cost a tenth of a load), through a
// chunk on the stack appended at a time: the buffer is never filled first and written over.
constexpr std::size_t kChunkBytes = 1536, kChunkDigits = kChunkBytes / 3 * 4;

void append_base64(std::string& out, std::string_view in) {
  out.reserve(out.size() + (in.size() + 2) / 3 * 4);
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const std::size_t n = in.size();
  char chunk[kChunkDigits];
  for (std::size_t at = 0; at < n; at += kChunkBytes, p += kChunkBytes) {
    const std::size_t m = std::min(kChunkBytes, n - at);
    char* o = chunk;
    // The vector steps may read four bytes past the chunk where the text goes on.
    std::size_t i = has_avx2() ? encode_avx2(p, std::min(n - at, m + 4), o) : 0;
    o += i / 3 * 4;
    for (; i + 2 < m; i += 3) {
      const unsigned v = p[i] << 16 | p[i + 1] << 8 | p[i + 2];
      *o++ = kB64[(v >> 18) & 63];
      *o++ = kB64[(v >> 12) & 63];
      *o++ = kB64[(v >> 6) & 63];
      *o++ = kB64[v & 63];
    }
    if (i < m) {
      const unsigned v = p[i] << 16 | (i + 1 < m ? p[i + 1] << 8 : 0);
      *o++ = kB64[(v >> 18) & 63];
      *o++ = kB64[(v >> 12) & 63];
      *o++ = i + 1 < m ? kB64[(v >> 6) & 63] : '=';
      *o++ = '=';
    }
    out.append(chunk, static_cast<std::size_t>(o - chunk));
  }
}

std::string base64(std::string_view in) {
  std::string out;
  append_base64(out, in);
  return out;
}

namespace {

// The bytes of the text into out; why a text that is no such encoding is refused.
const char* decode(std::string_view in, std::string& out) {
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
  constexpr const char* kCorrupt = "corrupt geometry text";
  if (in.size() % 4) return "corrupt geometry text (length)";
  out.clear();
  out.reserve(in.size() / 4 * 3);
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  auto group = [&](std::size_t i) {
    return tables[0][p[i]] | tables[1][p[i + 1]] | tables[2][p[i + 2]] | tables[3][p[i + 3]];
  };
  // Every group but the last holds four digits; only the last may end in "=" or "==".
  const std::size_t last = in.empty() ? 0 : in.size() - 4;
  char chunk[kChunkBytes + 8];  // a vector step stores 32 bytes for its 24
  std::size_t i = 0;
  while (i < last) {
    const std::size_t m = std::min(kChunkDigits, last - i);
    char* o = chunk;
    // The steps stop short of the chunk's end, of the last group, and of a
    // character that is no digit, which the groups below refuse.
    std::size_t k = has_avx2() ? decode_avx2(p + i, std::min(last - i, m + 16), o) : 0;
    o += k / 4 * 3;
    for (; k < m; k += 4) {
      const std::uint32_t v = group(i + k);
      if (v & 0x80000000u) return kCorrupt;
      o[0] = static_cast<char>(v >> 16);
      o[1] = static_cast<char>(v >> 8);
      o[2] = static_cast<char>(v);
      o += 3;
    }
    out.append(chunk, static_cast<std::size_t>(o - chunk));
    i += m;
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
      if ((d & 0x80000000u) || pad) return kCorrupt;
      v[k] = static_cast<int>(d);
    }
    const unsigned n = static_cast<unsigned>(v[0]) << 18 | static_cast<unsigned>(v[1]) << 12 |
                       static_cast<unsigned>(v[2]) << 6 | static_cast<unsigned>(v[3]);
    out += static_cast<char>((n >> 16) & 255);
    if (pad < 2) out += static_cast<char>((n >> 8) & 255);
    if (pad < 1) out += static_cast<char>(n & 255);
  }
  return nullptr;
}

}  // namespace

std::string unbase64(std::string_view in) {
  std::string out;
  if (const char* why = decode(in, out)) throw HostError(why);
  return out;
}

std::optional<std::string> unbase64_if(std::string_view in) {
  std::string out;
  if (decode(in, out)) return std::nullopt;
  return out;
}

}  // namespace host
