#include "host/format.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "host/error.hpp"
#include "host/number.hpp"

namespace host {

namespace {

// Widths and counts beyond this are refused: no control text needs them, and
// a typo such as "~100000%" must not allocate at will.
constexpr std::int64_t kMaxParam = 1000;
// Sizes Directive::params, so parse has to refuse a fifth parameter before storing it.
constexpr int kMaxParams = 4;

// Absent is kept apart from a written 0, so that an empty slot takes the directive's own default.
// The kind tells which of num and ch is meaningful.
struct Param {
  enum class Kind : std::uint8_t { Absent, Int, Char } kind = Kind::Absent;
  std::int64_t num = 0;
  char ch = 0;
};

struct Directive {
  Param params[kMaxParams];
  int count = 0;  // parameters written, empty ones included
  bool at = false;
  char letter = 0;
};

[[noreturn]] void fail(std::string_view what, std::string_view control) {
  std::string msg = "format: ";
  msg += what;
  msg += " in control text \"";
  msg += control;
  msg += '"';
  throw HostError(msg);
}

// Good for one run, since the argument cursor is never reset. It borrows the control text and the
// arguments, so both must outlive it.
class Formatter {
public:
  Formatter(std::string_view control, const Value* args, std::size_t nargs)
      : control_(control), args_(args), nargs_(nargs) {}

  std::string run() {
    std::string out;
    out.reserve(control_.size() + 16 * nargs_);
    std::size_t pos = 0;
    while (pos < control_.size()) {
      const auto tilde = control_.find('~', pos);
      if (tilde == std::string_view::npos) {
        out.append(control_.substr(pos));
        break;
      }
      out.append(control_.substr(pos, tilde - pos));
      // The search resumes after the whole directive, so the second '~' of "~~" is not taken for a
      // new start.
      pos = tilde + 1;
      const Directive d = parse(pos);
      emit(out, d);
    }
    return out;
  }

private:
  std::string_view control_;
  const Value* args_;
  std::size_t nargs_;
  std::size_t next_arg_ = 0;

  char at(std::size_t i) const {
    if (i >= control_.size()) fail("a directive is cut off", control_);
    return control_[i];
  }

  // Parses the directive after a '~' starting at pos; pos ends after its letter.
  Directive parse(std::size_t& pos) {
    // Each turn of the loop reads one parameter slot. "~,2f" stores an Absent slot because of the
    // comma, then 2, giving count 2; "~5,d" stores just the 5, as nothing follows its comma.
    Directive d;
    for (;;) {
      Param p;
      char c = at(pos);
      // A sign counts as part of a number only when a digit follows; otherwise it is left to be
      // read as the directive letter.
      if ((c >= '0' && c <= '9') || ((c == '+' || c == '-') && pos + 1 < control_.size() &&
                                     control_[pos + 1] >= '0' && control_[pos + 1] <= '9')) {
        const bool neg = c == '-';
        if (c == '+' || c == '-') ++pos;
        std::int64_t v = 0;
        while (pos < control_.size() && control_[pos] >= '0' && control_[pos] <= '9') {
          v = v * 10 + (control_[pos] - '0');
          // Checked at every digit, so v stays at or below 10009 and cannot overflow however many
          // digits are written.
          if (v > kMaxParam) fail("a directive parameter is too large", control_);
          ++pos;
        }
        p.kind = Param::Kind::Int;
        p.num = neg ? -v : v;
      } else if (c == '\'') {
        p.kind = Param::Kind::Char;
        // The character after the quote is taken as it stands, so a comma, a digit or '~' can be a
        // pad character.
        p.ch = at(pos + 1);
        pos += 2;
      }
      c = at(pos);
      const bool more = c == ',';
      if (p.kind != Param::Kind::Absent || more) {
        if (d.count == kMaxParams) fail("a directive has too many parameters", control_);
        d.params[d.count++] = p;
      }
      if (!more) break;
      ++pos;
    }
    // Modifiers are accepted only after the parameters: in "~@5a" the '5' would be read as the
    // letter and refused by emit.
    while (at(pos) == '@' || at(pos) == ':') {
      if (control_[pos] == ':') fail("the ':' modifier is not supported", control_);
      d.at = true;
      ++pos;
    }
    d.letter = at(pos++);
    if (d.letter >= 'A' && d.letter <= 'Z') d.letter = static_cast<char>(d.letter - 'A' + 'a');
    return d;
  }

