#include "host/journal.hpp"
#include "host/part_change.hpp"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "host/appui.hpp"
#include "host/error.hpp"
#include "host/dialog/guard.hpp"
#include "host/model.hpp"
#include "host/number.hpp"
#include "host/registry.hpp"
#include "host/text.hpp"
#include "host/tokens.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"

namespace host {

namespace {

// Called inside a catch block: what the kernel exception being handled says
// (any other exception goes on).
std::string kernel_failure_text() {
  try {
    rethrow_kernel_failure("The statement failed");
  } catch (const HostError& e) {
    return e.what();
  }
}

// The one rule for blanks, shared by the skipper and the token scan; any other
// control byte is an error where it stands.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool control(char c) { return refused_control(c); }
std::string control_text(char c) { return control_character_name(c) + " is not allowed"; }

bool word_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == '*' ||
         c == '+';
}

std::optional<Value> parse_plain_number(std::string_view s) {
  if (s.empty() || std::isspace(static_cast<unsigned char>(s.front()))) return std::nullopt;
  return parse_number(s);
}

// The value an argument token of `op` stands for. A path is the object at it,
// PATH @ x,y,z a pick reference; the words t and nil are true and nil, other
// words (selection types) texts. Throws ActionError.
List op_arguments(const std::vector<Token>& t, std::size_t from, std::size_t to) {
  List out;
  for (std::size_t i = from; i < to; ++i) {
    const Token& k = t[i];
    switch (k.kind) {
      case Token::Kind::Path: {
        if (i + 1 < to && t[i + 1].kind == Token::Kind::At) {
          if (i + 2 >= to || t[i + 2].kind != Token::Kind::Point || !t[i + 2].value.is_point3())
            throw ActionError("a point x,y,z is expected after '@'");
          out.push_back(pick_ref(k.text, t[i + 2].value.as_point3()));
          i += 2;
          break;
        }
        Handle h = model().pathname_to_obj(k.text);
        if (!h) throw ActionError("no object at path " + k.text);
        out.emplace_back(h);
        break;
      }
      case Token::Kind::At: throw ActionError("'@' belongs after a path");
      case Token::Kind::Word:
        if (k.text == "t") out.emplace_back(true);
        else if (k.text == "nil") out.emplace_back();
        else out.emplace_back(k.text);
        break;
      default: out.push_back(k.value); break;
    }
  }
  return out;
}

// Runs `op NAME tokens...` in the displaying action guard: a refused call
// shows its text with the statement's position and the journal goes on.
void run_operation(const std::string& name, const std::vector<Token>& t, std::size_t from, std::size_t to) {
  frame2::ActionResult r = frame2::guard([&]() -> Value {
    List args;
    if (!operations().defined(name)) throw ActionError("Unknown operation: " + name);
    try {
      args = op_arguments(t, from, to);
    } catch (const ActionError& e) {
      throw ActionError(name + ": " + e.what());
    }
    return operations().call(name, args);
  });
  if (r.ok && !r.value.is_nil()) show_report(name + " => " + to_display(r.value));
}

}  // namespace

