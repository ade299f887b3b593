// The reading of a model file's JSON text.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace host {

// A body's text: where it lies in the text parsed when it holds no escape
// (valid as long as that text), else the text unescaped.
struct BodyText {
  std::string_view in_text;
  std::optional<std::string> unescaped;
  std::string_view view() const { return unescaped ? std::string_view(*unescaped) : in_text; }
};

// Parses the text as nlohmann::json::parse does (the same texts accepted, the
// same values and kinds of number), in one pass and several times faster,
// handing the text of every body ("contents"[i]."body" of the top object) to
// take_body(i, text) and leaving "" in its place: bodies are most of a model
// file's bytes, and they decode on another thread while the rest is read,
// from where they lie. Answers nothing for a text that is no JSON (or nests
// deeper than a reader takes), which nlohmann's parser then refuses with its
// error and place.
std::optional<nlohmann::json> parse_model_text(std::string_view text,
                                               const std::function<void(std::size_t, BodyText)>& take_body);

}  // namespace host
