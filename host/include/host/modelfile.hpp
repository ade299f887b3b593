// Model files: the whole model in one versioned file (tree, names, sysids,
// colours, attributes, element names, workplanes with their 2D geometry and the
// B-rep geometry), STEP export, and the JSON inspection of a model.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "host/value.hpp"

namespace host {

// The bodies of model files and packages are sealed with a key of this
// user's ("model-key" beside the default persistent-data file, made on the
// first save): only bodies sealed with it are read with the quick checks,
// every other body is checked whole first. use_model_key takes the key in
// (with make, making it when there is none yet); the savers and loaders call it.
std::string model_key_path();
void use_model_key(bool make);

// Writes the current model atomically. Throws HostError naming the path; a
// read-only file is replaced only with overwrite_read_only. Saved while a
// command runs, the objects that command made so far are named in a warning.
void save_model(const std::string& path, bool overwrite_read_only = false);
// Replaces the current model by the file's. A corrupt, truncated or foreign
// file throws HostError with a clear text and leaves the current model as it was.
void load_model(const std::string& path);
// Part packages: one part (its contents with geometry, element ids,
// attributes, element names, coordinate systems; its name, instance
// attributes and colour) in a file of the model-file kind:
//   {"format": "fluvane-package", "version": 1, "contents": [c], "part": {...}}
// save_package writes the part (handle or path; HostError when it is none).
void save_package(const Value& part, const std::string& path);
// Adds the package's part under the root with a new sysid: its own name when
// that is free there, otherwise the name followed by "_" and the smallest
// free number. Does not change the current part. A missing, corrupt or
// foreign file throws HostError and leaves the model as it was.
Handle read_package(const std::string& path);

// STEP AP214 of the current model: part names, assembly structure, colours.
// A read-only file is replaced only with overwrite_read_only.
void export_step(const std::string& path, bool overwrite_read_only = false);
// The current model as the JSON that `fluvane inspect --json` prints.
nlohmann::json inspect_model();
// One object of that inspection (path, kind, sysid, colour, attributes and,
// for a part, its geometry facts); null for a dead handle or the root.
// Without measuring, a part has no box and a volume only when it was
// measured before (the model page: integrating volumes cost two thirds of it).
nlohmann::json inspect_object(const Handle& h, bool measure = true);

}  // namespace host

namespace frame2_ui {
// Loads a part package (host::read_package) and makes its part the current
// part. An unreadable file is an ActionError and changes nothing.
host::Value load_package(const std::string& path);
}  // namespace frame2_ui
