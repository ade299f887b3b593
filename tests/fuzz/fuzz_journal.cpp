// The journal tokenizer and runner on arbitrary text, with the modules loaded
// so that commands and their dialogs take the statements.
#include "fuzz_support.hpp"
#include "host/journal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fvfuzz::host_once(true);
  // Files a fuzzed journal names, and the folders made for them, land in the scratch folder.
  static const bool moved = (std::filesystem::current_path(fvfuzz::scratch()), true);
  (void)moved;
  host::model().reset();
  host::JournalRunner r;
  r.set_stop_on_error(false);
  r.run_text(fvfuzz::as_text(data, size), "fuzz.jou");
  // Leave no dialog open for the next input.
  for (int i = 0; i < 8 && r.driver() && r.driver()->running(); ++i) r.run_text("cancel\n", "fuzz.jou");
  return 0;
}
