#include "host/module.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "host/error.hpp"

namespace host {

namespace {
struct LoaderState {
  std::vector<std::string> loaded;
  std::map<std::string, int, std::less<>> counts;
};
LoaderState& state() {
  static LoaderState s;
  return s;
}
}  // namespace

void module_entry(std::string_view module, void*, int, void*) {
  auto& s = state();
  std::string name(module);
  if (std::find(s.loaded.begin(), s.loaded.end(), name) == s.loaded.end()) s.loaded.push_back(name);
  ++s.counts[name];
}

const std::vector<std::string>& standard_modules() {
  static const std::vector<std::string> mods = {
      "fv_common",   "fv_polygon_pipe", "fv_straight",    "fv_elbow",           "fv_tee",
      "fv_reduction", "fv_cap",         "fv_flange",      "fv_welding_valves",  "fv_flange_valves",
      "fv_nozzle",   "fv_pump",         "fv_pipe_hangers", "fv_profile_connections", "fv_modify",
      "fv_recognize", "fv_labeling",    "fv_dimension",   "fv_inquire",         "fv_centerline_model",
      "stresslink"};
  return mods;
}

void load_module(const std::string& dir, const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
    throw HostError("Invalid module name '" + name + "'");
  const std::string path = dir + "/" + name + ".so";
  // Libraries stay loaded for the life of the process: handles registered by
  // the module point into them.
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (!lib) {
    const char* why = dlerror();
    throw HostError("Cannot load module library '" + path + "': " + (why ? why : "unknown error"));
  }
  const std::string entry_name = name + "_initialize";
  dlerror();
  void* sym = dlsym(lib, entry_name.c_str());
  if (!sym) throw HostError("Module library '" + path + "' has no entry point '" + entry_name + "'");
  auto entry = reinterpret_cast<ModuleEntry>(sym);
  entry(nullptr, 0, lib);
}

void load_standard_modules(const std::string& dir) {
  for (const auto& m : standard_modules()) load_module(dir, m);
}

const std::vector<std::string>& loaded_modules() { return state().loaded; }

int module_load_count(std::string_view name) {
  auto& c = state().counts;
  auto it = c.find(name);
  return it == c.end() ? 0 : it->second;
}

std::string default_module_dir() {
  if (const char* env = std::getenv("FLUVANE_MODULE_DIR"); env && *env) return env;
  return FV_DEFAULT_MODULE_DIR;
}

}  // namespace host
