// The fluvane command: runs journals, an interactive shell, and inspects models.
#include <CLI/CLI.hpp>

#include <unistd.h>

#include <csignal>

#include <iostream>
#include <string>
#include <vector>

#include "host/appui.hpp"
#include "host/error.hpp"
#include "host/journal.hpp"
#include "host/modelfile.hpp"
#include "host/session.hpp"
#include "host/ui.hpp"
#include "host/view.hpp"
#include "shell_cmds.hpp"
#include "view_cmds.hpp"

namespace {

struct CommonOptions {
  host::HostOptions host;
  std::string save, export_step;
  bool keep_going = false;
  bool no_modules = false;
};

void add_common(CLI::App* cmd, CommonOptions& o) {
  cmd->add_option("--install", o.host.install_dir, "installation folder (default: the shipped install/)");
  cmd->add_option("--state", o.host.state_file, "persistent-data file (default: $FLUVANE_STATE or ~/.config)");
  cmd->add_option("--modules", o.host.module_dir, "folder of the module libraries");
  cmd->add_option("--settings", o.host.settings_files, "site-settings file read after the shipped one");
  cmd->add_option("--save", o.save, "save the model to this file at the end");
  cmd->add_option("--export-step", o.export_step, "export the model as STEP at the end");
  cmd->add_flag("--keep-going", o.keep_going, "report journal errors and go on");
  cmd->add_flag("--no-modules", o.no_modules, "start the host without loading the modules");
}

// Messages and output-box lines are printed as they are shown (see main);
// this only marks them as taken.
void print_messages() { host::ui_log().take_new_messages(); }

// Saves and exports as the options ask; answers the number of failures.
int finish(const CommonOptions& o) {
  int failures = 0;
  auto step = [&](const std::string& what, auto fn) {
    try {
      fn();
    } catch (const std::exception& e) {
      std::cerr << "fluvane: " << what << ": " << e.what() << '\n';
      ++failures;
    }
  };
  if (!o.save.empty()) step("save", [&] { host::save_model(o.save); });
  if (!o.export_step.empty()) step("export-step", [&] { host::export_step(o.export_step); });
  return failures;
}

void define_file_verbs(host::JournalRunner& r) {
  // FILE, and for writers an optional :overwrite that replaces a read-only file.
  auto file_verb = [](auto fn, const char* name, bool writes) {
    return [fn, name, writes](host::JournalRunner&, const std::vector<host::Token>& t, std::size_t i) {
      const host::Token& f = host::JournalRunner::at(t, i);
      if (f.kind != host::Token::Kind::Text)
        throw host::JournalError(f.pos, std::string(name) + " needs a quoted file name");
      const host::Token& o = host::JournalRunner::at(t, i + 1);
      const bool overwrite = writes && o.kind == host::Token::Kind::Keyword && o.value.is_keyword("overwrite");
      fn(f.text, overwrite);
      return i + (overwrite ? 2 : 1);
    };
  };
  r.define_verb("save", file_verb([](const std::string& f, bool o) { host::save_model(f, o); }, "save", true));
  r.define_verb("load", file_verb([](const std::string& f, bool) { host::load_model(f); }, "load", false));
  r.define_verb("export-step",
                file_verb([](const std::string& f, bool o) { host::export_step(f, o); }, "export-step", true));
  r.define_verb("view", file_verb([](const std::string& f, bool) { host::write_view(f); }, "view", false));
  // save-package PART "FILE": the part alone as a part package.
  r.define_verb("save-package", [](host::JournalRunner&, const std::vector<host::Token>& t, std::size_t i) {
    const host::Token& part = host::JournalRunner::at(t, i);
    if (part.kind != host::Token::Kind::Path) throw host::JournalError(part.pos, "save-package needs a part's path");
    const host::Token& f = host::JournalRunner::at(t, i + 1);
    if (f.kind != host::Token::Kind::Text) throw host::JournalError(f.pos, "save-package needs a quoted file name");
    host::save_package(host::Value(part.text), f.text);
    return i + 2;
  });
}

int start(CommonOptions& o) {
  o.host.load_modules = !o.no_modules;
  try {
    host::start_host(o.host);
  } catch (const std::exception& e) {
    print_messages();
    std::cerr << "fluvane: " << e.what() << '\n';
    return 2;
  }
  return 0;
}

int run(CommonOptions& o, const std::vector<std::string>& journals) {
  if (int rc = start(o)) return rc;
  host::JournalRunner runner;
  define_file_verbs(runner);
  runner.set_stop_on_error(!o.keep_going);
  print_messages();
  for (const auto& j : journals) {
    runner.run_file(j);
    print_messages();
    if (runner.stopped()) break;
  }
  int failures = finish(o);
  print_messages();
  if (runner.errors()) std::cerr << "fluvane: " << runner.errors() << " journal error(s)\n";
  return runner.errors() || failures ? 1 : 0;
}

int shell(CommonOptions& o) {
  if (int rc = start(o)) return rc;
  host::JournalRunner runner;
  define_file_verbs(runner);
  runner.set_stop_on_error(false);
  print_messages();
  // The application and its menus, as a person would see them on screen.
  std::cout << host::render_app_ui() << std::flush;
  const bool tty = isatty(0);
  std::string line;
  int lineno = 0;
  for (;;) {
    if (tty) std::cout << "fluvane> " << std::flush;
    if (!std::getline(std::cin, line)) break;
    ++lineno;
    if (line == "quit" || line == "exit") break;
    if (fluvane::shell_word(line, runner, std::cout)) continue;
    // One line at a time; positions count shell lines.
    runner.run_text(std::string(static_cast<std::size_t>(lineno - 1), '\n') + line, "<shell>");
    print_messages();
    fluvane::print_panel(std::cout);
  }
  int failures = finish(o);
  print_messages();
  return failures ? 1 : 0;
}

int inspect(const std::string& file, bool json) {
  try {
    host::load_model(file);
    auto j = host::inspect_model();
    (void)json;  // JSON is the only form
    std::cout << j.dump(2) << "\n";
    return 0;
  } catch (const std::exception& e) {
    print_messages();
    std::cerr << "fluvane: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Fluvane: piping design on the Fluvane CAD host"};
  app.require_subcommand(1);

  CommonOptions run_opts;
  std::vector<std::string> journals;
  auto* run_cmd = app.add_subcommand("run", "run journals in one host session");
  run_cmd->add_option("journals", journals, "journal files")->required();
  add_common(run_cmd, run_opts);

  CommonOptions shell_opts;
  auto* shell_cmd = app.add_subcommand("shell", "read journal lines interactively");
  add_common(shell_cmd, shell_opts);

  std::string model_file;
  bool json = false;
  auto* inspect_cmd = app.add_subcommand("inspect", "print a model's tree, attributes and geometry facts");
  inspect_cmd->add_option("model", model_file, "model file")->required();
  inspect_cmd->add_flag("--json", json, "print JSON (the only form)");

  fluvane::ViewCommands view_cmds;
  fluvane::add_view_commands(app, view_cmds);

  CLI11_PARSE(app, argc, argv);
  // Shown texts are printed at once, in order, so a crash cannot swallow them.
  host::ui_log().echo = [](const std::string& s) { std::cout << s << '\n' << std::flush; };
  // Nothing here reads the UI calls back.
  host::ui_log().keep_calls = false;
  // A file grown past the size limit fails its write with an error instead of
  // ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    if (int rc = fluvane::run_view_commands(view_cmds); rc >= 0) return rc;
    if (*run_cmd) return run(run_opts, journals);
    if (*shell_cmd) return shell(shell_opts);
    if (*inspect_cmd) return inspect(model_file, json);
  } catch (const std::exception& e) {
    std::cerr << "fluvane: " << e.what() << '\n';
    return 2;
  }
  return 0;
}
