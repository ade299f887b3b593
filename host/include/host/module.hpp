// Module loading: each plug-in module is a loadable library whose entry point
// <module>_initialize the host calls once per load.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#define FV_MODULE_EXPORT __attribute__((visibility("default")))

namespace host {

// Signature of a module's entry point: data block, its length, module handle.
using ModuleEntry = void (*)(void* block, int block_length, void* module_handle);

// Called first by every entry point: hands the block back to the loader, which
// records the module as loaded. Later code of the entry point then registers
// the module's functions and commands.
void module_entry(std::string_view module, void* block, int block_length, void* module_handle);

// The modules in load order: fv_common first, then as the layout lists them.
const std::vector<std::string>& standard_modules();

// Loads <dir>/<name>.so, resolves <name>_initialize and calls it. Loading a
// module twice calls its initializer again. Throws HostError naming the
// library or the entry point when either is missing.
void load_module(const std::string& dir, const std::string& name);
// Loads every standard module from dir in order.
void load_standard_modules(const std::string& dir);
// Names of the modules loaded so far, in load order (a reload appears once).
const std::vector<std::string>& loaded_modules();
// How many times each module's initializer has been called.
int module_load_count(std::string_view name);
// The build's module folder (FV_MODULE_DIR), or $FLUVANE_MODULE_DIR when set.
std::string default_module_dir();

}  // namespace host
