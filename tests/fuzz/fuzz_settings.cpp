// The site-settings reader.
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fvfuzz::host_once(false);
  (void)host::read_site_settings(fvfuzz::as_file("settings.txt", data, size));
  return 0;
}
