// The persistent-data file: open, read a value, and write one back (which
// reads the file again under its lock).
#include "fuzz_support.hpp"
#include "host/persistent.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fvfuzz::host_once(false);
  const std::string path = fvfuzz::as_file("persistent.json", data, size);
  host::PersistentStore s;
  s.open(path);
  (void)s.get("Fluvane", "TYPE");
  s.set("Fluvane", "TYPE", host::Value("DIN"));
  // Files kept aside would pile up over millions of runs.
  for (const auto& e : std::filesystem::directory_iterator(fvfuzz::scratch()))
    if (e.path().filename().string().starts_with("persistent.json.bad-")) std::filesystem::remove(e.path());
  return 0;
}
