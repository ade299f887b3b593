// Entry point of the fv_polygon_pipe module, called by the host's loader: the
// installation and data folders, the host's major version, the component-table
// readers and record constructors, the polestar callbacks and the pipe-run
// dialog "Polygon Pipe".
#include "dialog.hpp"
#include "fv/tables.hpp"
#include "host/appui.hpp"
#include "host/files.hpp"
#include "host/format.hpp"
#include "host/module.hpp"
#include "host/number.hpp"
#include "host/registry.hpp"
#include "host/tree.hpp"

namespace fv_polygon_pipe {

namespace {

void initialize() {
  elan_ui::set_dynamic_level_of_detail_mode(Value::kw("full"));
  auto& s = host::settings();
  const std::string path = frame2_ui::sd_get_current_working_directory();
  s.set("fv_path", path);
  s.set("fv_data_path", host::format("~a/data", {Value(path)}));
  // host_major_version: the :major text of the version record, as a number
  const Value version = oli::sd_inq_version();
  Value major;
  if (version.is_plist()) major = host::plist_get(version.as_plist(), Value::kw("major"));
  if (major.is_text())
    if (auto n = host::parse_number(major.as_text())) s.set("host_major_version", *n);
  // the record constructors and the straight-pipe and elbow readers
  fv::register_table_functions(kModule);
  register_polestar_callbacks();
  register_pipe_dialog();
}

}  // namespace

}  // namespace fv_polygon_pipe

extern "C" FV_MODULE_EXPORT void fv_polygon_pipe_initialize(void* block, int block_length, void* module_handle) {
  host::module_entry("fv_polygon_pipe", block, block_length, module_handle);
  fv_polygon_pipe::initialize();
}
