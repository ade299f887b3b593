// Model files: load, then inspect and save what loaded.
#include "fuzz_support.hpp"
#include "host/error.hpp"
#include "host/modelfile.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fvfuzz::host_once(false);
  const std::string path = fvfuzz::as_file("model.fvm", data, size);
  try {
    host::load_model(path);
  } catch (const host::HostError&) {
    // Refusing arbitrary bytes is a normal result, not a finding.
    return 0;
  }
  (void)host::inspect_model();
  // No handler from here on: a HostError in saving, or in reading the saved file back, escapes and
  // the fuzzer reports a crash.
  host::save_model((fvfuzz::scratch() / "saved.fvm").string());
  host::load_model((fvfuzz::scratch() / "saved.fvm").string());
  return 0;
}
