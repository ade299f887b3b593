// Text operations of the host: trimming, splitting, replacing, case, glob
// matching, exact comparison and the printed form of numbers.
//
// Texts are byte strings (UTF-8 in files). Case mapping and case-insensitive
// ordering touch ASCII letters only, so results never depend on the locale.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/value.hpp"

namespace host {

// One side of a text comparison: a text, or a Value that may be nil (no text)
// or some other kind (not a text). Converts implicitly from every text form
// and from Value, so sd_string_equal takes any mix of them.
class TextArg {
public:
  enum class Kind : std::uint8_t { Text, Nil, Other };
  TextArg(const char* s) : kind_(s ? Kind::Text : Kind::Nil), text_(s ? s : "") {}
  TextArg(const std::string& s) : text_(s) {}
  TextArg(std::string_view s) : text_(s) {}
  TextArg(std::nullptr_t) : kind_(Kind::Nil) {}
  TextArg(const Value& v);
  Kind kind() const { return kind_; }
  std::string_view text() const { return text_; }

private:
  Kind kind_ = Kind::Text;
  std::string_view text_;
};

// Control characters that texts of journals and names may not hold: every
// one below 0x20 but Tab, CR and LF, and DEL. They would reach messages and
// files raw (a NUL cuts a name short).
bool refused_control(char c);
// The first such character of text, if any.
std::optional<char> first_refused_control(std::string_view text);
// "control character 0x1b".
std::string control_character_name(char c);
// text with every such character as \xHH, fit for a message.
std::string without_controls(std::string_view text);

// Base64 (RFC 4648, with padding); unbase64 throws HostError on a text that
// is no such encoding.
std::string base64(std::string_view bytes);
// The same appended to out.
void append_base64(std::string& out, std::string_view bytes);
std::string unbase64(std::string_view text);
// The same, nothing for a text that is no such encoding.
std::optional<std::string> unbase64_if(std::string_view text);

// True when a < b ignoring ASCII case; ties are broken by nothing (stable
// sorts then keep the original order of texts that differ only in case).
bool text_less_ignoring_case(std::string_view a, std::string_view b);
// Sorts texts alphabetically ignoring case; stable.
void sort_texts_ignoring_case(std::vector<std::string>& texts);

// The edits (a letter added, dropped or changed; a letter's case is none)
// from one text to another; limit + 1 once they pass limit.
std::size_t edits_between(std::string_view from, std::string_view to, std::size_t limit);

}  // namespace host

namespace oli {

// The text without leading and trailing blanks and tabs.
std::string sd_string_trim(std::string_view text);

// The pieces between occurrences of sep, in order, empty pieces kept:
// "a,,b" by "," gives "a", "", "b"; "" gives one empty piece. A separator of
// several characters separates only as a whole; an empty separator gives the
// whole text as the only piece.
std::vector<std::string> sd_string_split(std::string_view text, std::string_view sep);

// Every occurrence of old_text replaced by new_text, scanning left to right
// without overlaps; the replacement is not scanned again. An empty old_text
// leaves the text unchanged.
std::string sd_string_replace(std::string_view text, std::string_view old_text,
                              std::string_view new_text);

// Upper- and lower-case copies (ASCII letters only; other bytes unchanged).
std::string sd_string_upcase(std::string_view text);
std::string sd_string_downcase(std::string_view text);

// Glob match of the whole text: '*' matches any run of characters (also an
// empty one); every other character, '?' included, matches itself exactly
// (case-sensitive). Pattern first, text second.
bool sd_string_match_pattern_p(std::string_view pattern, std::string_view text);

// Exact, case-sensitive text equality. nil equals nil and no text (not even
// ""); a value of another kind (number, keyword ...) is no text and equals
// nothing.
bool sd_string_equal(host::TextArg a, host::TextArg b);
inline bool sd_string_not_equal(host::TextArg a, host::TextArg b) { return !sd_string_equal(a, b); }

// A number's printed form, as `~a` prints it: integers without point, reals in
// the host's plain form (see host::format_real). Non-numbers print as `~a`.
std::string sd_num_to_string(const host::Value& number);

}  // namespace oli
