// The shell's live view: the model page served on the loopback address, drawn
// again after every statement that changes the model, and the picks a click
// in it sends while a prompt waits for one. See docs/chapters/viewport.md.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace fluvane {

class LiveView {
public:
  // Serves the current model at http://127.0.0.1:PORT/?token=SECRET on a
  // free port, answering that address only; std::runtime_error when no port
  // can be had.
  explicit LiveView(std::string title);
  // Stops the server: open pages lose their connection, and a waiting pick is refused.
  ~LiveView();
  LiveView(const LiveView&) = delete;
  LiveView& operator=(const LiveView&) = delete;

  // The address with the token: for the designer's terminal only.
  std::string address() const;
  // A line of the shell's own starts: the prompt shown takes no pick now, and
  // a pick waiting for the shell is refused (409).
  void before_statement();
  // After each statement (and once at the start): the page again when the
  // model changed, and whether the running dialog waits for a pick; a pick
  // still waiting was for the prompt before and is refused.
  void after_statement();
  // Readable while a pick sent from the page waits for the shell.
  int wake_fd() const;
  // The journal line of the oldest waiting pick ("pick PATH @ x,y,z"), whose
  // page is answered only now that the shell takes it.
  std::optional<std::string> take_pick();

private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace fluvane
