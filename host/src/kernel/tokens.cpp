// Keyword token streams and the registry of operations that read them.
#include "host/tokens.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "host/error.hpp"
#include "host/geom/frame.hpp"
#include "host/geom/sketch.hpp"
#include "host/inquiry.hpp"
#include "host/model.hpp"
#include "host/nearest.hpp"
#include "host/tree.hpp"
#include "host/vec.hpp"
#include "internal.hpp"
#include "tokens_internal.hpp"

namespace host {

namespace {

// Maps operation names to adapters and gives each adapter a cursor over its argument tokens.
// OperationRegistry::call looks the name up, builds a TokenStream on a copy of the tokens, runs
// the adapter and then requires the stream to be used up. The typed readers check the token at
// pos_, step past it on a match and otherwise throw an ActionError that starts with the
// operation's name. Item readers go through resolve_item, which turns pick references and
// pathnames into handles against the current model. operations() installs the adapter groups
// before it hands out the shared registry.
const Value& pick_kw() {
  static const Value k = Value::kw("pick");
  return k;
}

// Joins the names for an error text: three types give "A, B or C", two give "A or B".
std::string focus_names(const std::vector<SelType>& focus) {
  std::string s;
  for (std::size_t i = 0; i < focus.size(); ++i) {
    if (i) s += i + 1 == focus.size() ? " or " : ", ";
    s += seltype_name(focus[i]);
  }
  return s;
}

// What kind of item a handle is, for error texts.
std::string item_kind_name(const Handle& h) {
  switch (h.kind) {
    case HandleKind::Face: return "a face";
    case HandleKind::Edge: return "an edge";
    case HandleKind::Vertex: return "a vertex";
    case HandleKind::Elem2D: return "a 2D element";
    case HandleKind::CoordSys: return "a coordinate system";
    case HandleKind::Object: {
      const Object* o = model().get(h);
      if (!o) return "a deleted object";
      switch (o->kind) {
        case ObjKind::Root:
        case ObjKind::Assembly: return "an assembly";
        case ObjKind::Part: return "a part";
        case ObjKind::Workplane: return "a workplane";
        case ObjKind::Annotation: return "an annotation";
      }
      return "an object";
    }
    default: return "a handle";
  }
}

// Whether a live 2D element is of a 2D selection type.
bool elem2d_fits(const Handle& h, SelType t) {
  const Object* wp = model().get(h.obj);
  if (!wp || wp->kind != ObjKind::Workplane || !wp->sketch) return false;
  const geom::Element* e = wp->sketch->find(h.elem);
  if (!e) return false;
  // A vertex is judged by the element's own kind; the other 2D types are judged by membership in
  // the sketch's selection for that type.
  if (t == SelType::MatchVertex2d) return e->kind == geom::ElementKind::Vertex;
  const auto k = kernel::select2d_of(t);
  if (!k) return false;
  auto ids = wp->sketch->select(*k);
  return std::find(ids.begin(), ids.end(), h.elem) != ids.end();
}

// Whether h satisfies t; resolve_item calls it once per focus type. The root counts as an
// assembly, and a handle whose object is gone fits nothing.
bool fits(const Handle& h, SelType t) {
  switch (h.kind) {
    case HandleKind::Object: {
      const Object* o = model().get(h);
      if (!o) return false;
      return (t == SelType::Part && o->kind == ObjKind::Part) ||
             (t == SelType::Assembly && (o->kind == ObjKind::Assembly || o->kind == ObjKind::Root)) ||
             (t == SelType::Workplane && o->kind == ObjKind::Workplane) ||
             (t == SelType::Annotation3d && o->kind == ObjKind::Annotation);
    }
    case HandleKind::Face:
    case HandleKind::Edge: {
      // Rejects types that are neither face nor edge before the costlier listing of the whole
      // part.
      if (!seltype_is_face(t) && !seltype_is_edge(t)) return false;
      // A face fits Cylinder, say, when it appears among the part's cylinders. The true is the
      // wire flag that :allow_wire_part sets in get_selection, so it is on for every fit test.
      List all = oli::get_selection_in_part(t, Model::obj_handle(h.obj), true);
      return std::find(all.begin(), all.end(), Value(h)) != all.end();
    }
    case HandleKind::Elem2D: return seltype_is_2d(t) && elem2d_fits(h, t);
    case HandleKind::CoordSys: {
      if (t != SelType::CoordSys) return false;
      return !oli::sd_inq_coord_sys_origin(h).is_nil();
    }
    default: return false;
  }
}

// A pick of a 2D vertex (made by a split): on the workplane at path, or on
// the current workplane when path names none; the point must lie on it
// within the typed tolerance.
Value match_vertex_at(const std::string& path, const std::optional<Point3>& at) {
  if (!at) return {};
  const Object* wp = model().get(model().pathname_to_obj(path));
  // A path that leads to something other than a workplane also falls back to the current one.
  if (!wp || wp->kind != ObjKind::Workplane) wp = model().get(model().current_wp());
  if (!wp || !wp->sketch) return {};
  const Point3 l = wp->frame->to_local(*at);
  // In the workplane's frame z is the height above the plane, so this rejects points off it on
  // either side.
  if (std::abs(l.z) > tol::typed) return {};
  auto id = wp->sketch->vertex_at(Point2{l.x, l.y}, tol::typed);
  return id ? Value(Handle{HandleKind::Elem2D, wp->id, *id}) : Value();
}

// A pick of a coordinate system: the one whose origin lies nearest the point
// among the parts at or below path (as near within the typed tolerance: the
// first in tree order).
Value coord_sys_at(const std::string& path, const std::optional<Point3>& at) {
  const Handle scope = model().pathname_to_obj(path);
  if (!at || !scope) return {};
  host::Nearest<Value> nearest;
  for (const Handle& h : model().tree(scope)) {
    for (const Value& cs : oli::get_selection_in_part(SelType::CoordSys, h)) {
      Value o = oli::sd_inq_coord_sys_origin(cs);
      // A coordinate system whose origin cannot be read is passed over.
      if (o.is_point3()) nearest.offer(oli::sd_vec_length(oli::sd_vec_subtract(o.as_point3(), *at)), cs);
    }
  }
  return nearest.best().value_or(Value());
}

}  // namespace

Value pick_ref(std::string path, std::optional<Point3> point) {
  List l{pick_kw(), Value(std::move(path))};
  if (point) l.emplace_back(*point);
  return l;
}

// The size is tested before the entries are indexed. The test must stay strict, because items()
// uses it to tell a single pick from a list of items.
bool is_pick_ref(const Value& v) {
  const List* l = v.list_if();
  return l && (l->size() == 2 || l->size() == 3) && (*l)[0] == pick_kw() && (*l)[1].is_text() &&
         (l->size() == 2 || (*l)[2].is_point3());
}

// ------------------------------------------------------------------ stream

TokenStream::TokenStream(std::string op, List tokens) : op_(std::move(op)), toks_(std::move(tokens)) {}

// Renders a token for error texts: a pick as "path @ point", an object as its pathname, anything
// else in readable form.
std::string TokenStream::describe(const Value& v) {
  if (is_pick_ref(v)) {
    const List& l = v.as_list();
    return l[1].as_text() + (l.size() == 3 ? " @ " + to_display(l[2]) : std::string());
  }
  if (const Handle* h = v.handle_if(); h && h->kind == HandleKind::Object) {
    Value p = oli::sd_inq_obj_pathname(v);
    if (p.is_text()) return p.as_text();
  }
  return to_readable(v);
}

// Throws in every case. The readers rely on this: after wrong() they go straight on to take().
void TokenStream::fail(const std::string& what) const { throw ActionError(op_ + ": " + what); }

void TokenStream::wrong(std::string_view wanted) const {
  // pos_ still stands on the offending token, so the one before it gives the context. With a
  // single token read and none left, number() reports a missing value after that token.
  const std::string after = pos_ > 0 ? " after " + describe(toks_[pos_ - 1]) : std::string();
  if (at_end()) fail("missing value: " + std::string(wanted) + " expected" + after + " at the end");
  fail("unknown token " + describe(toks_[pos_]) + after + " (" + std::string(wanted) + " expected)");
}

// At the end this yields nil, which looks just like a real nil token, so callers that care must
// ask at_end() as well.
const Value& TokenStream::peek() const {
  static const Value nil;
  return at_end() ? nil : toks_[pos_];
}

bool TokenStream::peek_keyword(std::string_view kw) const { return !at_end() && toks_[pos_].is_keyword(kw); }

// Has no bounds check: the caller must have ruled out at_end(). The reference points into toks_.
const Value& TokenStream::take() { return toks_[pos_++]; }

bool TokenStream::accept(std::string_view kw) {
  if (!peek_keyword(kw)) return false;
  ++pos_;
  return true;
}

void TokenStream::expect(std::string_view kw) {
  if (!accept(kw)) wrong(":" + Keyword(kw).name);
}

// Returns the index of the option that matched. Adapters switch on that index, so reordering an
// option list changes what a form does. The names are collected along the way, so a failure can
// list them all.
std::size_t TokenStream::choice(std::initializer_list<std::string_view> options) {
  std::size_t i = 0;
  std::string names;
  for (std::string_view o : options) {
    if (accept(o)) return i;
    if (i) names += i + 1 == options.size() ? " or " : ", ";
    names += ":" + Keyword(o).name;
    ++i;
  }
  wrong(names);
}

bool TokenStream::yes_no() { return choice({"yes", "no"}) == 0; }
bool TokenStream::on_off() { return choice({"on", "off"}) == 0; }

void TokenStream::expect_symbol(bool t) {
  const Value& v = peek();
  // The at_end() test keeps a missing token from passing as nil.
  if (!at_end() && (t ? (v.is_bool() && v.as_bool()) : v.is_nil())) {
    ++pos_;
    return;
  }
  wrong(t ? "t" : "nil");
}

double TokenStream::number() {
  if (at_end() || !peek().is_number()) wrong("a number");
  return take().as_number();
}

Point3 TokenStream::point3() {
  if (at_end() || !peek().is_point3()) wrong("a 3D point x,y,z");
  return take().as_point3();
}

Point2 TokenStream::point2() {
  if (at_end() || !peek().is_point2()) wrong("a 2D point u,v");
  return take().as_point2();
}

std::string TokenStream::text() {
  if (at_end() || !peek().is_text()) wrong("a text");
  return take().as_text();
}

// Reads a type name with or without package prefix and asterisks: "oli::*part*" loses five
// characters to become "*part*", then its first and last to become "part". pos_ moves only when
// the name is known.
SelType TokenStream::seltype() {
  if (!at_end() && peek().is_text()) {
    std::string_view n = peek().as_text();
    if (n.starts_with("oli::")) n.remove_prefix(5);
    else if (n.starts_with("elan::")) n.remove_prefix(6);
    // The length test leaves "*" and "**" as they are, since nothing would remain between the
    // asterisks.
    if (n.size() > 2 && n.front() == '*' && n.back() == '*') n = n.substr(1, n.size() - 2);
    if (auto t = seltype_from_name(n)) {
      ++pos_;
      return *t;
    }
  }
  wrong("a selection type");
}

Value TokenStream::any() {
  if (at_end()) wrong("a value");
  return take();
}

// Decides where a run of items ends in items(): a keyword, number or text without a leading slash
// stops it.
bool TokenStream::is_item_token(const Value& v) const {
  return v.is_handle() || is_pick_ref(v) || (v.is_text() && !v.as_text().empty() && v.as_text().front() == '/');
}

// Turns one item token into a handle value without moving pos_. Callers step past the token
// afterwards, so a failure can still name the token before it.
Value TokenStream::resolve_item(const Value& v, const std::vector<SelType>& focus, bool strict) const {
  const std::string after = pos_ > 0 ? " after " + describe(toks_[pos_ - 1]) : std::string();
  Value item;
  if (is_pick_ref(v)) {
    const List& l = v.as_list();
    std::optional<Point3> at;
    if (l.size() == 3) at = l[2].as_point3();
    // A lone CoordSys or MatchVertex2d focus has its own lookup by point. These return at once, as
    // the lookup itself yields the right kind.
    if (focus.size() == 1 && focus[0] == SelType::CoordSys) {
      item = coord_sys_at(l[1].as_text(), at);
      if (item.is_nil()) fail("no coordinate system at " + describe(v) + after);
      return item;
    }
    if (focus.size() == 1 && focus[0] == SelType::MatchVertex2d) {
      item = match_vertex_at(l[1].as_text(), at);
      if (item.is_nil()) fail("no 2D vertex at " + describe(v) + after);
      return item;
    }
    PickAnswer a = resolve_pick(l[1].as_text(), at, focus);
    if (!a.error.empty()) fail(a.error + after);
    item = a.item;
  } else if (v.is_text()) {
    Handle h = model().pathname_to_obj(v.as_text());
    if (!h) fail("no object at path " + v.as_text() + after);
    item = h;
  } else if (v.is_handle()) {
    item = v;
  } else {
    fail("unknown token " + describe(v) + after + " (an item expected)");
  }
  // A lenient caller gets the item untested, even if it is deleted or of another kind.
  if (focus.empty() || !strict) return item;
  const Handle h = handle_of(item);
  // Checked before the focus, so that a deleted item is reported as gone and not as the wrong
  // kind.
  if (!model().alive(h)) fail(describe(v) + after + " no longer exists");
  for (SelType t : focus)
    if (fits(h, t)) return item;
  fail("wrong item" + after + ": " + item_kind_name(h) + " where " + focus_names(focus) + " is needed");
}

Value TokenStream::item(std::vector<SelType> focus) {
  if (at_end() || !is_item_token(peek())) wrong(focus.empty() ? "an item" : focus_names(focus));
  Value v = resolve_item(peek(), focus, true);
  ++pos_;
  return v;
}

// Like item(), but without the test against focus. The focus still steers how a pick is resolved.
Value TokenStream::inq_item(std::vector<SelType> focus) {
  if (at_end() || !is_item_token(peek())) wrong(focus.empty() ? "an item" : focus_names(focus));
  Value v = resolve_item(peek(), focus, false);
  ++pos_;
  return v;
}

// Accepts one list token or a run of item tokens, and the result keeps the difference: a list
// token gives a list even for one item, while a run of one gives the bare item and a run of two a
// list. Callers that test is_list() depend on this.
Value TokenStream::items(std::vector<SelType> focus, bool allow_empty, bool lenient) {
  // A pick reference is itself a list and must be read as one item.
  if (!at_end() && peek().is_list() && !is_pick_ref(peek())) {
    const List& l = peek().as_list();
    if (l.empty() && !allow_empty) wrong(focus.empty() ? "an item" : focus_names(focus));
    List out;
    for (const Value& v : l) {
      if (!is_item_token(v)) fail("unknown token " + describe(v) + " in the list (an item expected)");
      out.push_back(resolve_item(v, focus, !lenient));
    }
    ++pos_;
    return out;
  }
  // An inquiry that found nothing returns nil, so nil is taken as an empty list where empty is
  // allowed.
  if (allow_empty && !at_end() && peek().is_nil()) {
    ++pos_;
    return List{};
  }
  // The first item is compulsory here; with no item token the reader throws.
  List out{lenient ? inq_item(focus) : item(focus)};
  while (!at_end() && is_item_token(peek())) out.push_back(lenient ? inq_item(focus) : item(focus));
  return out.size() == 1 ? out.front() : Value(std::move(out));
}

// Does nothing once the tokens are used up, so an adapter may call it before acting and call() may
// repeat it.
void TokenStream::finish() {
  if (at_end()) return;
  std::string left;
  // Shows at most four tokens: six left over give four followed by " ...".
  for (std::size_t i = pos_; i < toks_.size() && i < pos_ + 4; ++i) left += (left.empty() ? "" : " ") + describe(toks_[i]);
  if (toks_.size() > pos_ + 4) left += " ...";
  fail(std::string(toks_.size() - pos_ == 1 ? "token" : "tokens") + " left over: " + left);
}

// ------------------------------------------------------------------ registry

void OperationRegistry::define(std::string name, TokenAdapter fn) { ops_[std::move(name)] = std::move(fn); }

bool OperationRegistry::defined(std::string_view name) const { return ops_.find(name) != ops_.end(); }

Value OperationRegistry::call(std::string_view name, const List& tokens) const {
  auto it = ops_.find(name);
  if (it == ops_.end()) throw ActionError("Unknown operation: " + std::string(name));
  TokenStream ts(it->first, tokens);
  Value r = it->second(ts);
  // Catches leftovers when an adapter returns without finishing. By then its action has run, so an
  // adapter that changes the model should call finish() first.
  ts.finish();
  // Callers see one form of "nothing found": an empty list comes back as nil.
  if (const List* l = r.list_if(); l && l->empty()) return {};
  return r;
}

std::vector<std::string> OperationRegistry::names() const {
  std::vector<std::string> out;
  for (const auto& [n, f] : ops_) out.push_back(n);
  return out;
}

namespace {
OperationRegistry& registry() {
  static OperationRegistry r;
  return r;
}
}  // namespace

// Concurrent first callers wait until the groups are defined. If a definition throws, the flag
// stays unset and the next call tries again.
void install_token_adapters() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Must use registry() here: operations() would re-enter this call_once.
    OperationRegistry& r = registry();
    tokens::define_workplane_ops(r);
    tokens::define_model_ops(r);
    tokens::define_select_ops(r);
    tokens::define_tree_ops(r);
    tokens::define_doc3d_ops(r);
  });
}

OperationRegistry& operations() {
  install_token_adapters();
  return registry();
}

}  // namespace host
