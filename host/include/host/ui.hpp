// Headless UI services: every call that would reach a screen is recorded here
// so that tests and the shell can read it back.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/value.hpp"

namespace host {

// One recorded UI call: the operation's name and its arguments,
// e.g. {"enter-variable-ui", ("FV_STRAIGHT" :pipe_dia1)}.
struct UiCall {
  std::string op;
  List args;
  std::string str() const;
};

class UiLog {
public:
  // Messages shown with oli::sd_display_message, in order.
  std::vector<std::string> messages;
  // Lines of the output text box (frame2_ui::display).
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

  void record(std::string op, List args = {});
  void clear();
  // Hands the messages not yet taken to the caller (the command line prints them).
  std::vector<std::string> take_new_messages();

private:
  std::size_t messages_taken_ = 0;
};

UiLog& ui_log();

}  // namespace host

namespace oli {
// Shows a text to the designer. Answers nothing (no status, no message).
host::Value sd_display_message(std::string_view text);
}  // namespace oli

namespace frame2_ui {
// Appends one line to the output box and shows it.
void display(std::string_view line);
void display(const host::List& items);
// Clears and hides the output box.
void display_clear_hide();
}  // namespace frame2_ui
