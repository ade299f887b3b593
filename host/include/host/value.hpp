// The value type that crosses the host's dynamic interfaces: attribute values,
// persistent data, dialog cells and calls by name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace host {

// Kinds a Value can hold; the order is the variant's index order.
enum class ValueKind : std::uint8_t {
  Nil, Bool, Int, Real, Text, Keyword, Point2, Point3, Color, Handle, List, PList
};

// A keyword such as :pipe_dia1. Stored without the colon, lower case, so that
// ":ON" typed in a journal equals :on written in code.
struct Keyword {
  std::string name;
  Keyword() = default;
  explicit Keyword(std::string_view n);
  bool operator==(const Keyword&) const = default;
  auto operator<=>(const Keyword&) const = default;
};

struct Point2 {
  double x = 0, y = 0;
  bool operator==(const Point2&) const = default;
};

struct Point3 {
  double x = 0, y = 0, z = 0;
  bool operator==(const Point3&) const = default;
};

// A host colour value: RGB in 0..1, its own kind so that it never equals -1 or
// a point (FV_COLOR "C" holds either -1 or a colour).
struct Color {
  double r = 0, g = 0, b = 0;
  bool operator==(const Color&) const = default;
};

// What a handle refers to. Tree objects are Object; faces, edges, vertices and
// coordinate systems are elements of a part instance; 2D elements belong to a
// workplane; the rest are UI and preview objects kept by the host.
enum class HandleKind : std::uint8_t {
  None, Object, Face, Edge, Vertex, Elem2D, CoordSys, Polestar, Quickview, Feedback, Annotation
};

// An opaque handle. Equality is identity: same kind, same object, same element.
struct Handle {
  HandleKind kind = HandleKind::None;
  std::uint64_t obj = 0;   // tree object id (part instance, workplane, ...) or preview id
  std::uint64_t elem = 0;  // element id inside the object, 0 for the object itself
  bool valid() const { return kind != HandleKind::None; }
  explicit operator bool() const { return valid(); }
  bool operator==(const Handle&) const = default;
  auto operator<=>(const Handle&) const = default;
};

class Value;
using List = std::vector<Value>;
// A property list: ordered key/value pairs, keys usually keywords or texts.
using PList = std::vector<std::pair<Value, Value>>;

class Value {
public:
  using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string, Keyword,
                               Point2, Point3, Color, Handle, List, PList>;

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  Value(int i) : v_(std::int64_t{i}) {}
  Value(long i) : v_(std::int64_t{i}) {}
  Value(long long i) : v_(std::int64_t{i}) {}
  Value(unsigned i) : v_(std::int64_t{i}) {}
  Value(double d) : v_(d) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(Keyword k) : v_(std::move(k)) {}
  Value(Point2 p) : v_(p) {}
  Value(Point3 p) : v_(p) {}
  Value(Color c) : v_(c) {}
  Value(Handle h) : v_(h) {}
  Value(List l) : v_(std::move(l)) {}
  Value(PList p) : v_(std::move(p)) {}

  static Value kw(std::string_view name) { return Value(Keyword(name)); }

  ValueKind kind() const { return static_cast<ValueKind>(v_.index()); }
  bool is_nil() const { return kind() == ValueKind::Nil; }
  // Lisp truth: everything but nil and false is true.
  bool truthy() const { return !is_nil() && !(is_bool() && !as_bool()); }
  explicit operator bool() const { return truthy(); }

  bool is_bool() const { return kind() == ValueKind::Bool; }
  bool is_int() const { return kind() == ValueKind::Int; }
  bool is_real() const { return kind() == ValueKind::Real; }
  bool is_number() const { return is_int() || is_real(); }
  bool is_text() const { return kind() == ValueKind::Text; }
  bool is_keyword() const { return kind() == ValueKind::Keyword; }
  bool is_keyword(std::string_view name) const;
  bool is_point2() const { return kind() == ValueKind::Point2; }
  bool is_point3() const { return kind() == ValueKind::Point3; }
  bool is_color() const { return kind() == ValueKind::Color; }
  bool is_handle() const { return kind() == ValueKind::Handle; }
  bool is_list() const { return kind() == ValueKind::List; }
  bool is_plist() const { return kind() == ValueKind::PList; }

  // Accessors throw std::bad_variant_access on the wrong kind.
  bool as_bool() const { return std::get<bool>(v_); }
  std::int64_t as_int() const { return std::get<std::int64_t>(v_); }
  double as_real() const { return std::get<double>(v_); }
  // Integer or real as a double.
  double as_number() const { return is_int() ? static_cast<double>(as_int()) : as_real(); }
  const std::string& as_text() const { return std::get<std::string>(v_); }
  const Keyword& as_keyword() const { return std::get<Keyword>(v_); }
  const Point2& as_point2() const { return std::get<Point2>(v_); }
  const Point3& as_point3() const { return std::get<Point3>(v_); }
  const Color& as_color() const { return std::get<Color>(v_); }
  const Handle& as_handle() const { return std::get<Handle>(v_); }
  const List& as_list() const { return std::get<List>(v_); }
  List& as_list() { return std::get<List>(v_); }
  const PList& as_plist() const { return std::get<PList>(v_); }
  PList& as_plist() { return std::get<PList>(v_); }

  // Checked forms: the value, or nullptr when the kind differs.
  const std::string* text_if() const { return std::get_if<std::string>(&v_); }
  const Handle* handle_if() const { return std::get_if<Handle>(&v_); }
  const Point3* point3_if() const { return std::get_if<Point3>(&v_); }
  const List* list_if() const { return std::get_if<List>(&v_); }

  // Exact equality (Lisp `equal`): kinds must match, 10 and 10.0 differ.
  bool operator==(const Value& o) const { return v_ == o.v_; }

  const Storage& storage() const { return v_; }

private:
  Storage v_;
};

// Property-list lookup: the value stored under key, or nil.
const Value& plist_get(const PList& pl, const Value& key);
// Sets key in place (appends when absent).
void plist_put(PList& pl, const Value& key, Value v);

// The printed form `~a` uses: texts as their characters, nil as NIL, integers
// without point, reals in plain decimal with at least one digit after the point,
// keywords as ":name", points as "x,y,z" (readable back by the point input).
std::string to_display(const Value& v);
// The readable form `~s` uses: texts quoted, otherwise as to_display.
std::string to_readable(const Value& v);
// A real in the host's plain form: shortest text that reads back to the same
// double, no exponent for 1e-4 <= |x| < 1e15, at least one digit after the point.
std::string format_real(double d);

// The same three forms appended to out (no temporary text; used by format).
void append_display(std::string& out, const Value& v);
void append_readable(std::string& out, const Value& v);
void append_real(std::string& out, double d);

}  // namespace host
