// Entry point of the stresslink module, called by the host's loader: the
// export's settings (replaced at every load) and its dialog.
#include "host/files.hpp"
#include "host/module.hpp"
#include "host/registry.hpp"
#include "stresslink.hpp"

extern "C" FV_MODULE_EXPORT void stresslink_initialize(void* block, int block_length, void* module_handle) {
  host::module_entry("stresslink", block, block_length, module_handle);
  auto& settings = host::settings();
  const std::string folder = settings.text("stresslink_export_dir");
  settings.set("fv_stresslink_export_dir", !folder.empty() && oli::sd_inq_file_status(folder, host::FileStatus::Existence)
                                               ? host::Value(folder)
                                               : host::Value("C:/temp/STRESSLINK_Export"));
  settings.set("*node_increment*", host::Value(10));
  settings.set("*start_node_nr*", host::Value(10));
  settings.set("closing_dia", host::Value(10));
  stresslink::register_dialog();
}
