// Starting the host: installation folder, persistent data, site settings,
// modules. The `fluvane` command and the tests start the host through here.
#pragma once

#include <string>
#include <vector>

namespace host {

struct HostOptions {
  std::string install_dir;                  // empty: the shipped install/ folder
  std::string state_file;                   // empty: default_persistent_path()
  std::string module_dir;                   // empty: default_module_dir()
  std::vector<std::string> settings_files;  // read after <install>/settings/fv_settings.txt
  bool load_modules = true;
};

// The shipped installation folder of this build.
std::string default_install_dir();

// Resets the model and the UI log, sets the installation folder as the host's
// working directory, opens the persistent data, reads the site settings and
// loads the standard modules in order. Errors (a missing module, an unreadable
// settings file) throw HostError with a clear text.
void start_host(const HostOptions& opts);

// Reads one site-settings file ("key = value" lines) into the global settings.
// A malformed line or an unknown key is reported with file and line and
// skipped. Answers false when there is no such file; throws HostError naming
// it when it is there but cannot be read (a folder, a FIFO, too large).
bool read_site_settings(const std::string& path);

// Connects the dialog engine to the kernel (picks, face normals, focus tests)
// and makes it the journal runner's command driver. start_host calls it.
void install_kernel_hooks();

// Forgets what a session set in the kernel beside the model: the geometry
// mode, the loft's match line, the default resolutions. start_host calls it, so
// that a session started in a process that ran another starts as a fresh one.
void reset_kernel_session();

// The keys a site-settings file may set.
const std::vector<std::string>& site_setting_keys();

}  // namespace host
