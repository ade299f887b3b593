// The reading of a model file's JSON text.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace host {

// A place in a JSON text and the reading of what lies there, as
// nlohmann::json::parse reads it, for a reader that knows the layout a model
// file is written in: it reads what it expects piece by piece and goes back
// where the text holds anything else. A text that is no JSON throws Refused.
class JsonCursor {
public:
  struct Refused {};
  explicit JsonCursor(std::string_view text);
  const char* pos() const { return p_; }
  const char* end() const { return end_; }
  void go(const char* p) { p_ = p; }
  void skip_space();
  // The next character; Refused at the end.
  char next() const;
  // After spaces: whether c comes, taken if so.
  bool eat(char c);
  // After spaces: whether the key k (written without escapes) and its colon
  // come, taken if so.
  bool key(std::string_view k);
  // After spaces: a text without escapes, where it lies; nothing (and nothing
  // taken) for anything else.
  std::optional<std::string_view> plain_text();
  // After spaces: the characters from a quote up to the next one, whatever
  // they are (the caller knows what it takes: a body's digits), taken with
  // both quotes; nothing (and nothing taken) without them.
  std::optional<std::string_view> quoted_run();
  // A text at the cursor, unescaped into out.
  void text(std::string& out);
  // Any value at the cursor, at the depth given, as nlohmann's parser makes it.
  nlohmann::json value(int depth);
  nlohmann::json number();

private:
  friend std::optional<nlohmann::json> parse_model_text(std::string_view,
                                                        const std::function<void(std::size_t, std::string_view)>&,
                                                        const std::function<bool(std::size_t, JsonCursor&)>&,
                                                        const std::function<bool(JsonCursor&)>&);
  // The object or array at the cursor, each member (its key given) or
  // element read by the callable.
  template <class Member>
  nlohmann::json object(int depth, Member&& member);
  template <class Element>
  nlohmann::json array(int depth, Element&& element);
  // The whole text as one value, objects at the top read by `top`.
  nlohmann::json document(int depth, const std::function<nlohmann::json(int)>& top);
  template <class Object>
  nlohmann::json value_with(int depth, Object&& object);
  void expect(char c);
  void literal(std::string_view word);
  void digits();
  unsigned code_unit();
  void utf8();
  void skip_run();
  const char* p_;
  const char* end_;
};

// Parses the text as nlohmann::json::parse does (the same texts accepted, the
// same values and kinds of number), in one pass and several times faster,
// handing the text of every body ("contents"[i]."body" of the top object) to
// take_body(i, text) and leaving "" in its place: bodies are most of a model
// file's bytes, and they decode as they come, from where they lie (a text
// holding an escape is handed over unescaped, valid during the call). An entry that take_entry(i, cursor at its "{") reads
// whole (answering true, the cursor past it) is null in the document; one it
// does not is read as any other; so is the top object's "tree" with
// take_tree(cursor at its "{"). Answers nothing for a text that is no JSON
// (or nests deeper than check_json_depth allows), which parse_json then
// refuses with its error and place. The top object's "contents" or "tree"
// given twice throws HostError: what the first handed over is not the last's.
std::optional<nlohmann::json> parse_model_text(std::string_view text,
                                               const std::function<void(std::size_t, std::string_view)>& take_body,
                                               const std::function<bool(std::size_t, JsonCursor&)>& take_entry = {},
                                               const std::function<bool(JsonCursor&)>& take_tree = {});

}  // namespace host
