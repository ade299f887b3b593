// A model file's own JSON reader against nlohmann's parser: the same texts
// taken, the same values and kinds of number, bodies handed over by index,
// and refused where the top object gives a key that hands over twice.
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/error.hpp"
#include "host/modelfile_text.hpp"

namespace {
bool same_kinds(const nlohmann::json& a, const nlohmann::json& b) {
  if (a.type() != b.type() || a.size() != b.size()) return false;
  if (a.is_structured())
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
      if (!same_kinds(*i, *j)) return false;
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::pair<std::size_t, std::string>> bodies;
  std::optional<nlohmann::json> mine;
  bool twice = false;  // refused for a key that hands over given twice
  try {
    mine = host::parse_model_text(text, [&](std::size_t i, std::string_view b) { bodies.emplace_back(i, std::string(b)); });
  } catch (const host::HostError&) {
    twice = true;
  }
  nlohmann::json theirs;
  int contents = 0, trees = 0;
  try {
    theirs = nlohmann::json::parse(text, [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
      if (depth == 1 && event == nlohmann::json::parse_event_t::key) {
        contents += parsed == "contents";
        trees += parsed == "tree";
      }
      return true;
    });
  } catch (const nlohmann::json::exception&) {
    if (mine) std::abort();  // taken here, refused there
    return 0;
  }
  // The top object's keys as nlohmann's parser meets them.
  const bool given_twice = theirs.is_object() && (contents > 1 || trees > 1);
  if (twice) {
    if (!given_twice) std::abort();
    return 0;
  }
  if (mine && given_twice) std::abort();
  // A byte order mark is left to nlohmann's parser; nesting past the limit too.
  if (!mine) {
    if (text.starts_with("\xef\xbb\xbf")) return 0;
    int depth = 0, most = 0;
    bool in_text = false;
    for (std::size_t k = 0; k < text.size(); ++k) {
      const char c = text[k];
      if (in_text) {
        if (c == '\\') ++k;
        else if (c == '"') in_text = false;
      } else if (c == '"') {
        in_text = true;
      } else if (c == '[' || c == '{') {
        most = std::max(most, ++depth);
      } else if (c == ']' || c == '}') {
        --depth;
      }
    }
    if (most > 1000) return 0;
    std::abort();  // refused here, taken there
  }
  // Bodies are handed over and read as "" in the document.
  for (const auto& [i, b] : bodies) {
    if (!theirs.is_object() || !theirs.contains("contents") || !theirs["contents"].is_array() ||
        i >= theirs["contents"].size() || !theirs["contents"][i].is_object() ||
        !theirs["contents"][i].contains("body") || !theirs["contents"][i]["body"].is_string())
      std::abort();
    theirs["contents"][i]["body"] = "";
  }
  if (mine->dump() != theirs.dump() || !same_kinds(*mine, theirs)) std::abort();
  return 0;
}
