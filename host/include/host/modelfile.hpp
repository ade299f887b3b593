// Model files: the whole model in one versioned file (tree, names, sysids,
// colours, attributes, element names, workplanes with their 2D geometry and the
// B-rep geometry), STEP export, and the JSON inspection of a model.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace host {

// Writes the current model atomically. Throws HostError naming the path.
void save_model(const std::string& path);
// Replaces the current model by the file's. A corrupt, truncated or foreign
// file throws HostError with a clear text and leaves the current model as it was.
void load_model(const std::string& path);
// STEP AP214 of the current model: part names, assembly structure, colours.
void export_step(const std::string& path);
// The current model as the JSON that `fluvane inspect --json` prints.
nlohmann::json inspect_model();

}  // namespace host
