// The model tree as lines a designer reads: `ls` and `tree` in the shell,
// `fluvane inspect` without --json.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace fluvane {

struct TreeRow {
  int depth = 0;     // 0 for the listed folder's children
  std::string name;  // assemblies end with "/"
  std::string kind;  // "assembly", "part", "wire part", "workplane", "annotation"
  std::string what;  // what the object is: type, standard, sizes, process data, volume
};

// Rows in columns: name indented by depth, kind, what.
std::string tree_lines(const std::vector<TreeRow>& rows);

// The objects below the object at path in the current model, to max_depth
// levels (1: its children); HostError when no object is there.
std::vector<TreeRow> model_rows(const std::string& path, int max_depth);

// The objects of an inspection (host::inspect_model), whole, with volumes.
std::vector<TreeRow> inspection_rows(const nlohmann::json& inspection);

}  // namespace fluvane
