// What `fluvane shell` adds to the journal language for a person at the
// keyboard: the running dialog's panel after each input, and the words
// help, commands and show PATH.
#pragma once

#include <iosfwd>
#include <string>

#include "host/journal.hpp"

namespace fluvane {

// Answers a shell word (help, commands, show PATH) on out; false when the
// line is none of them and goes to the journal runner.
bool shell_word(const std::string& line, const host::JournalRunner& runner, std::ostream& out);
// The running dialog's panel, when one runs.
void print_panel(std::ostream& out);

}  // namespace fluvane
