// Keyword token streams for the host operations: the option forms the
// modules and journals write (`elan::extrude :auto_direction :yes :keep_wp :no
// :sel_part P :distance d`), read by one adapter per operation that checks the
// form and calls the typed function of kernel.hpp / inquiry.hpp.
//
// A token is a host::Value: a keyword, a number, a text, a Point2 or Point3, a
// handle, a list of these, true (the symbol t) or nil. Items (parts, faces,
// edges, workplanes, 2D elements ...) are handles, path texts ("/A/B") or pick
// references (see pick_ref). Unknown tokens, missing values and tokens left
// over are an ActionError naming the operation and the offending token; the
// adapters never skip a token they do not understand.
//
// Angles are radians, lengths mm. Keywords compare as the journal makes them
// (case does not matter; hyphen and underscore differ: `:dest-space`).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/seltype.hpp"
#include "host/value.hpp"

namespace host {

// A pick reference: the list (:pick "/path" point), or (:pick "/path")
// without a point. TokenStream::item resolves it with resolve_pick for the
// kinds the operation expects (the nearest face, edge, 2D element ...).
Value pick_ref(std::string path, std::optional<Point3> point = std::nullopt);
bool is_pick_ref(const Value& v);

class TokenStream {
public:
  TokenStream(std::string op, List tokens);

  const std::string& op() const { return op_; }
  bool at_end() const { return pos_ >= toks_.size(); }
  // The next token without taking it (nil at the end).
  const Value& peek() const;
  bool peek_keyword(std::string_view kw) const;

  // Takes the keyword when it comes next.
  bool accept(std::string_view kw);
  // The keyword must come next.
  void expect(std::string_view kw);
  // One of the keywords must come next; answers its index in options.
  std::size_t choice(std::initializer_list<std::string_view> options);
  // :yes/:no (or :on/:off) -> true/false.
  bool yes_no();
  bool on_off();
  // The symbol t (true) or nil must come next and be the one wanted.
  void expect_symbol(bool t);

  double number();
  Point3 point3();
  Point2 point2();
  std::string text();
  // The value of a selection type, written by its host variable name
  // (`oli::*sd-part-seltype*`, `*sd-part-seltype*` or `sd-part-seltype`).
  SelType seltype();
  // An item: a handle, a path text naming an object, or a pick reference.
  // With a focus, the item must be of one of its kinds (a face where an edge
  // is needed is an error); without, any handle passes unchecked.
  Value item(std::vector<SelType> focus = {});
  // For inquiries: the focus only says what a pick reference resolves to; a
  // handle passes unchecked (a dead one gives the inquiry's nil answer).
  Value inq_item(std::vector<SelType> focus);
  // One item, a list of items, or several items in a row (up to the next
  // token that is no item). One item answers itself, more a list. With
  // allow_empty, nil or an empty list answers an empty list; with lenient,
  // items are read as by inq_item.
  Value items(std::vector<SelType> focus = {}, bool allow_empty = false, bool lenient = false);
  // Any one token as it stands.
  Value any();

  // No token may remain.
  void finish();
  // Throws ActionError "<op>: <what>".
  [[noreturn]] void fail(const std::string& what) const;

  // A token in the form the error texts use (texts quoted, objects by path).
  static std::string describe(const Value& v);

private:
  [[noreturn]] void wrong(std::string_view wanted) const;
  bool is_item_token(const Value& v) const;
  Value resolve_item(const Value& v, const std::vector<SelType>& focus, bool strict) const;
  const Value& take();

  std::string op_;
  List toks_;
  std::size_t pos_ = 0;
};

using TokenAdapter = std::function<Value(TokenStream&)>;

// The operations that take keyword token streams, by the name the modules
// call them (`elan_ui::create_workplane`, `oli::get_selection`, ...).
class OperationRegistry {
public:
  void define(std::string name, TokenAdapter fn);
  bool defined(std::string_view name) const;
  // Runs the adapter on the tokens; an unknown name is an ActionError
  // "Unknown operation: <name>". Empty lists answer nil.
  Value call(std::string_view name, const List& tokens) const;
  std::vector<std::string> names() const;

private:
  std::map<std::string, TokenAdapter, std::less<>> ops_;
};

// The one registry, with every adapter installed.
OperationRegistry& operations();
// Installs the adapters (idempotent); the host calls it at start-up.
void install_token_adapters();

}  // namespace host
