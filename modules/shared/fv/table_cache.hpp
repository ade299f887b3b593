// The table files as parsed, kept for the session: every reader of a table
// (component tables, screw tables, pump tables) parses a file once and again
// only when the file changed, so that a look-up made on every leg of a run
// costs one status inquiry of the file, no read.
//
//   auto t = fv::parsed_table<Parsed>(path, "straight VOID",
//                                     [](host::LineReader& in) { return parse(in); });
//
// A parse is kept under the path, the layout text (what the parse makes of
// the lines: grammar, marker, record kind) and its type, with the stamp of the
// file it read (host::FileStamp: the file, its size and times). It is used
// again while the file's stamp is the same. A file changed within the clock
// tick of its times may keep them: a parse of a file whose last change is
// not yet a tick old (host::stamp_settled) is not trusted, and the file is
// parsed again on its next use, until its change is older than that.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>

#include "host/files.hpp"

namespace fv {

namespace detail {
using AnyParse = std::shared_ptr<const void>;
AnyParse cached_parse(const std::string& path, std::string_view layout, std::type_index type,
                      const std::function<AnyParse(host::LineReader&)>& parse);
}  // namespace detail

// The parse of the file at path as it stands: parse(in) on the opened file
// when no kept parse fits it. Throws host::HostError when the file cannot be
// opened or read (nothing is kept then), and whatever parse throws.
template <class T, class Parse>
std::shared_ptr<const T> parsed_table(const std::string& path, std::string_view layout, Parse&& parse) {
  return std::static_pointer_cast<const T>(detail::cached_parse(
      path, layout, typeid(T),
      [&parse](host::LineReader& in) -> detail::AnyParse { return std::make_shared<const T>(parse(in)); }));
}

// How many table files were parsed in this process, for checks that a read
// used a kept parse.
std::uint64_t table_parses();
// Forgets every kept parse: the next read of each file parses it (what a
// parse costs, measured).
void forget_table_parses();

}  // namespace fv
