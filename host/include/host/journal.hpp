// The journal language: the text a user or a test writes to drive the host.
// See docs/journal.md for the language itself.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/error.hpp"
#include "host/input.hpp"
#include "host/value.hpp"

namespace host {

struct Token {
  enum class Kind { Word, Keyword, Text, Number, Point, Path, At, End };
  Kind kind = Kind::End;
  Value value;       // Keyword, Text, Number (Int/Real), Point (Point2/Point3)
  std::string text;  // the token as written (Word and Path: the word or path)
  SourcePos pos;
};

class JournalError : public HostError {
public:
  JournalError(const SourcePos& at, const std::string& what)
      : HostError(at.str() + ": " + what), pos(at), message(what) {}
  SourcePos pos;
  std::string message;  // without the position
};

// Splits a journal into tokens. Throws JournalError on an unterminated text,
// a malformed number or point, or a character no token starts with; with
// errors given, such an error is added there instead and its line is left out
// (none of its tokens), the lines after it read on. Positions count lines
// from first_line (a shell numbers its lines itself).
std::vector<Token> tokenize(std::string_view src, const std::string& file = {}, int first_line = 1,
                            std::vector<JournalError>* errors = nullptr);

// What the runner hands command names and inputs to: the dialog engine.
class CommandDriver {
public:
  virtual ~CommandDriver() = default;
  virtual bool is_command(std::string_view name) const = 0;
  virtual void start(std::string_view name, const SourcePos& at) = 0;
  virtual void feed(const Input& in) = 0;
  // The inputs at hand have ended: a keyword still waiting for its value acts alone.
  virtual void settle() {}
  virtual bool running() const = 0;
  // A one-line description of what the running dialog waits for, for the shell.
  virtual std::string status() const = 0;
  // Objects with this id or above were made by the running command.
  virtual std::uint64_t first_object_of_run() const { return 0; }
  // An overwrite confirmation waits for its answer.
  virtual bool confirming() const { return false; }
  // How many refusals the dialogs have met so far that showed no error (an
  // input not taken, OK refused, a command that would not start, a host
  // action that failed, each without an error message): the runner counts
  // the errors shown itself, with a driver or without one.
  virtual std::uint64_t silent_refusals() const { return 0; }
};

// The driver the journal runner uses unless given another: the dialog engine
// installs itself here when the host starts.
CommandDriver* default_command_driver();
void set_default_command_driver(CommandDriver* d);

class JournalRunner;
// A host verb: consumes its arguments from the token stream starting at index i
// (just after the verb) and returns the index after its last argument.
using Verb = std::function<std::size_t(JournalRunner& r, const std::vector<Token>& toks, std::size_t i)>;

class JournalRunner {
public:
  // Without a driver the runner uses default_command_driver() at each use.
  explicit JournalRunner(CommandDriver* driver = nullptr);

  void set_driver(CommandDriver* d) { driver_ = d; }
  CommandDriver* driver() const { return driver_ ? driver_ : default_command_driver(); }
  // Stop at the first error (default) or report it and go on.
  void set_stop_on_error(bool stop) { stop_on_error_ = stop; }
  // Asked before each statement: false stops the run there, as an error does
  // when stopping at errors (stopped() then says so); none asks nothing.
  void set_go_on(std::function<bool()> go_on) { go_on_ = std::move(go_on); }
  void define_verb(std::string name, Verb v);
  bool has_verb(std::string_view name) const { return verbs_.count(std::string(name)) != 0; }
  // The defined verbs, sorted by name.
  std::vector<std::string> verb_names() const {
    std::vector<std::string> out;
    for (const auto& [name, verb] : verbs_) out.push_back(name);
    return out;
  }

  // Runs a journal text; returns the number of errors reported. Errors are
  // reported through oli::sd_display_message with file, line and column,
  // lines counted from first_line.
  int run_text(std::string_view text, const std::string& file = {}, int first_line = 1);
  int run_file(const std::string& path);
  int errors() const { return errors_; }
  // Statements that ran without an error, counted over the runner's life.
  std::uint64_t statements_run() const { return statements_run_; }
  bool stopped() const { return stopped_; }

  // Hands one input to the running dialog (JournalError when none runs).
  void feed(const Input& in, const SourcePos& at);
  // The inputs at hand have ended (see CommandDriver::settle).
  void settle();
  void report(const SourcePos& at, const std::string& what);

  // Helpers for verbs.
  static const Token& at(const std::vector<Token>& t, std::size_t i);
  static Point3 point3(const Token& t);

private:
  std::size_t statement(const std::vector<Token>& toks, std::size_t i);
  std::uint64_t refusals();
  CommandDriver* driver_;
  std::map<std::string, Verb> verbs_;
  bool stop_on_error_ = true;
  bool stopped_ = false;
  SourcePos last_statement_;  // where the statement run last began
  int errors_ = 0;
  std::uint64_t statements_run_ = 0;
  std::function<bool()> go_on_;
};

}  // namespace host
