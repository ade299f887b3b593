// Tab completion in `fluvane shell`: shell words, host verbs and commands at
// the start of a statement, the running dialog's keywords and the values of
// a choice it waits for, and model-tree paths.
#pragma once

#include <string>
#include <vector>

#include "host/journal.hpp"
#include "line_editor.hpp"

namespace fluvane {

// The shell's own words (help, ls, tree, menu ...).
const std::vector<std::string>& shell_words();

// What may replace the word that ends `before_cursor`.
Completions complete_line(const std::string& before_cursor, const host::JournalRunner& runner);

}  // namespace fluvane
