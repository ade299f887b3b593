// Headless UI services: every call that would reach a screen is recorded here
// so that tests and the shell can read it back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "host/input.hpp"
#include "host/value.hpp"

namespace host {

// One recorded UI call: the operation's name and its arguments,
// e.g. {"enter-variable-ui", ("FV_STRAIGHT" :pipe_dia1)}.
struct UiCall {
  std::string op;
  List args;
  std::string str() const;
};

class UiRecorder;

// One thing shown to the designer, as the UI log received it.
struct Shown {
  enum class Kind : unsigned char { Message, OutputLine, OutputCleared, Call };
  Kind kind = Kind::Message;
  std::string text;    // the message (without the position an error was shown at) or output-box line
  UiCall call;         // Kind::Call
  bool error = false;  // shown as an error (show_error, show_refusal; display_refusal's first line)
};

class UiLog {
public:
  // Messages shown, in order; an error (show_error, show_refusal) shown while
  // a statement runs after that statement's position ("plant.jou:3:1: ...").
  std::vector<std::string> messages;
  // How many of them were errors, over the process's life (clear() keeps it):
  // a journal counts each as one of its errors.
  std::uint64_t errors_shown = 0;
  // Lines of the output text box (host::display_refusal, _warning, _report), as written.
  std::vector<std::string> output_box;
  bool output_box_visible = false;
  // Panel and other UI calls (dialog panels, highlights, previews...), kept
  // while keep_calls holds: only tests read them, and a designer's session
  // would pile up a score of them with every leg of a run.
  std::vector<UiCall> calls;
  bool keep_calls = true;

  // Called with every message and output-box line as it is shown (the command
  // line prints them at once, so that nothing is lost if the process dies).
  std::function<void(const std::string&)> echo;

  // Records a UI call. Its arguments come from args, called only when the
  // call is kept (the log keeps calls, or a recorder lives): a designer's
  // session shows them on a screen, and a run's leg makes a dozen.
  void record(std::string_view op);
  template <class Args>
  requires std::is_invocable_r_v<List, Args&>
  void record(std::string_view op, Args&& args) {
    if (wants_calls()) keep(std::string(op), args());
  }
  // Whether a call recorded now is kept anywhere.
  bool wants_calls() const { return keep_calls || !recorders_.empty(); }
  void clear();
  // Hands the messages not yet taken to the caller (the command line prints them).
  std::vector<std::string> take_new_messages();
  // Hands what was just shown to the recorders that live.
  void shown(const Shown& s);

private:
  friend class UiRecorder;
  friend void show_again(const std::vector<Shown>& shown);
  void keep(std::string op, List args);
  std::size_t messages_taken_ = 0;
  std::vector<UiRecorder*> recorders_;
};

UiLog& ui_log();

// Records, while it lives, everything shown to the designer in order, UI calls
// also while the log keeps none; recorders may nest, each records it all.
class UiRecorder {
public:
  UiRecorder();
  ~UiRecorder();
  UiRecorder(const UiRecorder&) = delete;
  UiRecorder& operator=(const UiRecorder&) = delete;
  const std::vector<Shown>& shown() const { return shown_; }

private:
  friend class UiLog;
  std::vector<Shown> shown_;
};

// Shows again what was shown, in order and as the first time (messages and
// output-box lines echoed, errors counted and placed at the statement that
// runs now, UI calls recorded as the log keeps them).
void show_again(const std::vector<Shown>& shown);

// The statement being run, while it runs (the journal runner and the shell
// hold one per statement): every error shown meanwhile names its position,
// as every error a journal counts does. Nested ones stand for their lifetime.
class StatementAt {
public:
  explicit StatementAt(SourcePos at);
  ~StatementAt();
  StatementAt(const StatementAt&) = delete;
  StatementAt& operator=(const StatementAt&) = delete;

private:
  SourcePos outer_;
};
// The position of the statement being run; empty outside one.
const SourcePos& statement_position();

// Shows a text to the designer as an error: a failed action, a refusal. The
// journal counts it; it is shown after the position of the statement that met it.
void show_error(std::string_view text);

// What a message a command shows is, declared where the message is written:
// a refusal (an input, pick, button or OK the command does not carry out, or
// carries out only in part: a journal counts it as an error and it names the
// statement's position, as show_error), a warning (the command did what was
// asked and says what the designer should know) or a report (an inquiry's
// answer, a count, what was made). Modules show their messages through these
// three alone.
void show_refusal(std::string_view text);
void show_warning(std::string_view text);
void show_report(std::string_view text);
// A refusal of the input at `at` (the dialog engine's own), else at the statement's position.
void show_refusal_at(const SourcePos& at, std::string_view text);
// A refusal shown as a message whose details go to the output box: the
// lines first, then the message; one error.
void show_refusal_with_lines(std::string_view text, const std::vector<std::string>& details);

// The output box's lines have their kinds as messages have theirs, declared
// where the line is written: a refusal counts as one error of the journal and
// is echoed after the statement's position (the box keeps the line as
// written); warnings and reports are plain. The lines that go on with one
// (what names it: a part, points, the faults found) are `more` of one refusal
// or warning. Modules write the output box through these alone.
void display_refusal(std::string_view line, const std::vector<std::string>& more = {});
void display_warning(std::string_view line, const std::vector<std::string>& more = {});
void display_report(std::string_view line);

}  // namespace host

namespace oli {
// Shows a text to the designer. Answers nothing (no status, no message).
host::Value sd_display_message(std::string_view text);
}  // namespace oli

namespace frame2_ui {
// Appends one line to the output box and shows it, as a report (the host's own lines).
void display(std::string_view line);
void display(const host::List& items);
// Clears and hides the output box.
void display_clear_hide();
}  // namespace frame2_ui