std::vector<Token> tokenize(std::string_view src, const std::string& file, int first_line,
                            std::vector<JournalError>* errors) {
  std::vector<Token> out;
  int line = first_line, col = 1;
  std::size_t i = 0;
  auto pos_here = [&] { return SourcePos{file, line, col}; };
  auto advance = [&](std::size_t n) {
    for (std::size_t k = 0; k < n && i < src.size(); ++k, ++i) {
      if (src[i] == '\n') {
        ++line;
        col = 1;
      } else {
        ++col;
      }
    }
  };
  // A line with a lexical error is left out whole: its tokens so far go,
  // and reading goes on at the next line.
  auto drop_line = [&](const JournalError& e) {
    if (!errors) throw e;
    errors->push_back(e);
    while (!out.empty() && out.back().pos.line == e.pos.line) out.pop_back();
    while (i < src.size() && src[i] != '\n') advance(1);
  };
  while (i < src.size()) try {
    char c = src[i];
    if (blank(c)) {
      advance(1);
      continue;
    }
    if (control(c)) throw JournalError(pos_here(), control_text(c));
    if (c == '#') {
      while (i < src.size() && src[i] != '\n') advance(1);
      continue;
    }
    Token t;
    t.pos = pos_here();
    if (c == '"') {
      std::string s;
      advance(1);
      bool closed = false;
      while (i < src.size()) {
        char d = src[i];
        if (d == '"') {
          advance(1);
          closed = true;
          break;
        }
        if (d == '\n') break;
        if (control(d) && d != '\t') throw JournalError(pos_here(), control_text(d));
        if (d == '\\' && i + 1 < src.size()) {
          char e = src[i + 1];
          switch (e) {
            case 'n': s += '\n'; break;
            case 't': s += '\t'; break;
            case '"': s += '"'; break;
            case '\\': s += '\\'; break;
            default: throw JournalError(pos_here(), std::string("unknown escape \\") + e + " in text");
          }
          advance(2);
          continue;
        }
        s += d;
        advance(1);
      }
      if (!closed) throw JournalError(t.pos, "text not terminated before the end of the line");
      t.kind = Token::Kind::Text;
      t.value = s;
      t.text = s;
      out.push_back(std::move(t));
      continue;
    }
    if (c == '@') {
      t.kind = Token::Kind::At;
      t.text = "@";
      advance(1);
      out.push_back(std::move(t));
      continue;
    }
    // Everything else runs to the next blank: keyword, path, word, number, point.
    std::size_t j = i;
    while (j < src.size() && !blank(src[j]) && !control(src[j]) && src[j] != '#' && src[j] != '"') ++j;
    std::string_view raw = src.substr(i, j - i);
    t.text = std::string(raw);
    if (raw.front() == ':') {
      if (raw.size() < 2) throw JournalError(t.pos, "a keyword needs a name after ':'");
      for (char k : raw.substr(1))
        if (!word_char(k)) throw JournalError(t.pos, "malformed keyword '" + t.text + "'");
      t.kind = Token::Kind::Keyword;
      t.value = Value::kw(raw);
    } else if (raw.front() == '/') {
      t.kind = Token::Kind::Path;
    } else if (raw.find(',') != std::string_view::npos) {
      std::vector<double> cs;
      std::size_t a = 0;
      while (true) {
        std::size_t b = raw.find(',', a);
        auto piece = raw.substr(a, b == std::string_view::npos ? std::string_view::npos : b - a);
        auto n = parse_plain_number(piece);
        if (!n) throw JournalError(t.pos, "malformed point '" + t.text + "'");
        cs.push_back(n->as_number());
        if (b == std::string_view::npos) break;
        a = b + 1;
      }
      if (cs.size() == 2) t.value = Point2{cs[0], cs[1]};
      else if (cs.size() == 3) t.value = Point3{cs[0], cs[1], cs[2]};
      else throw JournalError(t.pos, "a point has two or three coordinates: '" + t.text + "'");
      t.kind = Token::Kind::Point;
    } else if (auto n = parse_plain_number(raw)) {
      t.kind = Token::Kind::Number;
      t.value = *n;
    } else if (std::isdigit(static_cast<unsigned char>(raw.front())) ||
               ((raw.front() == '-' || raw.front() == '+' || raw.front() == '.') && raw.size() > 1 &&
                std::isdigit(static_cast<unsigned char>(raw[1])))) {
      throw JournalError(t.pos, "malformed number '" + t.text + "'");
    } else {
      // A word may hold package separators: elan::extrude, oli::*sd-part-seltype*.
      for (std::size_t k = 0; k < raw.size(); ++k) {
        if (raw[k] == ':' && k > 0 && k + 2 < raw.size() && raw[k + 1] == ':' && raw[k + 2] != ':') {
          ++k;
          continue;
        }
        if (!word_char(raw[k])) throw JournalError(t.pos, "unexpected character '" + std::string(1, raw[k]) + "'");
      }
      t.kind = Token::Kind::Word;
    }
    advance(j - i);
    out.push_back(std::move(t));
  } catch (const JournalError& e) {
    drop_line(e);
  }
  Token end;
  end.kind = Token::Kind::End;
  end.pos = pos_here();
  out.push_back(end);
  // A journal's tokens live as long as its run: without the room their growth left.
  out.shrink_to_fit();
  return out;
}

