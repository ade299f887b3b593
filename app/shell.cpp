#include "shell.hpp"

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <set>

#include "completion.hpp"
#include "host/dialog/engine.hpp"
#include "host/model.hpp"
#include "host/persistent.hpp"
#include "line_editor.hpp"
#include "live_view.hpp"
#include "shell_cmds.hpp"

namespace fluvane {

namespace {

std::string trim(const std::string& s) {
  const auto a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// Whether a line may change the model: anything but the verbs that only read
// it or write files (save and load say themselves what they did).
bool may_change_model(const std::string& line) {
  std::vector<host::Token> toks;
  try {
    toks = host::tokenize(line);
  } catch (const std::exception&) {
    return false;  // nothing of it runs
  }
  static const std::set<std::string, std::less<>> readers{"echo", "view", "export-step", "save", "load"};
  for (std::size_t i = 0; toks[i].kind != host::Token::Kind::End; ++i) {
    const host::Token& t = toks[i];
    if (t.kind == host::Token::Kind::Word && readers.count(t.text)) {
      if (toks[i + 1].kind != host::Token::Kind::End) ++i;  // its file or text
      if (toks[i + 1].kind == host::Token::Kind::Keyword && toks[i + 1].value.is_keyword("overwrite")) ++i;
      continue;
    }
    if (t.kind == host::Token::Kind::Word && t.text == "save-package") {
      i += 2;
      if (toks.size() <= i + 1) break;
      continue;
    }
    return true;
  }
  return false;
}

// The parts made since the object id `first`.
std::size_t parts_since(std::uint64_t first) {
  std::size_t n = 0;
  const host::Model& m = host::model();
  for (const auto& h : m.tree(m.root()))
    if (const host::Object* o = m.get(h); o && o->kind == host::ObjKind::Part && o->id >= first) ++n;
  return n;
}

}  // namespace

std::string history_path(const CommonOptions& o) {
  const std::string state = o.host.state_file.empty() ? host::default_persistent_path() : o.host.state_file;
  return (std::filesystem::path(state).parent_path() / "shell-history").string();
}

int shell(CommonOptions& o, bool view) {
  if (int rc = start(o)) return rc;
  host::JournalRunner runner;
  bool unsaved = false;
  define_file_verbs(runner, [&unsaved](const std::string& verb, const std::string& line) {
    if (verb == "save" || verb == "load") unsaved = false;
    std::cout << line << '\n' << std::flush;
  });
  // OK and Cancel say what the command kept.
  auto ends_dialog = [](host::InputKind kind) {
    return [kind](host::JournalRunner& r, const std::vector<host::Token>& t, std::size_t i) {
      const auto before = host::dialog::stack();
      const std::string title = before.empty() ? std::string() : host::dialog::dialog_title(before.back());
      const host::CommandDriver* d = r.driver();
      const std::uint64_t first = d ? d->first_object_of_run() : 0;
      host::Input in;
      in.kind = kind;
      in.where = t[i - 1].pos;
      in.raw = t[i - 1].text;
      r.feed(in, in.where);
      if (host::dialog::stack().size() < before.size()) {
        const std::size_t n = parts_since(first);
        const std::string name = title.empty() ? before.back() : title;
        if (kind == host::InputKind::Complete)
          std::cout << "done: " << name << ", " << parts_text(n) << " made\n";
        else
          std::cout << "cancelled: " << name << ", "
                    << (n == 0 ? std::string("nothing kept") : parts_text(n) + " kept")
                    << "\n";
        std::cout << std::flush;
      }
      return i;
    };
  };
  runner.define_verb("complete", ends_dialog(host::InputKind::Complete));
  runner.define_verb("cancel", ends_dialog(host::InputKind::Cancel));
  runner.set_stop_on_error(false);
  take_messages();
  LineEditor::catch_signals();
  LineEditor editor(STDIN_FILENO, history_path(o),
                    [&runner](const std::string& before) { return complete_line(before, runner); });
  std::cout << startup_line() << std::flush;
  // The live view: served while the shell runs, on the loopback address only.
  std::unique_ptr<LiveView> live;
  if (view) {
    try {
      live = std::make_unique<LiveView>("Fluvane");
      live->after_statement();
    } catch (const std::exception& e) {
      std::cerr << "fluvane: " << e.what() << '\n';
      return kExitError;
    }
    editor.wake_on(live->wake_fd());
    std::cout << "view: " << live->address() << std::endl;
  }

  // Leaving: asks once when changes would be lost (or, after two Ctrl-C, whether
  // to leave at all); without a terminal nobody can answer.
  auto may_leave = [&](bool ask_anyway) {
    const bool losing = unsaved && o.save.empty();
    if (!editor.editing() || (!losing && !ask_anyway)) return true;
    if (losing) std::cout << "The model has changes that are not saved (save \"FILE\" keeps them).\n";
    const std::string question = losing             ? "Leave without saving? [y/N] "
                                 : o.save.empty() ? "Leave the shell? [y/N] "
                                                    : "Leave the shell, saving to " + o.save + "? [y/N] ";
    // A pick sent from the page meanwhile answers no question: it waits for the answer.
    editor.wake_on(-1);
    const LineEditor::Read r = editor.read(question);
    if (live) editor.wake_on(live->wake_fd());
    if (r.got == LineEditor::Got::Line) return !r.line.empty() && (r.line[0] == 'y' || r.line[0] == 'Y');
    if (r.got == LineEditor::Got::Interrupted) std::cout << "^C\n";
    return r.got != LineEditor::Got::Interrupted;
  };

  int lineno = 0, empty_interrupts = 0, journal_errors = 0;
  for (;;) {
    if (LineEditor::terminate_requested()) break;
    LineEditor::Read r = editor.read("fluvane> ");
    // A click in the live view answers the prompt: the shell takes its line
    // as typed and echoes it, so the session reads as a journal.
    if (r.got == LineEditor::Got::Woken) {
      std::optional<std::string> pick = live ? live->take_pick() : std::nullopt;
      if (!pick) continue;
      std::cout << *pick << '\n' << std::flush;
      r.got = LineEditor::Got::Line;
      r.line = std::move(*pick);
    }
    if (r.got == LineEditor::Got::Terminated) break;
    if (r.got == LineEditor::Got::Interrupted) {
      if (editor.editing()) std::cout << "^C\n";
      if (!r.was_empty) {
        empty_interrupts = 0;
      } else if (++empty_interrupts < 2) {
        std::cout << "(Ctrl-C again to leave; quit or Ctrl-D also leave)\n";
      } else {
        empty_interrupts = 0;
        if (may_leave(true)) break;
      }
      std::cout << std::flush;
      continue;
    }
    if (r.got == LineEditor::Got::End) {
      if (editor.editing()) std::cout << '\n';
      if (may_leave(false)) break;
      continue;
    }
    empty_interrupts = 0;
    ++lineno;
    const std::string line = trim(r.line);
    if (line.empty()) continue;
    editor.remember(line);
    if (line == "quit" || line == "exit") {
      if (may_leave(false)) break;
      continue;
    }
    if (shell_word(line, runner, std::cout)) continue;
    // A line of which nothing ran (an unknown word) changed nothing.
    const bool was_unsaved = unsaved, may_change = may_change_model(line);
    if (may_change) unsaved = true;
    const std::uint64_t ran = runner.statements_run();
    if (live) live->before_statement();
    // One line at a time; positions count shell lines.
    const int errors = runner.run_text(line, "<shell>", lineno);
    journal_errors += errors;
    if (may_change && runner.statements_run() == ran) unsaved = was_unsaved;
    take_messages();
    print_after(std::cout, errors > 0);
    if (live) live->after_statement();
    // A statement runs to its end: a Ctrl-C meanwhile cancels no line.
    LineEditor::drop_interrupts();
  }
  const int failures = finish(o);
  take_messages();
  // Fed from a pipe or a file, the shell is a journal run: its errors fail it.
  if (!editor.editing() && journal_errors) std::cerr << "fluvane: " << journal_errors << " journal error(s)\n";
  return failures || (!editor.editing() && journal_errors) ? kExitError : kExitOk;
}

}  // namespace fluvane
