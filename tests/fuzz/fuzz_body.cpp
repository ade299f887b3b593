// The B-rep body decoder on arbitrary bytes, then the inquiries that walk a
// decoded body.
#include "fuzz_support.hpp"
#include "host/error.hpp"
#include "host/geom/body.hpp"
#include "host/geom/inquiry.hpp"
#include "host/geom/io.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const host::geom::Body b = host::geom::decode_body(std::string(fvfuzz::as_text(data, size)));
    if (!b.empty()) {
      (void)host::geom::volume(b);
      (void)host::geom::exact_box(b, gp_Ax3());
    }
    (void)host::geom::encode_body(b);
  } catch (const host::HostError&) {
  }
  return 0;
}