// ------------------------------------------------------------------ runner

namespace {
CommandDriver* g_default_driver = nullptr;
}
CommandDriver* default_command_driver() { return g_default_driver; }
void set_default_command_driver(CommandDriver* d) { g_default_driver = d; }

const Token& JournalRunner::at(const std::vector<Token>& t, std::size_t i) {
  return i < t.size() ? t[i] : t.back();
}

Point3 JournalRunner::point3(const Token& t) {
  if (t.kind == Token::Kind::Point && t.value.is_point3()) return t.value.as_point3();
  throw JournalError(t.pos, "a point x,y,z is expected, not '" + t.text + "'");
}

JournalRunner::JournalRunner(CommandDriver* driver) : driver_(driver) {
  auto simple = [this](InputKind k) {
    return [this, k](JournalRunner&, const std::vector<Token>& t, std::size_t i) {
      Input in;
      in.kind = k;
      in.where = t[i - 1].pos;
      in.raw = t[i - 1].text;
      feed(in, in.where);
      return i;
    };
  };
  define_verb("complete", simple(InputKind::Complete));
  define_verb("cancel", simple(InputKind::Cancel));
  define_verb("exception", simple(InputKind::Exception));
  define_verb("pick", [this](JournalRunner&, const std::vector<Token>& t, std::size_t i) {
    const Token& p = at(t, i);
    Input in;
    in.kind = InputKind::Pick;
    in.where = t[i - 1].pos;
    if (p.kind == Token::Kind::Path) in.path = p.text;
    else if (p.kind == Token::Kind::Text && !p.text.empty() && p.text.front() == '/') in.path = p.text;
    else throw JournalError(p.pos, "pick needs a path starting with '/'");
    ++i;
    if (at(t, i).kind == Token::Kind::At) {
      in.pos = point3(at(t, i + 1));
      i += 2;
    }
    in.raw = "pick " + in.path + (in.pos ? " @ " + to_display(*in.pos) : "");
    feed(in, in.where);
    return i;
  });
  define_verb("dir", [this](JournalRunner&, const std::vector<Token>& t, std::size_t i) {
    Input in;
    in.kind = InputKind::Direction;
    in.where = t[i - 1].pos;
    if (at(t, i).kind == Token::Kind::Keyword && at(t, i).value.is_keyword("face_normal")) {
      in.face_normal = true;
      in.pos = point3(at(t, i + 1));
      in.value = Value::kw("face_normal");
      i += 2;
    } else {
      in.value = point3(at(t, i));
      ++i;
    }
    feed(in, in.where);
    return i;
  });
  define_verb("color", [this](JournalRunner&, const std::vector<Token>& t, std::size_t i) {
    Input in;
    in.kind = InputKind::Color;
    in.where = t[i - 1].pos;
    const Token& c = at(t, i);
    if (c.kind == Token::Kind::Word && c.text == "none") {
      in.value = Value();
    } else {
      Point3 p = point3(c);
      for (double x : {p.x, p.y, p.z})
        if (x < 0 || x > 1) throw JournalError(c.pos, "colour components run from 0 to 1");
      in.value = Color{p.x, p.y, p.z};
    }
    feed(in, in.where);
    return i + 1;
  });
  define_verb("drag", [this](JournalRunner&, const std::vector<Token>& t, std::size_t i) {
    Input in;
    in.kind = InputKind::Drag;
    in.where = t[i - 1].pos;
    const Token& d = at(t, i);
    if (d.kind == Token::Kind::Number) in.value = d.value.as_number();
    else in.value = point3(d);
    feed(in, in.where);
    return i + 1;
  });
  define_verb("table-select", [this](JournalRunner&, const std::vector<Token>& t, std::size_t i) {
    Input in;
    in.kind = InputKind::TableSelect;
    in.where = t[i - 1].pos;
    const Token& name = at(t, i);
    if (name.kind != Token::Kind::Text && name.kind != Token::Kind::Word)
      throw JournalError(name.pos, "table-select needs a table name");
    const Token& row = at(t, i + 1);
    if (row.kind != Token::Kind::Number || !row.value.is_int())
      throw JournalError(row.pos, "table-select needs a row number");
    List v{Value(name.text), row.value};
    i += 2;
    if (at(t, i).kind == Token::Kind::Number && at(t, i).value.is_int()) v.push_back(at(t, i++).value);
    in.value = v;
    feed(in, in.where);
    return i;
  });
  define_verb("confirm", [this](JournalRunner&, const std::vector<Token>& t, std::size_t i) {
    const Token& a = at(t, i);
    if (a.kind != Token::Kind::Keyword) throw JournalError(a.pos, "confirm needs :overwrite or :abort");
    // With :if-asked a journal that runs again answers a question asked only then.
    const Token& when = at(t, i + 1);
    const bool if_asked = when.kind == Token::Kind::Keyword && when.value.is_keyword("if-asked");
    const std::size_t next = i + (if_asked ? 2 : 1);
    const CommandDriver* d = this->driver();
    if (if_asked && (!d || !d->running() || !d->confirming())) return next;
    Input in;
    in.kind = InputKind::Confirm;
    in.value = a.value;
    in.where = t[i - 1].pos;
    feed(in, in.where);
    return next;
  });
  define_verb("set", [](JournalRunner&, const std::vector<Token>& t, std::size_t i) {
    const Token& name = at(t, i);
    if (name.kind != Token::Kind::Word) throw JournalError(name.pos, "set needs a setting name");
    const Token& v = at(t, i + 1);
    if (v.kind == Token::Kind::End) throw JournalError(v.pos, "set needs a value");
    Value val = v.kind == Token::Kind::Word ? Value(v.text) : v.value;
    if (v.kind == Token::Kind::Path) val = v.text;
    settings().set(name.text, val);
    return i + 2;
  });
  define_app_ui_verbs(*this);  // application-button, module-controller
  define_verb("op", [](JournalRunner&, const std::vector<Token>& t, std::size_t i) {
    const Token& verb = t[i - 1];
    const Token& name = at(t, i);
    if (name.kind != Token::Kind::Word || name.pos.line != verb.pos.line)
      throw JournalError(verb.pos, "op needs an operation name on its line");
    std::size_t end = i + 1;
    while (t[end].kind != Token::Kind::End && t[end].pos.line == verb.pos.line) ++end;
    run_operation(name.text, t, i + 1, end);
    return end;
  });
  // delete PATH...: what a designer selects and deletes with the Delete key,
  // outside a command, so no running dialog holds what goes.
  define_verb("delete", [this](JournalRunner&, const std::vector<Token>& t, std::size_t i) {
    const Token& verb = t[i - 1];
    if (at(t, i).kind != Token::Kind::Path) throw JournalError(at(t, i).pos, "delete needs a path starting with '/'");
    const CommandDriver* d = this->driver();
    if (d && d->running()) throw JournalError(verb.pos, "delete: finish or cancel the running command first");
    Model& m = model();
    List what;
    std::size_t end = i;
    for (; t[end].kind == Token::Kind::Path; ++end) {
      const Handle h = m.pathname_to_obj(t[end].text);
      if (!h) throw JournalError(t[end].pos, "delete: " + m.nothing_at(t[end].text));
      if (h.obj == m.root().obj) throw JournalError(t[end].pos, "delete: the model's root cannot be deleted");
      what.push_back(Value(h));
    }
    try {
      elan::delete_3d(Value(std::move(what)));
    } catch (const ActionError& e) {
      throw JournalError(verb.pos, std::string("delete: ") + e.what());
    }
    return end;
  });
  // draw PATH: the part at PATH, or every part of the assembly there, is drawn
  // again (back on the viewport's drawlist).
  define_verb("draw", [](JournalRunner&, const std::vector<Token>& t, std::size_t i) {
    const Token& p = at(t, i);
    if (p.kind != Token::Kind::Path) throw JournalError(p.pos, "draw needs a path starting with '/'");
    Model& m = model();
    const Handle h = m.pathname_to_obj(p.text);
    if (!h) throw JournalError(p.pos, "draw: no part or assembly at " + p.text);
    for (const Handle& k : m.tree(h))
      if (m.get(k)->kind == ObjKind::Part) m.add_to_drawlist(k);
    return i + 1;
  });
  define_verb("echo", [](JournalRunner&, const std::vector<Token>& t, std::size_t i) {
    const Token& v = at(t, i);
    if (v.kind == Token::Kind::End) throw JournalError(v.pos, "echo needs a text");
    show_report(v.kind == Token::Kind::Text ? v.text : to_display(v.value));
    return i + 1;
  });
}