  const Value& next(const Directive&) {
    // Running out is an error, but run does not check for arguments left over.
    if (next_arg_ >= nargs_) fail("too few arguments", control_);
    return args_[next_arg_++];
  }

  // Integer parameter i (default when absent); refuses characters and
  // negative numbers.
  std::int64_t num(const Directive& d, int i, std::int64_t dflt) const {
    if (i >= d.count || d.params[i].kind == Param::Kind::Absent) return dflt;
    if (d.params[i].kind != Param::Kind::Int || d.params[i].num < 0)
      fail("a directive parameter must be a number of 0 or more", control_);
    return d.params[i].num;
  }
  char chr(const Directive& d, int i, char dflt) const {
    if (i >= d.count || d.params[i].kind == Param::Kind::Absent) return dflt;
    if (d.params[i].kind != Param::Kind::Char) fail("a pad parameter must be 'c", control_);
    return d.params[i].ch;
  }
  void max_params(const Directive& d, int n) const {
    if (d.count > n) fail(std::string("directive ~") + d.letter + " has too many parameters", control_);
  }

  // Pads only what was written from start onwards, leaving earlier output alone. Text already wide
  // enough is never cut.
  static void pad_left(std::string& out, std::size_t start, std::size_t width, char padchar) {
    const std::size_t len = out.size() - start;
    if (len < width) out.insert(start, width - len, padchar);
  }

  void emit(std::string& out, const Directive& d) {
    switch (d.letter) {
      case 'a':
      case 's': {
        max_params(d, 4);
        // The casts to size_t rely on num having refused negative values.
        const auto mincol = static_cast<std::size_t>(num(d, 0, 0));
        const auto colinc = static_cast<std::size_t>(num(d, 1, 1));
        const auto minpad = static_cast<std::size_t>(num(d, 2, 0));
        const char padchar = chr(d, 3, ' ');
        // A step of 0 would keep the padding loop below from ever ending.
        if (colinc == 0) fail("~a/~s: colinc must be 1 or more", control_);
        const Value& v = next(d);
        const std::size_t start = out.size();
        if (d.letter == 'a') append_display(out, v);
        else append_readable(out, v);
        const std::size_t len = out.size() - start;
        // Padding starts at minpad and grows in steps of colinc, so the result may exceed mincol.
        // With "~10,4,1a" and "abc", pad goes 1, 5, 9 and the field is 12 wide.
        std::size_t pad = minpad;
        while (len + pad < mincol) pad += colinc;
        if (pad == 0) return;
        if (d.at) out.insert(start, pad, padchar);
        else out.append(pad, padchar);
        return;
      }
      case 'd':
      case 'x': {
        max_params(d, 2);
        const auto mincol = static_cast<std::size_t>(num(d, 0, 0));
        const char padchar = chr(d, 1, ' ');
        const Value& v = next(d);
        const std::size_t start = out.size();
        // A value that is not an integer is displayed as it is, and base and '@' have no effect on
        // it.
        if (v.is_int()) append_integer(out, v.as_int(), d.letter == 'x' ? 16 : 10, d.at);
        else append_display(out, v);
        // Padding goes in front of the sign: "~5,'0d" with -42 gives "00-42".
        pad_left(out, start, mincol, padchar);
        return;
      }
      case 'f': {
        max_params(d, 2);
        const auto width = static_cast<std::size_t>(num(d, 0, 0));
        // Tells "~,0f" (no decimals) from "~f" (free form), which num alone would both report as
        // 0.
        const bool has_digits = d.count > 1 && d.params[1].kind != Param::Kind::Absent;
        const int digits = static_cast<int>(num(d, 1, 0));
        const Value& v = next(d);
        const std::size_t start = out.size();
        append_fixed(out, v, has_digits ? digits : -1, d.at);
        pad_left(out, start, width, ' ');
        return;
      }
      case '%':
      case '~': {
        max_params(d, 1);
        if (d.at) fail(std::string("directive ~") + d.letter + " takes no '@'", control_);
        // The parameter is a repeat count: "~3%" writes three newlines and "~0%" none.
        out.append(static_cast<std::size_t>(num(d, 0, 1)), d.letter == '%' ? '\n' : '~');
        return;
      }
      default:
        fail(std::string("unknown directive ~") + d.letter, control_);
    }
  }

