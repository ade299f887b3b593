// What `fluvane shell` adds to the journal language for a person at the
// keyboard: the words help [TOPIC], ls [PATH], tree [PATH], menu, commands
// and show PATH, and what is printed after each statement.
#pragma once

#include <iosfwd>
#include <string>

#include "host/journal.hpp"

namespace fluvane {

// Answers a shell word on out; false when the line is none of them and goes
// to the journal runner.
bool shell_word(const std::string& line, const host::JournalRunner& runner, std::ostream& out);
// After a statement: the running dialog's panel when it changed, else (and
// after an error) only what it waits for; and the windows (colour legends)
// when they changed.
void print_after(std::ostream& out, bool failed);
// The one line the shell starts with.
std::string startup_line();

}  // namespace fluvane
