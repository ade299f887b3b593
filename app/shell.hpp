// `fluvane shell`: the journal language typed at a terminal.
#pragma once

#include "common.hpp"

namespace fluvane {

// Runs the shell on standard input until quit, end of input or a signal to
// end; saves and exports as the options ask on every way out. With view, the
// live view serves the model page while it runs.
int shell(CommonOptions& o, bool view = false);

// The history file: beside the persistent-data file.
std::string history_path(const CommonOptions& o);

}  // namespace fluvane
