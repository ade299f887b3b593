// zlib's CRC-32 of a body's bytes: where the processor multiplies without
// carries, 64 bytes a step folded by such products (Intel's method for the
// reflected polynomial), the rest by zlib; a saved plant's bodies are tens of
// megabytes, which zlib takes a byte or two a step.
#include "checksum.hpp"

#include <immintrin.h>
#include <zlib.h>

namespace host::geom::detail {

namespace {

bool has_clmul() {
  static const bool yes = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return yes;
}

// x (128 bits) folded onto the next 128 bits y, k holding x's distance from y.
__attribute__((target("pclmul,sse4.1"))) __m128i onto(__m128i x, __m128i y, __m128i k) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), y);
}

// The CRC register after the bytes, from the register before (zlib's value
// inverted); n at least 64 and a multiple of 16.
__attribute__((target("pclmul,sse4.1"))) std::uint32_t fold(const unsigned char* p, std::size_t n, std::uint32_t crc) {
  // x^(4*128+32), x^(4*128-32), x^(128+32), x^(128-32), x^64 modulo the
  // polynomial, and the polynomial with its Barrett constant, all reflected.
  const __m128i by_four = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
  const __m128i by_one = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
  const __m128i by_64 = _mm_set_epi64x(0, 0x0163cd6124);
  const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  auto load = [p](std::size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)); };
  __m128i a = _mm_xor_si128(load(0), _mm_cvtsi32_si128(static_cast<int>(crc))), b = load(16), c = load(32), d = load(48);
  std::size_t i = 64;
  for (; i + 64 <= n; i += 64) {
    a = onto(a, load(i), by_four);
    b = onto(b, load(i + 16), by_four);
    c = onto(c, load(i + 32), by_four);
    d = onto(d, load(i + 48), by_four);
  }
  a = onto(onto(onto(a, b, by_one), c, by_one), d, by_one);
  for (; i + 16 <= n; i += 16) a = onto(a, load(i), by_one);
  // 128 bits to 64, to 32 (Barrett's reduction).
  a = _mm_xor_si128(_mm_srli_si128(a, 8), _mm_clmulepi64_si128(a, by_one, 0x10));
  a = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(a, low32), by_64, 0x00), _mm_srli_si128(a, 4));
  const __m128i q = _mm_clmulepi64_si128(_mm_and_si128(a, low32), poly, 0x10);
  a = _mm_xor_si128(a, _mm_clmulepi64_si128(_mm_and_si128(q, low32), poly, 0x00));
  return static_cast<std::uint32_t>(_mm_extract_epi32(a, 1));
}

}  // namespace

std::uint32_t crc32(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  std::uint32_t crc = 0;
  if (n >= 64 && has_clmul()) {
    const std::size_t folded = n & ~std::size_t{15};
    crc = ~fold(p, folded, ~crc);
    p += folded;
    n -= folded;
  }
  return static_cast<std::uint32_t>(::crc32_z(crc, p, n));
}

}  // namespace host::geom::detail
