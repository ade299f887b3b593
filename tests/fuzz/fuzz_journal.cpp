// The journal tokenizer and runner on arbitrary text, with the modules loaded
// so that commands and their dialogs take the statements.
#include <chrono>

#include "fuzz_support.hpp"
#include "host/journal.hpp"

namespace {

// An input starts statements for half the time scripts/fuzz.sh allows it
// (180 s), and each has the other half at least to end: one that does not
// is a hang, while a journal of many slow statements that each end is not
// (three unions of a ring with most of its own turn, 4 to 9 s a run of
// OpenCASCADE's boolean and up to three runs each, took 198 s under the
// sanitizers).
constexpr std::chrono::seconds kStartStatementsWithin{90};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fvfuzz::host_once(true);
  // Files a fuzzed journal names, and the folders made for them, land in the scratch folder.
  static const bool moved = (std::filesystem::current_path(fvfuzz::scratch()), true);
  (void)moved;
  host::model().reset();
  host::JournalRunner r;
  r.set_stop_on_error(false);
  const auto until = std::chrono::steady_clock::now() + kStartStatementsWithin;
  r.set_go_on([until] { return std::chrono::steady_clock::now() < until; });
  r.run_text(fvfuzz::as_text(data, size), "fuzz.jou");
  r.set_go_on(nullptr);
  // Leave no dialog open for the next input.
  for (int i = 0; i < 8 && r.driver() && r.driver()->running(); ++i) r.run_text("cancel\n", "fuzz.jou");
  return 0;
}
