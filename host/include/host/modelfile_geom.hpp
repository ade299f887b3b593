// The geometry side of model files: bodies with their element ids, and
// workplanes with their 2D geometry, as JSON-embeddable texts.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/model.hpp"

namespace host {

// Binary B-rep plus element-id table, base64 encoded.
std::string encode_body(const geom::Body& b);
// Throws HostError on a corrupt text.
std::shared_ptr<geom::Body> decode_body(const std::string& text);
// Decodes bodies as the caller reads the file, on its thread, as a save
// encodes them: a thread beside it cost a fifth more CPU than it saved in
// time (what one thread allocates and another frees is dear), and
// OpenCASCADE's reader and writer take a process-wide lock for every
// sub-shape, so more threads cost more still. add decodes one body's text at
// once, finish tries the bodies of unknown origin and answers them all.
class BodyDecoder {
public:
  BodyDecoder();
  ~BodyDecoder();
  BodyDecoder(const BodyDecoder&) = delete;
  BodyDecoder& operator=(const BodyDecoder&) = delete;
  // The index of the body among those added.
  std::size_t add(std::string_view text);
  // The same for a text of base64 digits throughout; nothing, and nothing
  // added, for any other (one a JSON text's escapes may yet make so).
  std::optional<std::size_t> add_if_base64(std::string_view text);
  // A body that decoded but lies far outside model space: its index and why.
  struct Outside {
    std::size_t index;
    std::string why;
  };
  // A body whose check was held up in every attempt (geom::first_undecodable):
  // not known to be damaged.
  struct NotChecked : HostError {
    using HostError::HostError;
  };
  // The bodies in the order added; a corrupt text throws HostError for the
  // first one in that order, its index in `failed` (NotChecked for one not
  // checked). With outside given, a body far outside model space is left out
  // (null) and listed there instead.
  std::vector<std::shared_ptr<geom::Body>> finish(std::size_t& failed, std::vector<Outside>* outside = nullptr);

private:
  struct Work;
  std::unique_ptr<Work> work_;
};

nlohmann::json encode_workplane(const Object& wp);
void decode_workplane(Object& wp, const nlohmann::json& j);

}  // namespace host
