// The colour-definition table reader of the application module, called by name.
#include "fuzz_support.hpp"
#include "host/registry.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fvfuzz::host_once(true);
  const std::string path = fvfuzz::as_file("colors.txt", data, size);
  (void)host::functions().call("func_create_color_selection_table", {host::Value(path)});
  return 0;
}
