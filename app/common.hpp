// What `fluvane run` and `fluvane shell` share: their options, starting the
// host, the file verbs of the journal language, and the saves and exports
// the options ask for at the end.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <string>

#include "host/journal.hpp"
#include "host/session.hpp"

namespace fluvane {

struct CommonOptions {
  host::HostOptions host;
  std::string save, export_step;
  bool keep_going = false;
  bool no_modules = false;
};

void add_common(CLI::App* cmd, CommonOptions& o);

// Exit statuses: success, a journal or file error, a usage error.
inline constexpr int kExitOk = 0, kExitError = 1, kExitUsage = 2;

// Starts the host; 0, or kExitUsage with the reason printed.
int start(CommonOptions& o);

// Messages and output-box lines are printed as they are shown; this only
// marks them as taken.
void take_messages();

// Texts of model files from elsewhere reach the terminal: from now on every
// control character written to standard output or error but line feed and
// Tab shows escaped (\x1b), so that none can act on the designer's screen.
void escape_controls_in_output();
// The error of the first write to standard output that failed since then, or 0.
int standard_output_error();

// Saves and exports as the options ask, then writes the persistent data not
// yet on disk; answers the number of failures, a persistent-data file that
// could not be written among them.
int finish(const CommonOptions& o);

// The parts of the model (wire parts included), and as a text: "47 parts";
// any count of parts as that text.
std::size_t part_count();
std::string parts_text();
std::string parts_text(std::size_t n);

// save, load, export-step, view and save-package. `done` (may be empty) gets
// the verb and one line of what it did: "saved out/demo.fvm: 47 parts".
void define_file_verbs(host::JournalRunner& r, std::function<void(const std::string& verb, const std::string& line)> done = {});

}  // namespace fluvane
