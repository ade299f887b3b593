// The page's parts: its scene record as the model stands, and the page
// around a scene record and its binary glTF. Knows the model tree.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mesh.hpp"

namespace host::view {

// The scene record of the current model (host/view.hpp's view_scene), and in
// `meshes` the parts with faces to tessellate, in the record's order.
nlohmann::json scene_of(const std::string& title, std::vector<MeshPart>& meshes);

// The self-contained page: the scene record (its JSON text), the glTF as
// base64 and the bundled viewer script.
std::string page_of(const std::string& title, const std::string& scene, const std::string& glb);

}  // namespace host::view
