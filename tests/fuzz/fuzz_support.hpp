// Shared pieces of the libFuzzer harnesses: a scratch folder for inputs that
// readers take as files, and a host started once per process.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "host/dialog/engine.hpp"
#include "host/model.hpp"
#include "host/session.hpp"
#include "host/ui.hpp"

namespace fvfuzz {

inline const std::filesystem::path& scratch() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("fvfuzz." + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

// The input as the file scratch()/name; answers its path.
inline std::string as_file(const std::string& name, const std::uint8_t* data, std::size_t size) {
  const auto path = scratch() / name;
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                static_cast<std::streamsize>(size));
  return path.string();
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Starts the host once (with or without the modules), quietly; later calls
// only clear what the previous input left: its messages and UI calls, and
// the dialog engine's trace, which the tests' recording keeps as it does the
// calls (some 20 kB a journal, which would pile up over a worker's life).
inline void host_once(bool modules) {
  static bool started = [modules] {
    // The model key of a save lives beside the scratch folder's data too.
    ::setenv("FLUVANE_STATE", (scratch() / "state.json").c_str(), 1);
    host::HostOptions o;
    o.state_file = (scratch() / "state.json").string();
    o.module_dir = FV_FUZZ_MODULE_DIR;
    o.load_modules = modules;
    host::start_host(o);
    return true;
  }();
  (void)started;
  host::ui_log().clear();
  host::dialog::clear_trace();
}

}  // namespace fvfuzz
