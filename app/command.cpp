// The fluvane command: runs journals, an interactive shell, inspects, views
// and renders models. Exit status: 0 success, 1 a journal, model or file
// error, 2 a usage error (the command line's form, an option's value).
#include "command.hpp"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "common.hpp"
#include "host/error.hpp"
#include "host/modelfile.hpp"
#include "host/ui.hpp"
#include "shell.hpp"
#include "tree_text.hpp"
#include "view_cmds.hpp"

namespace {

using namespace fluvane;

int run(CommonOptions& o, const std::vector<std::string>& journals) {
  if (int rc = start(o)) return rc;
  host::JournalRunner runner;
  define_file_verbs(runner);
  runner.set_stop_on_error(!o.keep_going);
  take_messages();
  for (const auto& j : journals) {
    runner.run_file(j);
    take_messages();
    if (runner.stopped()) break;
  }
  int failures = finish(o);
  take_messages();
  if (runner.errors()) std::cerr << "fluvane: " << runner.errors() << " journal error(s)\n";
  return runner.errors() || failures ? kExitError : kExitOk;
}

int inspect(const std::string& file, bool json) {
  try {
    host::load_model(file);
    const auto j = host::inspect_model();
    if (json) {
      std::cout << j.dump(2) << "\n";
    } else {
      const auto rows = inspection_rows(j);
      std::size_t parts = 0, assemblies = 0;
      for (const auto& r : rows) {
        if (r.kind == "assembly") ++assemblies;
        if (r.kind == "part" || r.kind == "wire part") ++parts;
      }
      std::cout << file << ": " << parts_text(parts) << " in " << assemblies
                << (assemblies == 1 ? " assembly" : " assemblies") << "\n"
                << tree_lines(rows);
    }
    return kExitOk;
  } catch (const std::exception& e) {
    take_messages();
    std::cerr << "fluvane: " << e.what() << '\n';
    return kExitError;
  }
}

int fluvane_main(int argc, char** argv) {
  CLI::App app{"Fluvane: piping design on the Fluvane CAD host", "fluvane"};
  app.set_version_flag("--version", "fluvane " FV_VERSION_TEXT, "print the version and exit");
  app.require_subcommand(0, 1);

  CommonOptions run_opts;
  std::vector<std::string> journals;
  auto* run_cmd = app.add_subcommand("run", "run journals in one host session");
  run_cmd->add_option("journals", journals, "journal files")->required();
  add_common(run_cmd, run_opts);

  CommonOptions shell_opts;
  auto* shell_cmd = app.add_subcommand("shell", "type the journal language with line editing, history and Tab completion");
  add_common(shell_cmd, shell_opts);
  bool shell_view = false;
  shell_cmd->add_flag("--view", shell_view,
                      "serve the model page on 127.0.0.1, drawn again after every change; a click answers a pick");

  std::string model_file;
  bool json = false;
  auto* inspect_cmd = app.add_subcommand("inspect", "print a model's tree with kinds, volumes and key attributes");
  inspect_cmd->add_option("model", model_file, "model file")->required();
  inspect_cmd->add_flag("--json", json, "print the whole inspection as JSON");

  ViewCommands view_cmds;
  add_view_commands(app, view_cmds);

  std::string help_topic;
  auto* help_cmd = app.add_subcommand("help", "how to use fluvane or one of its subcommands");
  help_cmd->add_option("subcommand", help_topic, "a subcommand");

  auto known = [&app] {
    std::string names;
    for (const auto* s : app.get_subcommands({})) names += (names.empty() ? "" : ", ") + s->get_name();
    return names;
  };
  auto usage_error = [&](const std::string& what, const std::string& sub) {
    std::cerr << "fluvane: " << what << "\n"
              << "Run 'fluvane help" << (sub.empty() ? "" : " " + sub) << "' for the usage.\n";
    return kExitUsage;
  };
  // A first word that names no subcommand.
  if (argc > 1 && argv[1][0] != '-') {
    bool found = false;
    for (const auto* s : app.get_subcommands({})) found = found || s->get_name() == argv[1];
    if (!found) return usage_error(std::string("unknown subcommand '") + argv[1] + "' (known: " + known() + ")", "");
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return app.exit(e);  // --help, --version
  } catch (const CLI::ParseError& e) {
    const auto subs = app.get_subcommands();
    return usage_error(e.what(), subs.empty() ? std::string() : subs.front()->get_name());
  }
  if (*help_cmd) {
    // Asked of the formatter: help() of a parsed app would describe `help` itself.
    if (help_topic.empty()) {
      std::cout << app.get_formatter()->make_help(&app, "fluvane", CLI::AppFormatMode::Normal);
      return kExitOk;
    }
    for (const auto* s : app.get_subcommands({}))
      if (s->get_name() == help_topic) {
        std::cout << s->help("fluvane");
        return kExitOk;
      }
    return usage_error("unknown subcommand '" + help_topic + "' (known: " + known() + ")", "");
  }
  if (app.get_subcommands().empty()) return usage_error("a subcommand is needed (" + known() + ")", "");

  // Shown texts are printed at once, in order, so a crash cannot swallow them.
  host::ui_log().echo = [](const std::string& s) { std::cout << s << '\n' << std::flush; };
  // Nothing here reads the UI calls back.
  host::ui_log().keep_calls = false;
  // A file grown past the size limit fails its write with an error instead of
  // ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    if (int rc = run_view_commands(view_cmds); rc >= 0) return rc;
    if (*run_cmd) return run(run_opts, journals);
    if (*shell_cmd) return shell(shell_opts, shell_view);
    if (*inspect_cmd) return inspect(model_file, json);
  } catch (const std::exception& e) {
    std::cerr << "fluvane: " << e.what() << '\n';
    return kExitError;
  } catch (...) {
    // The geometry kernel's own, where no entry made an error of it.
    try {
      host::rethrow_kernel_failure("The command failed");
    } catch (const std::exception& e) {
      std::cerr << "fluvane: " << e.what() << '\n';
    }
    return kExitError;
  }
  return kExitOk;
}

}  // namespace

int fluvane::command(int argc, char** argv) {
  escape_controls_in_output();
  const int rc = fluvane_main(argc, argv);
  // What fluvane prints may be a file the designer asked for (a redirect):
  // a write of it that failed fails the command.
  std::cout.flush();
  if (std::cout.fail() || std::fflush(stdout) != 0 || std::ferror(stdout)) {
    const int err = standard_output_error() ? standard_output_error() : errno;
    std::cerr << "fluvane: cannot write the standard output" << (err ? std::string(": ") + std::strerror(err) : "") << '\n';
    return rc == kExitOk ? kExitError : rc;
  }
  return rc;
}
