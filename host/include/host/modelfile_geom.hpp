// The geometry side of model files: bodies with their element ids, and
// workplanes with their 2D geometry, as JSON-embeddable texts.
#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "host/model.hpp"

namespace host {

// Binary B-rep plus element-id table, base64 encoded.
std::string encode_body(const geom::Body& b);
// Throws HostError on a corrupt text.
std::shared_ptr<geom::Body> decode_body(const std::string& text);
nlohmann::json encode_workplane(const Object& wp);
void decode_workplane(Object& wp, const nlohmann::json& j);

}  // namespace host
