/*
 * Registers the two subcommands with CLI11, then runs the one that was parsed. A run checks the
 * render options first, loads the model into the host's shared state, and from there writes the
 * page or picture, which is why the writers take no model argument. Failures go through one helper
 * that sets the exit status.
 */
#include "view_cmds.hpp"

#include <filesystem>
#include <iostream>

#include "common.hpp"
#include "host/files.hpp"
#include "host/modelfile.hpp"
#include "host/ui.hpp"
#include "host/view.hpp"

namespace fluvane {

namespace {

// "WxH" with positive integers; false for anything else.
bool parse_size(const std::string& s, int& w, int& h) {
  const auto x = s.find('x');
  if (x == std::string::npos || x == 0 || x + 1 == s.size()) return false;
  try {
    std::size_t a = 0, b = 0;
    w = std::stoi(s.substr(0, x), &a);
    h = std::stoi(s.substr(x + 1), &b);
    // Both numbers must use up their whole text: "12x8px" stops after 1 of 3 characters and is
    // refused. w and h may already be overwritten when this returns false.
    return a == x && b == s.size() - x - 1 && w > 0 && h > 0;
  } catch (const std::exception&) {
    // std::stoi throws when there are no digits or the number overflows int.
    return false;
  }
}

int fail(const std::string& what, int status = kExitError) {
  // Pending host messages are drained first, so they are not lost when the command ends.
  for (const auto& m : host::ui_log().take_new_messages()) std::cout << m << '\n';
  std::cerr << "fluvane: " << what << '\n';
  return status;
}

}  // namespace

// CLI11 keeps references to v's fields, so v must outlive parsing. Both subcommands share model
// and output.
void add_view_commands(CLI::App& app, ViewCommands& v) {
  v.view = app.add_subcommand("view", "write a model as one HTML page with an interactive 3D view");
  v.view->add_option("model", v.model, "model file")->required();
  v.view->add_option("-o,--output", v.output, "page to write (default: the model's name with .html)");

  v.render = app.add_subcommand("render", "render a model to a PNG picture (headless Chromium)");
  v.render->add_option("model", v.model, "model file")->required();
  v.render->add_option("-o,--output", v.output, "picture to write")->required();
  v.render->add_option("--view", v.view_name, "iso, top, front or right (default iso)");
  v.render->add_option("--size", v.size, "width x height in pixels (default 1200x800)");
}

int run_view_commands(const ViewCommands& v) {
  const bool view = v.view && *v.view, render = v.render && *v.render;
  if (!view && !render) return -1;
  // Ctrl-C or SIGTERM ends the browser and removes the temporaries at once.
  if (render) host::end_cleanly_on_signals();
  host::RenderOptions options;
  options.view = v.view_name;
  if (render && !parse_size(v.size, options.width, options.height))
    return fail("malformed size '" + v.size + "' (WIDTHxHEIGHT, e.g. 1200x800)", kExitUsage);
  // A refused request gives the usage status; failures further down give the general error status.
  if (render) try {
      host::check_render_request(options);
    } catch (const std::exception& e) {
      return fail(e.what(), kExitUsage);
    }
  try {
    if (render) host::check_render(options);
    host::load_model(v.model);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  try {
    if (view) {
      std::string out = v.output;
      // Only the last extension is replaced: parts/pump.v2.txt gives parts/pump.v2.html, beside
      // the model.
      if (out.empty()) out = std::filesystem::path(v.model).replace_extension(".html").string();
      host::write_view(out);
      std::cout << "wrote " << out << ": " << parts_text() << '\n';
    } else {
      host::render_view(v.output, options);
      std::cout << "wrote " << v.output << ": " << parts_text() << ", " << options.width << "x" << options.height << ", "
                << (options.view.empty() ? "iso" : options.view) << " view\n";
    }
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  return 0;
}

}  // namespace fluvane