void JournalRunner::define_verb(std::string name, Verb v) { verbs_[std::move(name)] = std::move(v); }

void JournalRunner::report(const SourcePos& at, const std::string& what) {
  ++errors_;
  // The runner counts its own errors: shown plainly, the log's error count holds only what was refused.
  oli::sd_display_message(at.str() + ": " + what);
}

void JournalRunner::feed(const Input& in, const SourcePos& at) {
  CommandDriver* d = driver();
  if (!d || !d->running()) throw JournalError(at, "no command is running to take '" + describe(in) + "'");
  d->feed(in);
}

void JournalRunner::settle() {
  CommandDriver* d = driver();
  if (!d || !d->running()) return;
  // A keyword left waiting acts where it stood.
  const StatementAt here(last_statement_);
  d->settle();
}

std::uint64_t JournalRunner::refusals() {
  // Every error shown is one, whether a dialog or a bare `op` showed it.
  const CommandDriver* d = driver();
  return ui_log().errors_shown + (d ? d->silent_refusals() : 0);
}

std::size_t JournalRunner::statement(const std::vector<Token>& toks, std::size_t i) {
  const Token& t = toks[i];
  // A keyword's value can only be the next value token: anything else ends it.
  const bool value = t.kind == Token::Kind::Keyword || t.kind == Token::Kind::Text || t.kind == Token::Kind::Number ||
                     t.kind == Token::Kind::Point;
  if (!value) settle();
  begin_step();
  last_statement_ = t.pos;
  const StatementAt here(t.pos);
  switch (t.kind) {
    case Token::Kind::Word: {
      if (auto v = verbs_.find(t.text); v != verbs_.end()) return v->second(*this, toks, i + 1);
      if (CommandDriver* d = driver(); d && d->is_command(t.text)) {
        d->start(t.text, t.pos);
        return i + 1;
      }
      // While a dialog waits, a bare word is most likely a value without its quotes.
      if (CommandDriver* d = driver(); d && d->running())
        throw JournalError(t.pos, "unknown command or verb '" + t.text + "'; a text value needs quotes: \"" +
                                      t.text + "\"");
      throw JournalError(t.pos, "unknown command or verb '" + t.text + "'");
    }
    case Token::Kind::Keyword:
    case Token::Kind::Text:
    case Token::Kind::Number:
    case Token::Kind::Point: {
      Input in = Input::value_of(t.value, t.pos);
      in.raw = t.kind == Token::Kind::Text ? to_readable(t.value) : t.text;
      feed(in, t.pos);
      return i + 1;
    }
    case Token::Kind::Path: throw JournalError(t.pos, "a path '" + t.text + "' needs a verb such as pick");
    case Token::Kind::At: throw JournalError(t.pos, "'@' belongs after a pick path");
    case Token::Kind::End: return i;
  }
  return i + 1;
}

