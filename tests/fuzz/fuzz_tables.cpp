// The component-table readers. The first byte picks the reader (straight,
// elbow, tee, reducer, cap, flange or the whole-table reader); the rest is
// the table file.
#include "fuzz_support.hpp"
#include "fv/table_grammar.hpp"
#include "fv/tables.hpp"
#include "host/error.hpp"
#include "host/registry.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fvfuzz::host_once(false);
  if (size == 0) return 0;
  host::settings().set("fv_data_path", fvfuzz::scratch().string());
  fvfuzz::as_file("table.dat", data + 1, size - 1);
  switch (data[0] % 7) {
    case 0: (void)fv::read_straight_data("table.dat"); break;
    case 1: (void)fv::read_elbow_data("table.dat"); break;
    case 2: (void)fv::read_tee_data("table.dat"); break;
    case 3: (void)fv::read_reducer_data("table.dat"); break;
    case 4: (void)fv::read_cap_data("table.dat", "DIN 2617"); break;
    case 5: (void)fv::read_flange_data(1 + data[0] / 7 % 9, "table.dat", "PN16"); break;
    default:
      try {
        (void)fv::read_table_rows((fvfuzz::scratch() / "table.dat").string(), "DN");
      } catch (const host::HostError&) {
      }
  }
  return 0;
}
