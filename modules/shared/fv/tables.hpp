// Component tables: the records of one table row, the current table lists that
// every module shares, and the readers that fill them from the data folder.
//
// A table file follows the grammar of fv/table_grammar.hpp. A record holds the
// texts of its row exactly as read; a field whose column is missing in the row
// is absent. Values are read as numbers only where they are used, through
// table_number(), which reports a value that is not a number with its file and
// line. Nothing read from a table is ever evaluated.
//
// The current lists exist once in the process (this library is linked by every
// module): a read in any module replaces them for every command.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/value.hpp"

namespace fv {

// One field of a table row: the text as read, or absent (no column). Used like
// std::optional<std::string>: test with `if (f)`, read the text with `*f` (a
// view valid as long as the field), compare with `==` against texts (an absent
// field equals no text) or std::nullopt. Texts of up to 15 bytes, which is
// nearly every table value, are held in place, longer ones on the heap; copies
// are deep, so a field never depends on the list it came from.
#define FV_FIELD_INLINE [[gnu::always_inline]] inline
class Field {
public:
  Field() noexcept { clear(); }
  Field(std::nullopt_t) noexcept { clear(); }
  FV_FIELD_INLINE Field(std::string_view text) { assign(text); }
  Field(const char* text) { assign(std::string_view(text)); }
  Field(const std::string& text) { assign(std::string_view(text)); }
  Field(const Field& o) {
    if (o.on_heap())
      assign_heap(*o);
    else
      std::memcpy(rep_, o.rep_, sizeof rep_);
  }
  FV_FIELD_INLINE Field(Field&& o) noexcept {
    std::memcpy(rep_, o.rep_, sizeof rep_);
    o.clear();
  }
  FV_FIELD_INLINE Field& operator=(const Field& o) {
    if (this == &o) return *this;
    if (on_heap() || o.on_heap()) {
      Field copy(o);
      swap(copy);
    } else {
      std::memcpy(rep_, o.rep_, sizeof rep_);
    }
    return *this;
  }
  FV_FIELD_INLINE Field& operator=(Field&& o) noexcept {
    if (this == &o) return *this;
    if (on_heap()) free_heap();
    std::memcpy(rep_, o.rep_, sizeof rep_);
    o.clear();
    return *this;
  }
  FV_FIELD_INLINE ~Field() {
    if (on_heap()) free_heap();
  }

  bool has_value() const noexcept { return tag() != kAbsent; }
  explicit operator bool() const noexcept { return has_value(); }
  // The text; empty for an absent field.
  std::string_view operator*() const noexcept {
    if (on_heap()) return heap_text();
    return std::string_view(reinterpret_cast<const char*>(rep_), has_value() ? tag() - 1u : 0u);
  }
  // Replaces the field by the text.
  FV_FIELD_INLINE void set(std::string_view text) {
    reset();
    assign(text);
  }
  // The text; std::bad_optional_access for an absent field.
  std::string_view value() const {
    if (!has_value()) throw std::bad_optional_access();
    return **this;
  }
  std::string str() const { return std::string(**this); }
  void reset() noexcept {
    if (on_heap()) free_heap();
    clear();
  }
  void swap(Field& o) noexcept {
    unsigned char tmp[sizeof rep_];
    std::memcpy(tmp, rep_, sizeof rep_);
    std::memcpy(rep_, o.rep_, sizeof rep_);
    std::memcpy(o.rep_, tmp, sizeof rep_);
  }

  friend bool operator==(const Field& a, const Field& b) noexcept {
    return a.has_value() == b.has_value() && *a == *b;
  }
  friend bool operator==(const Field& a, std::string_view b) noexcept { return a.has_value() && *a == b; }
  friend bool operator==(const Field& a, const std::string& b) noexcept { return a == std::string_view(b); }
  friend bool operator==(const Field& a, const char* b) noexcept { return a == std::string_view(b); }
  friend bool operator==(const Field& a, std::nullopt_t) noexcept { return !a.has_value(); }

private:
  // rep_[15] tells the form: 0 absent; 1..16 the text in rep_[0..14], its
  // length + 1; kHeap a heap copy whose pointer and length are in rep_[0..12).
  static constexpr unsigned char kAbsent = 0;
  static constexpr unsigned char kHeap = 0xFF;
  static constexpr std::size_t kInline = 15;