int JournalRunner::run_text(std::string_view text, const std::string& file, int first_line) {
  const int before = errors_;
  std::vector<Token> toks;
  // Stopping at the first error, a journal with a lexical error runs none of
  // its lines; going on, such a line is reported where the run reaches it.
  std::vector<JournalError> lexical;
  try {
    toks = tokenize(text, file, first_line, stop_on_error_ ? nullptr : &lexical);
  } catch (const JournalError& e) {
    report(e.pos, e.message);
    stopped_ = stop_on_error_;
    return errors_ - before;
  }
  std::size_t reported = 0;
  auto report_lexical_before = [&](int line) {
    for (; reported < lexical.size() && lexical[reported].pos.line < line; ++reported)
      report(lexical[reported].pos, lexical[reported].message);
  };
  std::size_t i = 0;
  while (toks[i].kind != Token::Kind::End) {
    if (go_on_ && !go_on_()) {
      stopped_ = true;
      break;
    }
    const Token& t = toks[i];
    report_lexical_before(t.pos.line);
    std::size_t next = i + 1;
    bool failed = false;
    // A refusal the statement met (an input a dialog did not take, OK refused,
    // a failed action) is a journal error, shown where it happened; the
    // dialog asks again, so the journal goes on.
    const std::uint64_t refused = refusals();
    try {
      next = statement(toks, i);
      if (next <= i) next = i + 1;
      ++statements_run_;
    } catch (const JournalError& e) {
      report(e.pos, e.message);
      failed = true;
    } catch (const std::exception& e) {
      report(t.pos, e.what());
      failed = true;
    } catch (...) {
      report(t.pos, kernel_failure_text());
      failed = true;
    }
    errors_ += static_cast<int>(refusals() - refused);
    if (failed && stop_on_error_) {
      stopped_ = true;
      break;
    }
    // After an error the rest of the statement's line is skipped, so that its
    // arguments are not taken as inputs of their own.
    if (failed) {
      next = i + 1;
      while (toks[next].kind != Token::Kind::End && toks[next].pos.line == t.pos.line) ++next;
    }
    i = std::min(next, toks.size() - 1);
  }
  if (!stopped_) {
    report_lexical_before(std::numeric_limits<int>::max());
    const std::uint64_t refused = refusals();
    try {
      settle();
    } catch (const std::exception& e) {
      report(toks.back().pos, e.what());
    } catch (...) {
      report(toks.back().pos, kernel_failure_text());
    }
    errors_ += static_cast<int>(refusals() - refused);
  }
  return errors_ - before;
}

int JournalRunner::run_file(const std::string& path) {
  std::error_code ec;
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  const int err = std::filesystem::is_directory(path, ec) ? EISDIR : errno ? errno : ENOENT;
  if (!in || err == EISDIR) {
    report(SourcePos{path, 0, 0}, std::strerror(err));
    if (stop_on_error_) stopped_ = true;
    return 1;
  }
  // One text of the file's size where it has one (a pipe streams in): it
  // lives as long as the run.
  std::string text;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
  if (size >= 0) {
    in.seekg(0);
    text.resize(static_cast<std::size_t>(size));
    in.read(text.data(), size);
    text.resize(static_cast<std::size_t>(in.gcount()));
  } else {
    in.clear();
    std::stringstream ss;
    ss << in.rdbuf();
    text = std::move(ss).str();
  }
  return run_text(text, path);
}

}  // namespace host
