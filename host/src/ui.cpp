/*
 * Gathers messages, output box lines and recorded calls in one process-wide log. The show and
 * display functions funnel into show_message and show_line, which store the text, count errors,
 * hand a copy to each registered UiRecorder and then echo it. StatementAt sets the position that
 * errors are prefixed with for as long as it lives. A list of recorded entries can be passed to
 * show_again, which sends them back through the same functions, so they are logged, counted and
 * recorded anew.
 */
#include "host/ui.hpp"

#include <utility>

#include "host/input.hpp"

namespace host {

std::string SourcePos::str() const {
  if (file.empty()) return line ? "line " + std::to_string(line) : std::string("<input>");
  if (!line) return file;  // the file as a whole: it could not be read
  return file + ":" + std::to_string(line) + ":" + std::to_string(column);
}

std::string describe(const Input& in) {
  // Raw text wins whenever there is any; the switch describes only inputs without it.
  if (!in.raw.empty()) return in.raw;
  switch (in.kind) {
    case InputKind::Value: return to_readable(in.value);
    case InputKind::Pick: return "pick " + in.path + (in.pos ? " @ " + to_display(*in.pos) : "");
    case InputKind::Direction: return "dir " + to_display(in.value);
    case InputKind::Color: return "color " + to_display(in.value);
    case InputKind::Drag: return "drag " + to_display(in.value);
    case InputKind::TableSelect: return "table-select " + to_display(in.value);
    case InputKind::Complete: return "complete";
    case InputKind::Cancel: return "cancel";
    case InputKind::Confirm: return "confirm " + to_display(in.value);
    case InputKind::Exception: return "exception";
  }
  return "?";
}

std::string UiCall::str() const {
  std::string s = op;
  for (const auto& a : args) s += " " + to_readable(a);
  return s;
}

// wants_calls() is asked first, so no string is built when calls are not wanted.
void UiLog::record(std::string_view op) {
  if (wants_calls()) keep(std::string(op), {});
}

void UiLog::keep(std::string op, List args) {
  // Recorders are served first because the next step moves op and args away.
  if (!recorders_.empty()) shown({Shown::Kind::Call, {}, {op, args}});
  if (keep_calls) calls.push_back({std::move(op), std::move(args)});
}

void UiLog::shown(const Shown& s) {
  for (UiRecorder* r : recorders_) r->shown_.push_back(s);
}

// The log keeps this raw address until the destructor erases it, so a recorder must stay where it
// was built.
UiRecorder::UiRecorder() { ui_log().recorders_.push_back(this); }

UiRecorder::~UiRecorder() {
  auto& rs = ui_log().recorders_;
  std::erase(rs, this);
}

// Entries hold text without a position, so a replayed error message is prefixed with the statement
// current at replay. The list must not belong to a recorder that is still registered: replaying
// appends to it while this loop walks it.
void show_again(const std::vector<Shown>& shown) {
  for (const Shown& s : shown) switch (s.kind) {
      case Shown::Kind::Message: s.error ? show_error(s.text) : (void)oli::sd_display_message(s.text); break;
      case Shown::Kind::OutputLine: s.error ? display_refusal(s.text) : frame2_ui::display(s.text); break;
      case Shown::Kind::OutputCleared: frame2_ui::display_clear_hide(); break;
      case Shown::Kind::Call:
        if (ui_log().wants_calls()) ui_log().keep(s.call.op, s.call.args);
        break;
    }
}

// The taken count must fall to 0 together with messages, or take_new_messages would start past the
// end. errors_shown and the recorders are left alone.
void UiLog::clear() {
  messages.clear();
  output_box.clear();
  output_box_visible = false;
  calls.clear();
  messages_taken_ = 0;
}

// With five messages of which three were taken, this returns the last two and sets the count to
// five; a second call returns nothing.
std::vector<std::string> UiLog::take_new_messages() {
  std::vector<std::string> out(messages.begin() + static_cast<long>(messages_taken_), messages.end());
  messages_taken_ = messages.size();
  return out;
}

// Built on first use, so a recorder constructed during static initialisation still finds it.
UiLog& ui_log() {
  static UiLog log;
  return log;
}

}  // namespace host

namespace {

host::SourcePos& statement_now() {
  static host::SourcePos at;
  return at;
}

// An error names where it was met: the input's position, else the statement's.
void show_message(std::string_view text, bool error, const host::SourcePos* at = nullptr) {
  auto& log = host::ui_log();
  const host::SourcePos& where = at && !at->empty() ? *at : statement_now();
  if (error && !where.empty()) log.messages.push_back(where.str() + ": " + std::string(text));
  else log.messages.emplace_back(text);
  if (error) ++log.errors_shown;
  // Recorders get the bare text, not the prefixed line, so that a replay does not add a second
  // position.
  log.shown({host::Shown::Kind::Message, std::string(text), {}, error});
  if (log.echo) log.echo(log.messages.back());
}

// A line of the output box; an error is echoed after its statement's position, as an error message is.
void show_line(std::string_view line, bool error) {
  auto& log = host::ui_log();
  // The box keeps the bare line; the position goes only to the echo below.
  log.output_box.emplace_back(line);
  log.output_box_visible = true;
  if (error) ++log.errors_shown;
  log.shown({host::Shown::Kind::OutputLine, std::string(line), {}, error});
  const host::SourcePos& where = statement_now();
  if (log.echo) log.echo(error && !where.empty() ? where.str() + ": " + std::string(line) : std::string(line));
}


}  // namespace

// The previous position is kept in outer_ and put back by the destructor, so nested statements
// must end in reverse order of their start.
host::StatementAt::StatementAt(SourcePos at) : outer_(std::exchange(statement_now(), std::move(at))) {}
host::StatementAt::~StatementAt() { statement_now() = std::move(outer_); }
const host::SourcePos& host::statement_position() { return statement_now(); }

void host::show_error(std::string_view text) { show_message(text, true); }
void host::show_refusal(std::string_view text) { show_message(text, true); }
void host::show_warning(std::string_view text) { show_message(text, false); }
void host::show_report(std::string_view text) { show_message(text, false); }
void host::show_refusal_at(const SourcePos& at, std::string_view text) { show_message(text, true, &at); }

// The details go to the output box as plain lines before the message, so the refusal counts as one
// error.
void host::show_refusal_with_lines(std::string_view text, const std::vector<std::string>& details) {
  for (const auto& l : details) show_line(l, false);
  show_message(text, true);
}

// Only the first line is an error; the lines in more do not raise errors_shown.
void host::display_refusal(std::string_view line, const std::vector<std::string>& more) {
  show_line(line, true);
  for (const auto& l : more) show_line(l, false);
}
void host::display_warning(std::string_view line, const std::vector<std::string>& more) {
  show_line(line, false);
  for (const auto& l : more) show_line(l, false);
}
void host::display_report(std::string_view line) { show_line(line, false); }

namespace oli {
host::Value sd_display_message(std::string_view text) {
  show_message(text, false);
  return {};
}
}  // namespace oli

namespace frame2_ui {
void display(std::string_view line) { show_line(line, false); }
// Items are joined without separators or quotes: the text "x = " and the integer 5 give "x = 5".
void display(const host::List& items) {
  std::string s;
  for (const auto& v : items) s += host::to_display(v);
  display(s);
}
// Unlike UiLog::clear, this tells the recorders, so a replay clears the box at the same point.
void display_clear_hide() {
  auto& log = host::ui_log();
  log.output_box.clear();
  log.output_box_visible = false;
  log.shown({host::Shown::Kind::OutputCleared, {}, {}});
}
}  // namespace frame2_ui
