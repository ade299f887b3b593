// Crafted bodies in a model file: the input is a body's text (its element-id
// table and OpenCASCADE's binary shape data), framed with its checksum
// recomputed, as anyone can, as the one part of a model file and of a part
// package (as the damper feet are placed); then what a designer does with
// them: load, add the package, inspect, STEP export, the page, save.
#include "fuzz_support.hpp"
#include "host/error.hpp"
#include "host/geom/io.hpp"
#include "host/modelfile.hpp"
#include "host/text.hpp"
#include "host/view.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fvfuzz::host_once(false);
  const std::string body = host::base64(host::geom::checksummed_body(fvfuzz::as_text(data, size)));
  const std::string file =
      R"({"format":"fluvane-model","version":1,"next_sysid":2,"current_part":null,"current_wp":null,)"
      R"("contents":[{"body":")" + body + R"(","attrs":{},"elem_attrs":{},"elem_names":{},"coord_systems":{},)"
      R"("next_cs_id":1,"read_only":false}],)"
      R"("tree":{"kind":"root","name":"","sysid":"S0","attrs":{},"children":[)"
      R"({"kind":"part","name":"P","sysid":"S1","attrs":{},"wire":false,"contents":0}]}})";
  const std::string package =
      R"({"format":"fluvane-package","version":1,"contents":[{"body":")" + body +
      R"(","attrs":{},"elem_attrs":{},"elem_names":{},"coord_systems":{},"next_cs_id":1,"read_only":false}],)"
      R"("part":{"kind":"part","name":"Foot","sysid":"S1","attrs":{},"wire":false,"contents":0}})";
  auto as_file = [](const char* name, const std::string& text) {
    return fvfuzz::as_file(name, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  };
  try {
    host::load_model(as_file("model.fvm", file));
  } catch (const host::HostError&) {
    return 0;
  }
  try {
    (void)host::read_package(as_file("foot.pkg", package));
  } catch (const host::HostError&) {
  }
  (void)host::inspect_model();
  try {
    host::export_step((fvfuzz::scratch() / "model.step").string());
  } catch (const host::HostError&) {
  }
  try {
    (void)host::view_html("model");
  } catch (const host::HostError&) {
  }
  host::save_model((fvfuzz::scratch() / "saved.fvm").string());
  host::load_model((fvfuzz::scratch() / "saved.fvm").string());
  return 0;
}
