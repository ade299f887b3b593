// The seal's keyed hash on this processor against libcrypto's keyed BLAKE2b
// (BLAKE2BMAC with a 32-byte tag, the seal's size), over bodies of the sizes
// a model's parts have (a DN50 leg of a run is about 2.6 kB): HMAC-SHA-256 as
// the seal computes it (the key's inner and outer states made once and
// copied for every body) and BLAKE2b keyed once and copied likewise. CPU
// time of 20,000 bodies per round, the two in turn for 9 rounds; the median
// of the rounds' ratios is printed per size. A keyed hash replaces the seal
// only where its ratio is under 1: callgrind counts SHA-256 on its plain path
// (it knows no SHA instructions), where BLAKE2b takes half the instructions,
// but a processor with SHA instructions runs HMAC-SHA-256 faster.
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.hpp"

namespace {

constexpr int kBodies = 20000, kRounds = 9;
constexpr std::size_t kTag = 32;

struct Hmac {
  EVP_MD_CTX* inner = EVP_MD_CTX_new();
  EVP_MD_CTX* outer = EVP_MD_CTX_new();
  explicit Hmac(const unsigned char (&key)[kTag]) {
    unsigned char ipad[64], opad[64];
    for (std::size_t i = 0; i < 64; ++i) {
      ipad[i] = (i < kTag ? key[i] : 0) ^ 0x36;
      opad[i] = (i < kTag ? key[i] : 0) ^ 0x5c;
    }
    if (EVP_DigestInit_ex(inner, EVP_sha256(), nullptr) != 1 || EVP_DigestUpdate(inner, ipad, 64) != 1 ||
        EVP_DigestInit_ex(outer, EVP_sha256(), nullptr) != 1 || EVP_DigestUpdate(outer, opad, 64) != 1)
      throw std::runtime_error("HMAC-SHA-256 cannot be set up");
  }
  ~Hmac() {
    EVP_MD_CTX_free(inner);
    EVP_MD_CTX_free(outer);
  }
  void seal(const std::string& bytes, unsigned char* out) const {
    unsigned char mid[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_MD_CTX* c = EVP_MD_CTX_new();
    EVP_MD_CTX_copy_ex(c, inner);
    EVP_DigestUpdate(c, bytes.data(), bytes.size());
    EVP_DigestFinal_ex(c, mid, &n);
    EVP_MD_CTX_copy_ex(c, outer);
    EVP_DigestUpdate(c, mid, n);
    EVP_DigestFinal_ex(c, out, &n);
    EVP_MD_CTX_free(c);
  }
};

struct Blake2b {
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "BLAKE2BMAC", nullptr);
  EVP_MAC_CTX* keyed = mac ? EVP_MAC_CTX_new(mac) : nullptr;
  explicit Blake2b(const unsigned char (&key)[kTag]) {
    std::size_t size = kTag;
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_size_t(OSSL_MAC_PARAM_SIZE, &size), OSSL_PARAM_construct_end()};
    if (!keyed || EVP_MAC_init(keyed, key, kTag, params) != 1) throw std::runtime_error("this libcrypto has no keyed BLAKE2b");
  }
  ~Blake2b() {
    EVP_MAC_CTX_free(keyed);
    EVP_MAC_free(mac);
  }
  void seal(const std::string& bytes, unsigned char* out) const {
    EVP_MAC_CTX* c = EVP_MAC_CTX_dup(keyed);
    std::size_t n = 0;
    EVP_MAC_update(c, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    EVP_MAC_final(c, out, &n, kTag);
    EVP_MAC_CTX_free(c);
  }
};

// CPU microseconds of sealing every body once.
template <class Sealer>
double cpu_of(const Sealer& s, const std::vector<std::string>& bodies) {
  unsigned char out[kTag];
  const double t0 = fvbench::cpu_micros();
  for (const std::string& b : bodies) s.seal(b, out);
  return fvbench::cpu_micros() - t0;
}

}  // namespace

int main() {
  const unsigned char key[kTag] = {7, 1, 8, 2, 8, 1, 8, 2, 8, 4, 5, 9, 0, 4, 5, 2, 3, 5, 3, 6, 0, 2, 8, 7, 4, 7, 1, 3, 5, 2, 6, 6};
  const Hmac hmac(key);
  const Blake2b blake(key);
  std::printf("keyed BLAKE2b / HMAC-SHA-256 (the seal), CPU per body, median of %d rounds of %d bodies\n", kRounds, kBodies);
  for (const std::size_t size : {1024, 2600, 8192, 32768}) {
    std::vector<std::string> bodies(kBodies);
    for (int i = 0; i < kBodies; ++i) bodies[static_cast<std::size_t>(i)] = std::string(size, static_cast<char>(i));
    std::vector<double> ratios, seal_us;
    cpu_of(hmac, bodies);
    cpu_of(blake, bodies);
    for (int r = 0; r < kRounds; ++r) {
      const bool hmac_first = r % 2 == 0;
      const double a = hmac_first ? cpu_of(hmac, bodies) : 0, b = cpu_of(blake, bodies);
      const double h = hmac_first ? a : cpu_of(hmac, bodies);
      ratios.push_back(b / h);
      seal_us.push_back(h / kBodies);
    }
    std::printf("  %6zu bytes  %5.2f  (the seal %.2f us a body; a switch pays below 1)\n", size, fvbench::median(ratios),
                fvbench::median(seal_us));
  }
  return 0;
}