  unsigned char tag() const noexcept { return rep_[kInline]; }
  bool on_heap() const noexcept { return tag() == kHeap; }
  void clear() noexcept { std::memset(rep_, 0, sizeof rep_); }
  FV_FIELD_INLINE void assign(std::string_view text) {
    if (text.size() > kInline) return assign_heap(text);
    clear();
    std::memcpy(rep_, text.data(), text.size());
    rep_[kInline] = static_cast<unsigned char>(text.size() + 1);
  }
  void assign_heap(std::string_view text);
  std::string_view heap_text() const noexcept;
  void free_heap() noexcept;

  alignas(8) unsigned char rep_[16];
};
static_assert(sizeof(Field) == 16);
#undef FV_FIELD_INLINE

std::ostream& operator<<(std::ostream& os, const Field& f);
// The distinct keys of a table, in order of first appearance.
using KeyList = std::vector<std::string>;

// Where a row was read: the full path of its table file and its physical line
// number. Null and 0 for a record made by a constructor. The path texts are kept
// for the life of the process (one per table file read), so an origin stays
// valid whatever happens to the lists.
struct RowOrigin {
  const std::string* file = nullptr;
  std::size_t line = 0;
};

// ---- records ----
// Fields in column order; `origin` is not part of a record's value (== ignores it).

struct straight_all {
  Field d1{}, dy{}, t1{}, stat{};  // key, outside diameter, wall, standard mark ("s"/"S")
  RowOrigin origin{};
};

struct elbow_all {
  Field d1{}, dy{}, t1{}, rad{}, stat{};  // rad: bend radius of the centre line
  RowOrigin origin{};
};

struct tee_all {
  Field d1{}, dy{}, t1{}, d2{}, dy2{}, t2{}, r{}, c{}, m{}, stat{};
  int rev1 = 0;  // 0 for a row as read, 1 for its copy with the two ends swapped
  RowOrigin origin{};
};

struct reducer_all {
  Field d1{}, dy{}, t1{}, d2{}, dy2{}, t2{}, l{}, stat{};
  RowOrigin origin{};
};

struct cap1_all {  // "Semiphere", "SMS 482 (DIN)", "SMS 483", "SMS 895", "DIN 2617"
  Field d1{}, dy{}, t1{}, stat{};
  RowOrigin origin{};
};
struct cap2_all {  // "Tank"
  Field d1{}, dy{}, t1{}, rread{}, stat{};
  RowOrigin origin{};
};
struct cap3_all {  // "Flat SMS 484"
  Field d1{}, dy{}, rread{}, t1{}, stat{};
  RowOrigin origin{};
};
struct cap4_all {  // "Plate(Tallriksgavel)"
  Field d1{}, dy{}, t1{}, bread{}, h00{}, stat{};
  RowOrigin origin{};
};
struct cap5_all {  // "Cap(Kalott)": column 4 of its table is read into no field
  Field d1{}, dy{}, t1{}, stat{};
  RowOrigin origin{};
};

struct flange1_all {  // code 1, EN 1092-1
  Field d1{}, dy{}, t1{}, d{}, dk{}, dt{}, h{}, h1{}, f{}, u{}, r{}, nh{}, ds{}, dh{}, wgt{}, stat{};
  RowOrigin origin{};
};
struct flange2_all {  // codes 2 and 3, DIN blind flanges
  Field d1{}, d{}, dt{}, f{}, u{}, nh{}, ds{}, dh{}, stat{};
  RowOrigin origin{};
};
struct flange4_all {  // codes 4 to 8, the ANSI flange types
  Field nom{}, dy{}, o{}, c{}, x{}, r{}, y1{}, y2{}, y3{}, b1{}, b2{}, b3{}, r2{}, h{}, antal{}, d{}, g{}, stat{};
  RowOrigin origin{};
};
struct flange5_all {  // code 9, ANSI blind flanges
  Field d1{}, dy{}, o{}, r{}, c{}, u{}, nh{}, d{}, g{}, stat{};
  RowOrigin origin{};
};

using cap_record = std::variant<cap1_all, cap2_all, cap3_all, cap4_all, cap5_all>;
using flange_record = std::variant<flange1_all, flange2_all, flange4_all, flange5_all>;

// ---- field lists of the record types ----

template <class R>
struct FieldDef {
  std::string_view name;
  Field R::*member;
};

// record_traits<R>::name is the type's name, ::fields its fields in order,
// ::columns the field each file column fills (nullptr: a column no field takes).
template <class R>
struct record_traits;

#define FV_FIELD(R, f) FieldDef<R>{#f, &R::f}
template <>
struct record_traits<straight_all> {
  using R = straight_all;
  static constexpr std::string_view name = "straight_all";
  static constexpr std::array fields{FV_FIELD(R, d1), FV_FIELD(R, dy), FV_FIELD(R, t1), FV_FIELD(R, stat)};
};
template <>
struct record_traits<elbow_all> {
  using R = elbow_all;
  static constexpr std::string_view name = "elbow_all";
  static constexpr std::array fields{FV_FIELD(R, d1), FV_FIELD(R, dy), FV_FIELD(R, t1), FV_FIELD(R, rad),
                                     FV_FIELD(R, stat)};
};
template <>
struct record_traits<tee_all> {
  using R = tee_all;
  static constexpr std::string_view name = "tee_all";
  static constexpr std::array fields{FV_FIELD(R, d1), FV_FIELD(R, dy), FV_FIELD(R, t1), FV_FIELD(R, d2),
                                     FV_FIELD(R, dy2), FV_FIELD(R, t2), FV_FIELD(R, r),  FV_FIELD(R, c),
                                     FV_FIELD(R, m),  FV_FIELD(R, stat)};
};
template <>
struct record_traits<reducer_all> {
  using R = reducer_all;
  static constexpr std::string_view name = "reducer_all";
  static constexpr std::array fields{FV_FIELD(R, d1), FV_FIELD(R, dy), FV_FIELD(R, t1), FV_FIELD(R, d2),
                                     FV_FIELD(R, dy2), FV_FIELD(R, t2), FV_FIELD(R, l),  FV_FIELD(R, stat)};
};
template <>
struct record_traits<cap1_all> {
  using R = cap1_all;
  static constexpr std::string_view name = "cap1_all";
  static constexpr std::array fields{FV_FIELD(R, d1), FV_FIELD(R, dy), FV_FIELD(R, t1), FV_FIELD(R, stat)};
};
template <>
struct record_traits<cap2_all> {
  using R = cap2_all;
  static constexpr std::string_view name = "cap2_all";
  static constexpr std::array fields{FV_FIELD(R, d1), FV_FIELD(R, dy), FV_FIELD(R, t1), FV_FIELD(R, rread),
                                     FV_FIELD(R, stat)};
};
template <>
struct record_traits<cap3_all> {
  using R = cap3_all;
  static constexpr std::string_view name = "cap3_all";
  static constexpr std::array fields{FV_FIELD(R, d1), FV_FIELD(R, dy), FV_FIELD(R, rread), FV_FIELD(R, t1),
                                     FV_FIELD(R, stat)};
};
template <>
struct record_traits<cap4_all> {
  using R = cap4_all;
  static constexpr std::string_view name = "cap4_all";
  static constexpr std::array fields{FV_FIELD(R, d1),    FV_FIELD(R, dy),  FV_FIELD(R, t1),
                                     FV_FIELD(R, bread), FV_FIELD(R, h00), FV_FIELD(R, stat)};
};
template <>
struct record_traits<cap5_all> {
  using R = cap5_all;
  static constexpr std::string_view name = "cap5_all";
  static constexpr std::array fields{FV_FIELD(R, d1), FV_FIELD(R, dy), FV_FIELD(R, t1), FV_FIELD(R, stat)};
  static constexpr std::array<Field R::*, 5> columns{&R::d1, &R::dy, &R::t1, nullptr, &R::stat};
};
template <>
struct record_traits<flange1_all> {
  using R = flange1_all;
  static constexpr std::string_view name = "flange1_all";
  static constexpr std::array fields{FV_FIELD(R, d1), FV_FIELD(R, dy), FV_FIELD(R, t1), FV_FIELD(R, d),
                                     FV_FIELD(R, dk), FV_FIELD(R, dt), FV_FIELD(R, h),  FV_FIELD(R, h1),
                                     FV_FIELD(R, f),  FV_FIELD(R, u),  FV_FIELD(R, r),  FV_FIELD(R, nh),
                                     FV_FIELD(R, ds), FV_FIELD(R, dh), FV_FIELD(R, wgt), FV_FIELD(R, stat)};
};
template <>
struct record_traits<flange2_all> {
  using R = flange2_all;
  static constexpr std::string_view name = "flange2_all";
  static constexpr std::array fields{FV_FIELD(R, d1), FV_FIELD(R, d),  FV_FIELD(R, dt),
                                     FV_FIELD(R, f),  FV_FIELD(R, u),  FV_FIELD(R, nh),
                                     FV_FIELD(R, ds), FV_FIELD(R, dh), FV_FIELD(R, stat)};
};
template <>
struct record_traits<flange4_all> {
  using R = flange4_all;
  static constexpr std::string_view name = "flange4_all";
  static constexpr std::array fields{FV_FIELD(R, nom), FV_FIELD(R, dy), FV_FIELD(R, o),     FV_FIELD(R, c),
                                     FV_FIELD(R, x),   FV_FIELD(R, r),  FV_FIELD(R, y1),    FV_FIELD(R, y2),
                                     FV_FIELD(R, y3),  FV_FIELD(R, b1), FV_FIELD(R, b2),    FV_FIELD(R, b3),
                                     FV_FIELD(R, r2),  FV_FIELD(R, h),  FV_FIELD(R, antal), FV_FIELD(R, d),
                                     FV_FIELD(R, g),   FV_FIELD(R, stat)};
};
template <>
struct record_traits<flange5_all> {
  using R = flange5_all;
  static constexpr std::string_view name = "flange5_all";
  static constexpr std::array fields{FV_FIELD(R, d1), FV_FIELD(R, dy), FV_FIELD(R, o), FV_FIELD(R, r),
                                     FV_FIELD(R, c),  FV_FIELD(R, u),  FV_FIELD(R, nh), FV_FIELD(R, d),
                                     FV_FIELD(R, g),  FV_FIELD(R, stat)};
};
#undef FV_FIELD

// The field each file column fills, in column order.
template <class R>
constexpr auto record_columns() {
  if constexpr (requires { record_traits<R>::columns; }) {
    return record_traits<R>::columns;
  } else {
    constexpr auto& fs = record_traits<R>::fields;
    std::array<Field R::*, fs.size()> cols{};
    for (std::size_t i = 0; i < fs.size(); ++i) cols[i] = fs[i].member;
    return cols;
  }
}

// The name of a field of R ("dy"), or empty for a pointer that is none of them.
template <class R>
constexpr std::string_view field_name(Field R::*member) {
  for (const auto& f : record_traits<R>::fields)
    if (f.member == member) return f.name;
  return {};
}

// Equality of two records: every field (and a tee's rev1) equal; where a row was
// read does not count.
template <class R>
  requires requires { record_traits<R>::fields; }
bool operator==(const R& a, const R& b) {
  for (const auto& f : record_traits<R>::fields)
    if (a.*(f.member) != b.*(f.member)) return false;
  if constexpr (requires { a.rev1; }) return a.rev1 == b.rev1;
  return true;
}

// ---- numbers at the point of use ----

namespace detail {
std::optional<double> field_number(const RowOrigin& origin, std::string_view field, const Field& value);
}

// The field read as a number with the host's strict parser (host::parse_number).
// An absent field or a text that is not a number gives nullopt after the message
//   Error in file '<path>' - Line Nr. <n> - <field> "<text>" is not a number !
//   Error in file '<path>' - Line Nr. <n> - no value for <field> !
// shown as a refusal (a warning while a command takes its start values): the row cannot be used.
template <class R>
std::optional<double> table_number(const R& row, Field R::*member) {
  return detail::field_number(row.origin, field_name<R>(member), row.*member);
}

// ---- constructors (keyword arguments: (:d1 "DN50" :dy "60.3" ...)) ----
// A keyword that is not given leaves its field absent; a value may be a text,
// nil (absent) or a number (stored as its printed form); tee_all's :rev1 takes an
// integer. An unknown keyword, a keyword without value or another kind of value
// is a host::HostError.

straight_all make_straight_all(const host::List& args = {});
elbow_all make_elbow_all(const host::List& args = {});
tee_all make_tee_all(const host::List& args = {});
reducer_all make_reducer_all(const host::List& args = {});
cap1_all make_cap1_all(const host::List& args = {});
cap2_all make_cap2_all(const host::List& args = {});
cap3_all make_cap3_all(const host::List& args = {});
cap4_all make_cap4_all(const host::List& args = {});
cap5_all make_cap5_all(const host::List& args = {});
flange1_all make_flange1_all(const host::List& args = {});
flange2_all make_flange2_all(const host::List& args = {});
flange4_all make_flange4_all(const host::List& args = {});
flange5_all make_flange5_all(const host::List& args = {});

// A record as a host value: a property list of its fields in order, keyword to
// text (nil for an absent field); a tee also carries :rev1.
template <class R>
host::Value record_value(const R& row) {
  host::PList pl;
  for (const auto& f : record_traits<R>::fields) {
    const Field& v = row.*(f.member);
    pl.emplace_back(host::Value::kw(f.name), v ? host::Value(*v) : host::Value());
  }
  if constexpr (requires { row.rev1; }) pl.emplace_back(host::Value::kw("rev1"), host::Value(row.rev1));
  return host::Value(std::move(pl));
}

// ---- current table lists (newest first: the last row of the file is element 0) ----

std::vector<straight_all>& all_straights();
KeyList& all_straights_driver();
std::vector<elbow_all>& all_elbows();
KeyList& all_elbows_driver();
// Tees and reducers: the copies with swapped ends for rows 1..n in file order,
// then the rows n..1; the keys add the second-end keys that are not in the first
// column, in front.
std::vector<tee_all>& all_tees();
KeyList& all_tees_driver();
std::vector<reducer_all>& all_reducers();
KeyList& all_reducers_driver();
std::vector<cap_record>& all_caps();
KeyList& all_caps_driver();
std::vector<flange_record>& all_flanges();
KeyList& all_flanges_driver();

// ---- readers ----
// Each reads the file "~a/~a" of the setting fv_data_path and the bare file name
// and on success replaces both lists of its kind and answers the new key list.
// A missing file (or a name that is no bare file name) shows
// "Cannot find <kind> data file :~%~%~a" with the path; a file that exists but
// cannot be read shows "Cannot read <kind> data file :~%~%~a". Both answer
// nullopt and leave the current lists as they were. A file is parsed once for
// the file as it stands (fv/table_cache.hpp). A straight-pipe or elbow row with
// more values than columns, or without a size it must hold as a number (dy,
// t1, an elbow's rad), is left out and refused with its file and line, once
// for the file as it stands.

std::optional<KeyList> read_straight_data(std::string_view file);
std::optional<KeyList> read_elbow_data(std::string_view file);
std::optional<KeyList> read_tee_data(std::string_view file);
std::optional<KeyList> read_reducer_data(std::string_view file);
// The record type follows the cap kind (cap_record_type); a kind without a table
// gives no records, only keys.
std::optional<KeyList> read_cap_data(std::string_view file, std::string_view kind);
// The section starts at the line equal to class_text; the record type follows the
// code (1 flange1_all; 2, 3 flange2_all; 4..8 flange4_all; 9 flange5_all); another
// code gives no records, only keys.
std::optional<KeyList> read_flange_data(int code, std::string_view file, std::string_view class_text);
// What read_flange_data says of `file` when it cannot read it (its missing or
// unreadable message, with the path), without showing it; nullopt for a
// file it can read.
std::optional<std::string> flange_file_fault(std::string_view file);

// The rows of a straight-pipe (reducer) table file in file order, read without
// touching the current lists and without a message; empty when the file cannot
// be read. For questions put to a table that is not a command's current one:
// what a part's own table calls its size, whether another type has it. The
// rows are those of the file's kept parse (fv/table_cache.hpp), never null.
std::shared_ptr<const std::vector<straight_all>> straight_rows(std::string_view file);
std::shared_ptr<const std::vector<reducer_all>> reducer_rows(std::string_view file);
// The number a field of such rows holds, without a message; nullopt for an
// absent field or a text that is no number.
std::optional<double> quiet_number(const Field& f);

// The cap record type (1..5) of a cap kind such as "Tank", or nullopt.
std::optional<int> cap_record_type(std::string_view kind);

// Defines the readers and constructors under their names in the host's function
// registry (read_straight_data, make-straight_all, ... read_flange_data,
// make-flange5_all), owned by owner. Every module that reads tables calls it from
// its initializer; a later definition replaces the earlier one.
void register_table_functions(std::string_view owner = "fvshared");

}  // namespace fv