  static void append_integer(std::string& out, std::int64_t i, int base, bool plus) {
    if (i >= 0 && plus) out += '+';
    // The magnitude is negated as unsigned, because the smallest int64 has no positive counterpart
    // and negating it as signed would overflow.
    std::uint64_t mag = static_cast<std::uint64_t>(i);
    if (i < 0) {
      out += '-';
      mag = 0 - mag;
    }
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, mag, base);
    // to_chars writes hex digits in lower case; this makes 255 come out as FF.
    for (char* p = buf; p != r.ptr; ++p)
      if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
    out.append(buf, r.ptr);
  }

  // ~f: digits < 0 means free form (shortest, at least one digit after the point).
  static void append_fixed(std::string& out, const Value& v, int digits, bool plus) {
    // Integers never pass through double, so large ones keep all their digits.
    if (v.is_int()) {
      append_integer(out, v.as_int(), 10, plus);
      out += '.';
      if (digits < 0) out += '0';
      else out.append(static_cast<std::size_t>(digits), '0');
      return;
    }
    if (!v.is_real() || !std::isfinite(v.as_real())) {
      append_display(out, v);
      return;
    }
    const double x = v.as_real();
    // signbit rather than a comparison with 0, because to_chars writes "-0" for negative zero and
    // a '+' must not precede it.
    if (plus && !std::signbit(x)) out += '+';
    // Largest double: 309 integer digits; digits is at most kMaxParam.
    char buf[320 + kMaxParam];
    const auto r = digits < 0 ? std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed)
                              : std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, digits);
    const std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
    out += s;
    // Keeps a point in the output: 1000.0 gives "1000.0" in free form, and 3.0 with 0 digits gives
    // "3.", matching the integer branch.
    if (s.find('.') == std::string_view::npos) out += digits < 0 ? ".0" : ".";
  }
};

}  // namespace

std::string format(std::string_view control, std::initializer_list<Value> args) {
  // The array behind the initializer list lives until the call returns, so the borrowed pointer
  // stays valid throughout run.
  return Formatter(control, args.begin(), args.size()).run();
}

std::string format(std::string_view control, const List& args) {
  return Formatter(control, args.data(), args.size()).run();
}

// The null pointer is never read, since next fails first when the count is 0.
std::string format(std::string_view control) { return Formatter(control, nullptr, 0).run(); }

namespace {
// Rounded to 0.01, ties to even, without a negative zero; not finite: as it is.
double hundredths(double x) {
  if (!std::isfinite(x)) return x;
  const double r = round_half_even(x * 100.0) / 100.0;
  // Negative zero also compares equal to 0, so -0.001 yields plain 0.0.
  return r == 0 ? 0.0 : r;
}
}  // namespace

std::string shown_length(double mm) { return to_display(Value(hundredths(mm))); }

std::string shown_angle(double degrees) { return shown_length(degrees); }

// Shows x with the fewest decimals, from 2 to 12, that keep it on its own side of limit. With x
// 10.001 and limit 10, two decimals give 10, which no longer exceeds the limit, so three are used.
std::string shown_beyond(double x, double limit) {
  if (!std::isfinite(x) || x == limit) return shown_length(x);
  double scale = 100.0;
  for (int decimals = 2; decimals <= 12; ++decimals, scale *= 10) {
    const double r = round_half_even(x * scale) / scale;
    if (x > limit ? r > limit : r < limit) return to_display(Value(r == 0 ? 0.0 : r));
  }
  // No rounding up to 12 decimals kept the two apart, so x is shown unrounded.
  return to_display(Value(x));
}

std::string shown_point(const Point3& p) { return to_display(Value(Point3{hundredths(p.x), hundredths(p.y), hundredths(p.z)})); }

}  // namespace host
