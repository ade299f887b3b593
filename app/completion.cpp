#include "completion.hpp"

#include <algorithm>

#include "host/dialog/engine.hpp"
#include "host/model.hpp"

namespace fluvane {

const std::vector<std::string>& shell_words() {
  static const std::vector<std::string> words{"commands", "exit", "help", "ls", "menu", "quit", "show", "tree"};
  return words;
}

namespace {

// The paths one level below the folder part of a partial path: "/Pip" offers
// "/Piping1/"; an assembly ends with "/" so that the next Tab goes inside.
std::vector<std::string> paths(const std::string& partial) {
  std::vector<std::string> out;
  const host::Model& m = host::model();
  const auto slash = partial.rfind('/');
  const std::string folder = partial.substr(0, slash + 1);
  const host::Handle owner = folder == "/" ? m.root() : m.pathname_to_obj(folder.substr(0, folder.size() - 1));
  if (!owner) return out;
  for (const auto& c : m.children(owner)) {
    const host::Object* o = m.get(c);
    if (!o) continue;
    out.push_back(folder + o->name + (o->kind == host::ObjKind::Assembly ? "/" : ""));
  }
  return out;
}

}  // namespace

Completions complete_line(const std::string& before, const host::JournalRunner& runner) {
  // Where the last word starts: after the last blank outside quotes, or at an
  // open quote.
  std::size_t start = 0;
  bool quoted = false;
  std::vector<std::string> earlier;  // the words before it
  for (std::size_t i = 0; i < before.size(); ++i) {
    const char ch = before[i];
    if (ch == '"' && (i == 0 || before[i - 1] != '\\')) {
      if (!quoted) start = i;
      quoted = !quoted;
    } else if (!quoted && (ch == ' ' || ch == '\t')) {
      if (i > start) earlier.push_back(before.substr(start, i - start));
      start = i + 1;
    }
  }
  Completions c;
  c.word_start = start;
  const std::string word = before.substr(start);
  const std::string previous = earlier.empty() ? std::string() : earlier.back();
  const host::dialog::Offer offer = host::dialog::offer();
  auto add = [&c](const std::vector<std::string>& words) { c.words.insert(c.words.end(), words.begin(), words.end()); };
  if (!word.empty() && word.front() == '/') {
    add(paths(word));
  } else if (!word.empty() && word.front() == ':') {
    add(offer.keywords);
    if (previous == "confirm") add({":overwrite", ":abort"});
  } else if (!word.empty() && word.front() == '"') {
    // After its keyword on the same line, that variable's values; of the
    // command the line starts, when it starts one.
    if (previous.size() > 1 && previous.front() == ':') {
      const std::vector<std::string> commands = host::dialog::commands();
      const bool starts = std::binary_search(commands.begin(), commands.end(), earlier.front());
      const auto running = host::dialog::stack();
      const bool same_command = starts && !running.empty() && running.back() == earlier.front();
      add(host::dialog::values_of(previous.substr(1), starts && !same_command ? earlier.front() : std::string()));
    } else {
      add(offer.values);
    }
  } else if (previous == "help" && earlier.size() == 1) {
    add(shell_words());
    add(runner.verb_names());
    add(host::dialog::commands());
  } else if ((previous == "ls" || previous == "tree" || previous == "show") && earlier.size() == 1) {
    add(paths("/"));
  } else if (previous == "pick") {
    add(paths("/"));
  } else {
    if (earlier.empty()) add(shell_words());
    add(runner.verb_names());
    add(host::dialog::commands());
    add(offer.keywords);
    add(offer.values);
  }
  return c;
}

}  // namespace fluvane
