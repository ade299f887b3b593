/*
 * Keeps parsed tables in one process-wide map and hands out shared pointers to them. A look-up
 * returns the kept parse only if it is trusted and the file's stamp still matches; otherwise the
 * file is parsed and the entry replaced.
 */
#include "fv/table_cache.hpp"

#include <map>
#include <tuple>

namespace fv {

namespace {

struct Entry {
  host::FileStamp stamp;
  bool trusted = false;  // made more than a clock tick after the file's last change
  detail::AnyParse parse;
};

using Key = std::tuple<std::string, std::string, std::type_index>;
using KeyView = std::tuple<std::string_view, std::string_view, std::type_index>;

// Comparing both key forms as views lets find work without copying the path and layout into
// strings.
struct KeyLess {
  using is_transparent = void;
  static KeyView view(const Key& k) { return {std::get<0>(k), std::get<1>(k), std::get<2>(k)}; }
  static const KeyView& view(const KeyView& k) { return k; }
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    return view(a) < view(b);
  }
};

std::map<Key, Entry, KeyLess>& entries() {
  static std::map<Key, Entry, KeyLess> kept;
  return kept;
}

std::uint64_t g_parses = 0;

}  // namespace

detail::AnyParse detail::cached_parse(const std::string& path, std::string_view layout, std::type_index type,
                                      const std::function<AnyParse(host::LineReader&)>& parse) {
  auto& kept = entries();
  const KeyView key{path, layout, type};
  auto at = kept.find(key);
  if (at != kept.end() && at->second.trusted)
    if (const auto stamp = host::file_stamp(path); stamp && *stamp == at->second.stamp) return at->second.parse;
  AnyParse made;
  std::optional<host::FileStamp> stamp;
  bool settled = false;
  try {
    host::LineReader in(path);
    stamp = in.stamp();
    // Judged before the file is read: a change while it is read is then sure to change the stamp.
    settled = stamp && host::stamp_settled(*stamp);
    made = parse(in);
  } catch (...) {
    // A failed read or parse also drops the older parse, so no outdated table stays behind.
    if (at != kept.end()) kept.erase(at);
    throw;
  }
  ++g_parses;
  if (at == kept.end()) at = kept.emplace(Key{path, std::string(layout), type}, Entry{}).first;
  Entry& e = at->second;
  // Without a stamp, settled is false, so this default one is never compared.
  e.stamp = stamp.value_or(host::FileStamp{});
  e.trusted = settled;
  e.parse = made;
  return made;
}

std::uint64_t table_parses() { return g_parses; }

// Parses already handed out live on through their shared pointers, and the parse count is not
// reset.
void forget_table_parses() { entries().clear(); }

}  // namespace fv
