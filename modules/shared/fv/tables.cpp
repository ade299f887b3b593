#include "fv/tables.hpp"

#include <algorithm>
#include <functional>
#include <ostream>
#include <iterator>
#include <map>
#include <set>
#include <span>
#include <type_traits>
#include <utility>

#include "fv/table_cache.hpp"
#include "fv/table_grammar.hpp"
#include "host/dialog/engine.hpp"
#include "host/error.hpp"
#include "host/files.hpp"
#include "host/format.hpp"
#include "host/number.hpp"
#include "host/registry.hpp"
#include "host/text.hpp"
#include "host/ui.hpp"

namespace fv {

// ---- current lists ----

namespace {
// The current lists of one kind.
template <class Row>
struct TableLists {
  std::vector<Row> rows;
  KeyList keys;
};

TableLists<straight_all> g_straights;
TableLists<elbow_all> g_elbows;
TableLists<tee_all> g_tees;
TableLists<reducer_all> g_reducers;
TableLists<cap_record> g_caps;
TableLists<flange_record> g_flanges;
}  // namespace

std::vector<straight_all>& all_straights() { return g_straights.rows; }
KeyList& all_straights_driver() { return g_straights.keys; }
std::vector<elbow_all>& all_elbows() { return g_elbows.rows; }
KeyList& all_elbows_driver() { return g_elbows.keys; }
std::vector<tee_all>& all_tees() { return g_tees.rows; }
KeyList& all_tees_driver() { return g_tees.keys; }
std::vector<reducer_all>& all_reducers() { return g_reducers.rows; }
KeyList& all_reducers_driver() { return g_reducers.keys; }
std::vector<cap_record>& all_caps() { return g_caps.rows; }
KeyList& all_caps_driver() { return g_caps.keys; }
std::vector<flange_record>& all_flanges() { return g_flanges.rows; }
KeyList& all_flanges_driver() { return g_flanges.keys; }

// ---- fields ----

void Field::assign_heap(std::string_view text) {
  if (text.size() > UINT32_MAX) throw std::length_error("table field too long");
  char* p = new char[text.size()];
  std::memcpy(p, text.data(), text.size());
  const auto n = static_cast<std::uint32_t>(text.size());
  clear();
  std::memcpy(rep_, &p, sizeof p);
  std::memcpy(rep_ + sizeof p, &n, sizeof n);
  rep_[kInline] = kHeap;
}

std::string_view Field::heap_text() const noexcept {
  const char* p;
  std::uint32_t n;
  std::memcpy(&p, rep_, sizeof p);
  std::memcpy(&n, rep_ + sizeof p, sizeof n);
  return {p, n};
}

void Field::free_heap() noexcept { delete[] heap_text().data(); }

std::ostream& operator<<(std::ostream& os, const Field& f) {
  if (!f) return os << "<absent>";
  return os << '"' << *f << '"';
}

// ---- numbers ----

std::optional<double> detail::field_number(const RowOrigin& origin, std::string_view field, const Field& value) {
  if (value) {
    if (const auto n = host::parse_number(*value)) return n->as_number();
  }
  const std::string file = origin.file ? *origin.file : std::string();
  const host::Value line(static_cast<long long>(origin.line));
  std::string msg;
  if (value)
    msg = host::format("Error in file '~a' - Line Nr. ~a - ~a ~s is not a number !",
                       {host::Value(file), line, host::Value(field), host::Value(*value)});
  else
    msg = host::format("Error in file '~a' - Line Nr. ~a - no value for ~a !",
                       {host::Value(file), line, host::Value(field)});
  // As a table that cannot be read: refused for a choice, warned of for a remembered one at the start.
  (host::dialog::starting() ? host::show_warning : host::show_refusal)(msg);
  return std::nullopt;
}

// ---- constructors ----

namespace {

[[noreturn]] void constructor_error(std::string_view ctor, const std::string& what) {
  throw host::HostError("make-" + std::string(ctor) + ": " + what);
}

template <class R>
R make_record(const host::List& args) {
  constexpr std::string_view type = record_traits<R>::name;
  R row{};
  if (args.size() % 2 != 0) constructor_error(type, "a keyword without value");
  for (std::size_t i = 0; i < args.size(); i += 2) {
    const host::Value& key = args[i];
    const host::Value& val = args[i + 1];
    if (!key.is_keyword()) constructor_error(type, "not a keyword: " + host::to_readable(key));
    const std::string& name = key.as_keyword().name;
    if constexpr (requires { row.rev1; }) {
      if (name == "rev1") {
        if (!val.is_int()) constructor_error(type, ":rev1 takes an integer, not " + host::to_readable(val));
        row.rev1 = static_cast<int>(val.as_int());
        continue;
      }
    }
    const auto& fields = record_traits<R>::fields;
    const auto f = std::find_if(fields.begin(), fields.end(), [&](const auto& d) { return d.name == name; });
    if (f == fields.end()) constructor_error(type, "unknown keyword :" + name);
    Field& slot = row.*(f->member);
    if (val.is_nil())
      slot.reset();
    else if (val.is_text())
      slot = val.as_text();
    else if (val.is_number())
      slot = oli::sd_num_to_string(val);
    else
      constructor_error(type, ":" + name + " takes a text or a number, not " + host::to_readable(val));
  }
  return row;
}

}  // namespace

straight_all make_straight_all(const host::List& args) { return make_record<straight_all>(args); }
elbow_all make_elbow_all(const host::List& args) { return make_record<elbow_all>(args); }
tee_all make_tee_all(const host::List& args) { return make_record<tee_all>(args); }
reducer_all make_reducer_all(const host::List& args) { return make_record<reducer_all>(args); }
cap1_all make_cap1_all(const host::List& args) { return make_record<cap1_all>(args); }
cap2_all make_cap2_all(const host::List& args) { return make_record<cap2_all>(args); }
cap3_all make_cap3_all(const host::List& args) { return make_record<cap3_all>(args); }
cap4_all make_cap4_all(const host::List& args) { return make_record<cap4_all>(args); }
cap5_all make_cap5_all(const host::List& args) { return make_record<cap5_all>(args); }
flange1_all make_flange1_all(const host::List& args) { return make_record<flange1_all>(args); }
flange2_all make_flange2_all(const host::List& args) { return make_record<flange2_all>(args); }
flange4_all make_flange4_all(const host::List& args) { return make_record<flange4_all>(args); }
flange5_all make_flange5_all(const host::List& args) { return make_record<flange5_all>(args); }

// ---- the generic reader ----

namespace {

// What sets one table kind apart besides its marker and record: its messages.
struct TableKind {
  std::string_view missing;     // "Cannot find ... data file :~%~%~a"
  std::string_view unreadable;  // "Cannot read ... data file :~%~%~a"
};

constexpr TableKind kStraight{"Cannot find straight pipe data file :~%~%~a",
                              "Cannot read straight pipe data file :~%~%~a"};
constexpr TableKind kElbow{"Cannot find elbow data file :~%~%~a", "Cannot read elbow data file :~%~%~a"};
constexpr TableKind kTee{"Cannot find tee data file :~%~%~a", "Cannot read tee data file :~%~%~a"};
constexpr TableKind kReducer{"Cannot find reducer data file :~%~%~a", "Cannot read reducer data file :~%~%~a"};
constexpr TableKind kCap{"Cannot find cap data file :~%~%~a", "Cannot read cap data file :~%~%~a"};
constexpr TableKind kFlange{"Cannot find flange data file :~%~%~a", "Cannot read flange data file :~%~%~a"};

constexpr std::string_view kMarker = "VOID";

// A name that stays inside the data folder: not empty, not "." or "..", no
// separator and no NUL.
bool bare_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::size_t hash_combine(std::size_t seed, std::size_t h) {
  return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// The path of a table file, kept for the life of the process so that the
// origins of rows can point to it.
const std::string* interned_path(const std::string& path) {
  static std::set<std::string, std::less<>> paths;
  return &*paths.insert(path).first;
}

// Fills a record of type R from a row's tokens by position; the key is the
// first token without its quotes.
template <class R>
void fill_record(R& row, std::span<const std::string_view> tokens, const Field& key, const RowOrigin& origin) {
  static constexpr auto columns = record_columns<R>();
  const std::size_t n = std::min(tokens.size(), columns.size());
  if (n > 0 && columns[0]) row.*columns[0] = key;
  for (std::size_t i = 1; i < n; ++i)
    if (columns[i]) (row.*columns[i]).set(tokens[i]);
  row.origin = origin;
}

// The rows a read left out, each said with its file and line.
using RowProblems = std::vector<std::string>;

template <class R>
bool add_record(std::vector<R>& out, std::span<const std::string_view> tokens, const Field& key,
                const RowOrigin& origin, RowProblems&) {
  fill_record(out.emplace_back(), tokens, key, origin);
  return true;
}

// The columns every use of a pipe or elbow row reads as numbers.
template <class R>
struct NumberColumns;
template <>
struct NumberColumns<straight_all> {
  static constexpr std::array members{&straight_all::dy, &straight_all::t1};
};
template <>
struct NumberColumns<elbow_all> {
  static constexpr std::array members{&elbow_all::dy, &elbow_all::t1, &elbow_all::rad};
};

// Why a pipe or elbow row cannot be used, or an empty text: more tokens than
// columns (a stray text moves every value after it), or a size that is
// missing or no number.
template <class R>
std::string row_fault(const R& row, std::size_t tokens) {
  constexpr std::size_t columns = record_columns<R>().size();
  if (tokens > columns)
    return host::format("~a values where at most ~a are expected",
                        {host::Value(static_cast<long long>(tokens)), host::Value(static_cast<long long>(columns))});
  for (const auto member : NumberColumns<R>::members) {
    const Field& f = row.*member;
    if (!f) return "no value for " + std::string(field_name<R>(member));
    if (!quiet_number(f)) return host::format("~a ~s is not a number", {host::Value(field_name<R>(member)), host::Value(*f)});
  }
  return {};
}

// Pipe and elbow rows that cannot be used are refused where the file is read,
// with their file and line, and left out, instead of failing at each use.
template <class R>
bool add_whole_record(std::vector<R>& out, std::span<const std::string_view> tokens, const Field& key,
                      const RowOrigin& origin, RowProblems& problems) {
  fill_record(out.emplace_back(), tokens, key, origin);
  const std::string fault = row_fault(out.back(), tokens.size());
  if (fault.empty()) return true;
  out.pop_back();
  problems.push_back(host::format("Error in file '~a' - Line Nr. ~a - ~a: the row is left out !",
                                  {host::Value(origin.file ? *origin.file : std::string()),
                                   host::Value(static_cast<long long>(origin.line)), host::Value(fault)}));
  return false;
}

template <class R, class V>
bool add_variant(std::vector<V>& out, std::span<const std::string_view> tokens, const Field& key,
                 const RowOrigin& origin) {
  fill_record(std::get<R>(out.emplace_back(std::in_place_type<R>)), tokens, key, origin);
  return true;
}

// The rows left out of a file are refused once for the file as it stands:
// reading it again unchanged (the next command, the same type chosen again)
// says nothing new; a file whose rows changed since its last read is refused
// anew. Rows are told apart by their lines and tokens; a file read as another
// kind (layout) is another table.
void show_row_problems(const std::string* path, const std::string& layout, std::size_t rows_hash,
                       const RowProblems& problems) {
  static std::map<std::pair<const std::string*, std::string>, std::size_t, std::less<>> last_read;
  const auto [at, first] = last_read.emplace(std::pair(path, layout), rows_hash);
  const bool changed = first || at->second != rows_hash;
  at->second = rows_hash;
  if (changed)
    for (const auto& p : problems) host::show_refusal(p);
}

// The distinct keys of a table in order of first appearance (exact text
// comparison). Rows come grouped by key, so the last key is tried first.
class KeyCollector {
public:
  bool contains(std::string_view key) const {
    if (!keys_.empty() && keys_.back() == key) return true;
    return std::find(keys_.begin(), keys_.end(), key) != keys_.end();
  }
  void add(std::string_view key) {
    if (!contains(key)) keys_.emplace_back(key);
  }
  KeyList& keys() { return keys_; }

private:
  KeyList keys_;
};

// The first token of a row without its double quotes.
Field row_key(const TableScanner& scan) {
  const std::string_view first = scan.tokens().front();
  return first.find('"') == std::string_view::npos ? Field(first) : Field(scan.key());
}

// One table file as parsed: its records in file order, the distinct keys of
// their first column, the rows left out, and a hash of the rows (lines and
// tokens) that tells one state of the file's rows from another.
template <class Row>
struct ParsedRows {
  std::vector<Row> rows;
  KeyList keys;
  RowProblems problems;
  std::size_t rows_hash = 0;
};

// add(rows, tokens, key, origin, problems) appends the row's record, if any,
// or says what is wrong with the row.
template <class Row, class Add>
ParsedRows<Row> parse_rows(host::LineReader& in, const std::string* path, std::string_view marker, Add& add) {
  ParsedRows<Row> p;
  KeyCollector keys;
  RowOrigin origin{path, 0};
  TableScanner scan(in, marker);
  while (scan.next()) {
    origin.line = scan.line();
    p.rows_hash = hash_combine(p.rows_hash, origin.line);
    for (const std::string_view t : scan.tokens())
      p.rows_hash = hash_combine(p.rows_hash, std::hash<std::string_view>{}(t));
    const Field key = row_key(scan);
    if (add(p.rows, scan.tokens(), key, origin, p.problems)) keys.add(*key);
  }
  p.keys = std::move(keys.keys());
  return p;
}

template <class Row>
using Parsed = std::shared_ptr<const ParsedRows<Row>>;

// The path of the table `file` of the data folder.
std::string table_path(std::string_view file) {
  return host::format("~a/~a", {host::settings().get("fv_data_path"), host::Value(file)});
}

// What the reader says of a table file it cannot read: missing (a path that
// does not exist, or a name that is no bare file name), or unreadable.
std::string unread_message(const TableKind& kind, std::string_view file, const std::string& path) {
  const bool exists = bare_file_name(file) && oli::sd_inq_file_status(path, host::FileStatus::Existence);
  return host::format(exists ? kind.unreadable : kind.missing, {host::Value(path)});
}

// The table `file` of the data folder as parsed (table_cache.hpp): layout
// names what add makes of its rows. Null after the missing or unreadable
// message. A quiet read shows nothing: a look-up in a table that is not the
// command's.
template <class Row, class Add>
Parsed<Row> read_rows(const TableKind& kind, std::string_view file, std::string_view marker, std::string_view layout,
                      Add&& add, bool quiet = false) {
  const std::string path = table_path(file);
  // A table the designer's choice needs is refused; one a remembered choice names as a command starts is warned of.
  auto fail = [&]() -> Parsed<Row> {
    if (!quiet) (host::dialog::starting() ? host::show_warning : host::show_refusal)(unread_message(kind, file, path));
    return nullptr;
  };
  if (!bare_file_name(file)) return fail();
  std::string key(layout);
  key += '\n';
  key += marker;
  Parsed<Row> parsed;
  try {
    parsed = parsed_table<ParsedRows<Row>>(path, key, [&](host::LineReader& in) {
      return parse_rows<Row>(in, interned_path(path), marker, add);
    });
  } catch (const host::HostError&) {
    return fail();
  }
  if (!quiet) show_row_problems(interned_path(path), key, parsed->rows_hash, parsed->problems);
  return parsed;
}

// Makes the parsed rows the current list, newest first, and their keys the
// current key list.
template <class Row>
KeyList install(TableLists<Row>& current, const ParsedRows<Row>& parsed) {
  current.rows.assign(parsed.rows.rbegin(), parsed.rows.rend());
  current.keys = parsed.keys;
  return current.keys;
}

template <class R>
std::optional<KeyList> read_simple(const TableKind& kind, std::string_view file, std::string_view layout,
                                   TableLists<R>& current) {
  const auto parsed = read_rows<R>(kind, file, kMarker, layout, add_whole_record<R>);
  if (!parsed) return std::nullopt;
  return install(current, *parsed);
}

// m := the row r with its two ends swapped (tees and reducers).
template <class R>
void fill_swapped(R& m, const R& r) {
  m.d1 = r.d2, m.dy = r.dy2, m.t1 = r.t2;
  m.d2 = r.d1, m.dy2 = r.dy, m.t2 = r.t1;
  if constexpr (std::is_same_v<R, tee_all>) {
    m.r = r.r, m.c = r.c, m.m = r.m;
    m.rev1 = 1;
  } else {
    m.l = r.l;
  }
  m.stat = r.stat;
  m.origin = r.origin;
}

// Tees and reducers store every row twice. The lists become: the copies of rows
// 1..n in file order, then the rows n..1; the keys: the second-end keys not yet
// listed, met walking the rows from the last to the first and each put in front,
// then the first-column keys. A row without a second key adds no key.
template <class R>
std::optional<KeyList> read_twice_stored(const TableKind& kind, std::string_view file, std::string_view layout,
                                         TableLists<R>& current) {
  const auto parsed = read_rows<R>(kind, file, kMarker, layout, add_record<R>);
  if (!parsed) return std::nullopt;
  const std::vector<R>& rows = parsed->rows;  // rows 1..n in file order

  KeyCollector keys;
  for (const auto& k : parsed->keys) keys.add(k);
  const std::size_t first_column = keys.keys().size();
  for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    if (it->d2) keys.add(*it->d2);
  KeyList& k = keys.keys();  // first-column keys, then the added ones in the order met
  std::reverse(k.begin() + static_cast<std::ptrdiff_t>(first_column), k.end());
  std::rotate(k.begin(), k.begin() + static_cast<std::ptrdiff_t>(first_column), k.end());

  // Row i (from 0) goes to 2n-1-i, its swapped copy to place i.
  const std::size_t n = rows.size();
  current.rows.resize(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    current.rows[2 * n - 1 - i] = rows[i];
    fill_swapped(current.rows[i], rows[i]);
  }
  current.keys = std::move(k);
  return current.keys;
}

// The rows of a parse in file order, empty for none, without a copy.
template <class Row>
std::shared_ptr<const std::vector<Row>> rows_of(const Parsed<Row>& parsed) {
  static const std::vector<Row> none;
  if (!parsed) return {std::shared_ptr<const std::vector<Row>>(), &none};
  return {parsed, &parsed->rows};
}

}  // namespace

std::optional<KeyList> read_straight_data(std::string_view file) {
  return read_simple(kStraight, file, "straight", g_straights);
}

std::shared_ptr<const std::vector<straight_all>> straight_rows(std::string_view file) {
  return rows_of(read_rows<straight_all>(kStraight, file, kMarker, "straight", add_whole_record<straight_all>, true));
}

std::optional<double> quiet_number(const Field& f) {
  if (!f) return std::nullopt;
  const auto n = host::parse_number(*f);
  return n && n->is_number() ? std::optional<double>(n->as_number()) : std::nullopt;
}

std::shared_ptr<const std::vector<reducer_all>> reducer_rows(std::string_view file) {
  return rows_of(read_rows<reducer_all>(kReducer, file, kMarker, "reducer", add_record<reducer_all>, true));
}

std::optional<KeyList> read_elbow_data(std::string_view file) { return read_simple(kElbow, file, "elbow", g_elbows); }

std::optional<KeyList> read_tee_data(std::string_view file) { return read_twice_stored(kTee, file, "tee", g_tees); }

std::optional<KeyList> read_reducer_data(std::string_view file) {
  return read_twice_stored(kReducer, file, "reducer", g_reducers);
}

std::optional<int> cap_record_type(std::string_view kind) {
  static constexpr std::pair<std::string_view, int> kinds[] = {
      {"Semiphere", 1}, {"SMS 482 (DIN)", 1}, {"SMS 483", 1},      {"SMS 895", 1},
      {"DIN 2617", 1},  {"Tank", 2},          {"Flat SMS 484", 3}, {"Plate(Tallriksgavel)", 4},
      {"Cap(Kalott)", 5}};
  for (const auto& [name, type] : kinds)
    if (oli::sd_string_equal(name, kind)) return type;
  return std::nullopt;
}

std::optional<KeyList> read_cap_data(std::string_view file, std::string_view kind) {
  const int type = cap_record_type(kind).value_or(0);
  auto add = [type](std::vector<cap_record>& out, std::span<const std::string_view> tokens, const Field& key,
                    const RowOrigin& origin, RowProblems&) {
    switch (type) {
      case 1: return add_variant<cap1_all>(out, tokens, key, origin);
      case 2: return add_variant<cap2_all>(out, tokens, key, origin);
      case 3: return add_variant<cap3_all>(out, tokens, key, origin);
      case 4: return add_variant<cap4_all>(out, tokens, key, origin);
      case 5: return add_variant<cap5_all>(out, tokens, key, origin);
      default: return true;  // a kind without a table: keys only
    }
  };
  const auto parsed = read_rows<cap_record>(kCap, file, kMarker, "cap " + std::to_string(type), add);
  if (!parsed) return std::nullopt;
  return install(g_caps, *parsed);
}

std::optional<KeyList> read_flange_data(int code, std::string_view file, std::string_view class_text) {
  auto add = [code](std::vector<flange_record>& out, std::span<const std::string_view> tokens, const Field& key,
                    const RowOrigin& origin, RowProblems&) {
    switch (code) {
      case 1: return add_variant<flange1_all>(out, tokens, key, origin);
      case 2:
      case 3: return add_variant<flange2_all>(out, tokens, key, origin);
      case 4:
      case 5:
      case 6:
      case 7:
      case 8: return add_variant<flange4_all>(out, tokens, key, origin);
      case 9: return add_variant<flange5_all>(out, tokens, key, origin);
      default: return true;  // another code: keys only
    }
  };
  const auto parsed = read_rows<flange_record>(kFlange, file, class_text, "flange " + std::to_string(code), add);
  if (!parsed) return std::nullopt;
  return install(g_flanges, *parsed);
}

std::optional<std::string> flange_file_fault(std::string_view file) {
  const std::string path = table_path(file);
  if (bare_file_name(file) && oli::sd_inq_file_status(path, host::FileStatus::ReadAccess)) return std::nullopt;
  return unread_message(kFlange, file, path);
}

// ---- calls by name ----

namespace {

[[noreturn]] void argument_error(std::string_view fn, const std::string& what) {
  throw host::HostError(std::string(fn) + ": " + what);
}

const std::string& text_argument(std::string_view fn, const host::List& args, std::size_t i, std::string_view what) {
  if (args.size() <= i || !args[i].is_text())
    argument_error(fn, "the " + std::string(what) + " must be a text" +
                           (args.size() > i ? ", not " + host::to_readable(args[i]) : std::string()));
  return args[i].as_text();
}

host::Value key_list_value(const std::optional<KeyList>& keys) {
  if (!keys) return {};
  host::List l;
  l.reserve(keys->size());
  for (const auto& k : *keys) l.emplace_back(k);
  return host::Value(std::move(l));
}

}  // namespace

void register_table_functions(std::string_view owner_name) {
  auto& fns = host::functions();
  const std::string owner(owner_name);

  fns.define("read_straight_data", [](const host::List& a) {
    return key_list_value(read_straight_data(text_argument("read_straight_data", a, 0, "file name")));
  }, owner);
  fns.define("read_elbow_data", [](const host::List& a) {
    return key_list_value(read_elbow_data(text_argument("read_elbow_data", a, 0, "file name")));
  }, owner);
  // The tee and reducer readers answer nothing; their callers use the lists.
  fns.define("read_tee_data", [](const host::List& a) {
    read_tee_data(text_argument("read_tee_data", a, 0, "file name"));
    return host::Value();
  }, owner);
  fns.define("read_reducer_data", [](const host::List& a) {
    read_reducer_data(text_argument("read_reducer_data", a, 0, "file name"));
    return host::Value();
  }, owner);
  fns.define("read_cap_data", [](const host::List& a) {
    const std::string& file = text_argument("read_cap_data", a, 0, "file name");
    return key_list_value(read_cap_data(file, text_argument("read_cap_data", a, 1, "cap kind")));
  }, owner);
  fns.define("read_flange_data", [](const host::List& a) {
    if (a.empty() || !a[0].is_int())
      argument_error("read_flange_data", "the record code must be an integer" +
                                             (a.empty() ? std::string() : ", not " + host::to_readable(a[0])));
    const std::int64_t code = a[0].as_int();
    const std::string& file = text_argument("read_flange_data", a, 1, "file name");
    const std::string& cls = text_argument("read_flange_data", a, 2, "class text");
    // Codes outside the int range make no record, as every code outside 1..9.
    const int c = code >= 0 && code <= 9 ? static_cast<int>(code) : 0;
    return key_list_value(read_flange_data(c, file, cls));
  }, owner);

#define FV_DEFINE_CONSTRUCTOR(R) \
  fns.define("make-" #R, [](const host::List& a) { return record_value(make_##R(a)); }, owner)
  FV_DEFINE_CONSTRUCTOR(straight_all);
  FV_DEFINE_CONSTRUCTOR(elbow_all);
  FV_DEFINE_CONSTRUCTOR(tee_all);
  FV_DEFINE_CONSTRUCTOR(reducer_all);
  FV_DEFINE_CONSTRUCTOR(cap1_all);
  FV_DEFINE_CONSTRUCTOR(cap2_all);
  FV_DEFINE_CONSTRUCTOR(cap3_all);
  FV_DEFINE_CONSTRUCTOR(cap4_all);
  FV_DEFINE_CONSTRUCTOR(cap5_all);
  FV_DEFINE_CONSTRUCTOR(flange1_all);
  FV_DEFINE_CONSTRUCTOR(flange2_all);
  FV_DEFINE_CONSTRUCTOR(flange4_all);
  FV_DEFINE_CONSTRUCTOR(flange5_all);
#undef FV_DEFINE_CONSTRUCTOR
}

}  // namespace fv
