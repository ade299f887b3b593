// A tiny module for the loader tests: registers one operation by name and
// counts how often its initializer ran.
#include "host/module.hpp"
#include "host/registry.hpp"

extern "C" FV_MODULE_EXPORT void fv_testmodule_initialize(void* block, int block_length, void* handle) {
  host::module_entry("fv_testmodule", block, block_length, handle);
  host::functions().define(
      "fv_testmodule_twice",
      [](const host::List& args) -> host::Value {
        if (args.size() != 1 || !args[0].is_int()) return {};
        return args[0].as_int() * 2;
      },
      "fv_testmodule");
}
