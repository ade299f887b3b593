// Reading the shell's lines: with a terminal, line editing, history and Tab
// completion through libedit (BSD licence); without one, plain lines. Ctrl-C
// ends the read with Interrupted instead of ending the process, and SIGTERM
// or SIGHUP with Terminated, so that the shell decides what follows.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct editline;

namespace fluvane {

// The completions of the word that ends the text before the cursor: where
// that word starts (a byte offset) and the words that may replace it.
struct Completions {
  std::size_t word_start = 0;
  std::vector<std::string> words;
};
using Completer = std::function<Completions(const std::string& before_cursor)>;

class LineEditor {
public:
  // Woken: the fd given to wake_on() became readable while a line was read.
  enum class Got { Line, Interrupted, End, Terminated, Woken };
  struct Read {
    Got got = Got::End;
    std::string line;
    bool was_empty = true;  // Interrupted: nothing had been typed
  };

  // Edits when in_fd is a terminal; history_file (may be empty) is read now
  // and written whole by remember(), never over a file it could not read.
  LineEditor(int in_fd, std::string history_file, Completer complete);
  ~LineEditor();
  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;

  bool editing() const { return el_ != nullptr; }
  // A read also ends (Woken) when fd becomes readable; what was typed of a
  // plain line is kept for the next read.
  void wake_on(int fd) { wake_fd_ = fd; }
  Read read(const std::string& prompt);
  // Adds a line to the history and writes the history file.
  void remember(const std::string& line);

  // Catches SIGINT, SIGTERM and SIGHUP for the rest of the process: a signal
  // that comes while no line is read waits for the next read (Ctrl-C during a
  // statement) or for terminate_requested().
  static void catch_signals();
  static bool terminate_requested();
  // Forgets a Ctrl-C that came while a statement ran.
  static void drop_interrupts();

private:
  static int get_char(editline* el, wchar_t* c);
  static unsigned char complete(editline* el, int ch);
  static char* prompt_text(editline* el);
  void load_history();
  int wait_byte(unsigned char& b);  // 1 a byte, 0 end of input, -1 a signal
  Read read_plain();

  int fd_;
  editline* el_ = nullptr;
  struct HistoryState;
  HistoryState* hist_ = nullptr;
  std::string history_file_;
  bool history_failed_ = false;  // the last write of the history failed, and the designer was told
  Completer complete_;
  std::string prompt_;
  std::string pending_;   // bytes read past a plain line's end
  bool interrupted_ = false, terminated_ = false, had_text_ = false, woken_ = false;
  int wake_fd_ = -1;
};

}  // namespace fluvane
