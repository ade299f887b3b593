// `fluvane view` and `fluvane render`: the model as a page or a picture.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace fluvane {

struct ViewCommands {
  CLI::App* view = nullptr;
  CLI::App* render = nullptr;
  std::string model, output, view_name = "iso", size = "1200x800";
};

void add_view_commands(CLI::App& app, ViewCommands& v);
// The exit status of the chosen command; -1 when neither was chosen.
int run_view_commands(const ViewCommands& v);

}  // namespace fluvane
