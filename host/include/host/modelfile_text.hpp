// The reading of a model file's JSON text.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace host {

// Parses the text as nlohmann::json::parse does (the same texts accepted, the
// same values and kinds of number), in one pass and several times faster,
// handing the text of every body ("contents"[i]."body" of the top object) to
// take_body(i, text) and leaving "" in its place: bodies are most of a model
// file's bytes, and they decode on another thread while the rest is read.
// Answers nothing for a text that is no JSON (or nests deeper than a reader
// takes), which nlohmann's parser then refuses with its error and place.
std::optional<nlohmann::json> parse_model_text(std::string_view text,
                                               const std::function<void(std::size_t, std::string)>& take_body);

}  // namespace host
