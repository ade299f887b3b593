// The message-file reader of the application module, called by name.
#include "fuzz_support.hpp"
#include "host/registry.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fvfuzz::host_once(true);
  const std::string path = fvfuzz::as_file("messages.txt", data, size);
  const std::string folder = fvfuzz::scratch().string();
  (void)host::functions().call("read_one_message_file", {host::Value(folder), host::Value(folder), host::Value(path)});
  return 0;
}
