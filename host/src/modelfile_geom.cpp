#include "host/modelfile_geom.hpp"

#include "host/error.hpp"
#include "host/geom/body.hpp"

namespace host {

// Replaced by the B-rep encoding as soon as the kernel's body IO lands.
std::string encode_body(const geom::Body&) { throw HostError("saving geometry is not available yet"); }
std::shared_ptr<geom::Body> decode_body(const std::string&) {
  throw HostError("loading geometry is not available yet");
}
nlohmann::json encode_workplane(const Object&) { return nullptr; }
void decode_workplane(Object&, const nlohmann::json&) {}

nlohmann::json inspect_model() { return nlohmann::json::object(); }
void export_step(const std::string&) { throw HostError("STEP export is not available yet"); }

}  // namespace host
