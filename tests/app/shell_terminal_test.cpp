// `fluvane shell` in a real terminal (a pseudo-terminal): line editing with
// history recall and Tab completion, Ctrl-C cancelling a line without ending
// the shell, the listing of the demo's parts, an error without the panel,
// the question before unsaved changes are lost, and --save on every way out.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app_test_util.hpp"

namespace {

namespace fs = std::filesystem;

// fluvane shell on the slave side of a pseudo-terminal; the test types on
// the master side and reads what the terminal shows.
class Terminal {
public:
  // With `full`, that folder is a file system with no room left for the shell.
  Terminal(const fs::path& home, const std::vector<std::string>& args, const fs::path& full = {}) {
    winsize ws{};
    ws.ws_col = 200;
    ws.ws_row = 50;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      if (const std::string why = full.empty() ? "" : testing_app::make_disk_full(full); !why.empty()) {
        std::fprintf(stderr, "no full disk could be made: %s\n", why.c_str());
        ::_exit(126);
      }
      ::setenv("TERM", "xterm", 1);
      ::setenv("HOME", home.c_str(), 1);
      ::unsetenv("FLUVANE_STATE");
      std::vector<std::string> all{FV_FLUVANE_EXE, "shell"};
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (auto& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~Terminal() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  bool started() const { return pid_ > 0; }
  void type(const std::string& keys) {
    const std::size_t n = static_cast<std::size_t>(::write(master_, keys.data(), keys.size()));
    EXPECT_EQ(n, keys.size());
  }
  // Reads until `text` shows after what earlier waits consumed; false after
  // the time (generous: the machine may be busy).
  bool wait_for(const std::string& text, int seconds = 120) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      if (const auto at = screen_.find(text, seen_); at != std::string::npos) {
        seen_ = at + text.size();
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[4096];
      const ssize_t r = ::read(master_, buf, sizeof buf);
      if (r <= 0) return false;  // the shell ended
      screen_.append(buf, static_cast<std::size_t>(r));
    }
  }
  // What showed since the last wait that matched up to now.
  std::string since(std::size_t from) const { return screen_.substr(from); }
  std::size_t mark() const { return seen_; }
  int exit_status(int seconds = 120) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < until) {
      wait_for("\x01never\x01", 1);  // keep the terminal drained
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
    }
    return -1;
  }
  pid_t pid() const { return pid_; }
  const std::string& screen() const { return screen_; }

private:
  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  std::string screen_;
  std::size_t seen_ = 0;
};

class ShellTerminal : public testing_app::AppTest {};

TEST_F(ShellTerminal, EditsRecallsCompletesAndCancels) {
  const fs::path model = demo_model();
  Terminal t(dir_, {"--state", (dir_ / "state.json").string()});
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.wait_for("Fluvane shell: ")) << t.screen();
  ASSERT_TRUE(t.wait_for("fluvane> ")) << t.screen();
  t.type("load \"" + model.string() + "\"\r");
  ASSERT_TRUE(t.wait_for("loaded " + model.string() + ": ")) << t.screen();
  // ls / lists the demo's top level; Ctrl-P recalls the line, Enter runs it again.
  t.type("ls /\r");
  ASSERT_TRUE(t.wait_for("Piping1/             assembly")) << t.screen();
  ASSERT_TRUE(t.wait_for("fluvane> "));
  t.type("\x10\r");
  ASSERT_TRUE(t.wait_for("Piping1/             assembly")) << "history recall: " << t.screen();
  ASSERT_TRUE(t.wait_for("fluvane> "));
  // Tab completes a command, then a keyword of the running dialog.
  t.type("qel_create_po\t\r");
  ASSERT_TRUE(t.wait_for("[Polygon Pipe]")) << t.screen();
  ASSERT_TRUE(t.wait_for("fluvane> "));
  t.type(":normr\t\"ANSI\"\r");
  ASSERT_TRUE(t.wait_for(":normreihe \"Type\" = \"ANSI\"")) << "keyword completion: " << t.screen();
  ASSERT_TRUE(t.wait_for("fluvane> "));
  // Ctrl-C drops the line being typed; the shell goes on.
  t.type("echo \"dropped\"\x03");
  ASSERT_TRUE(t.wait_for("^C")) << t.screen();
  ASSERT_TRUE(t.wait_for("fluvane> "));
  t.type("echo \"kept\"\r");
  ASSERT_TRUE(t.wait_for("\nkept\r")) << t.screen();
  EXPECT_EQ(t.screen().find("\ndropped\r"), std::string::npos) << t.screen();
  ASSERT_TRUE(t.wait_for("fluvane> "));
  // An error shows itself and what the dialog waits for, not the panel again.
  t.type("DN50\r");
  ASSERT_TRUE(t.wait_for("a text value needs quotes")) << t.screen();
  const std::size_t after_error = t.mark();
  ASSERT_TRUE(t.wait_for("fluvane> ")) << t.screen();
  EXPECT_EQ(t.since(after_error).find("[Polygon Pipe]"), std::string::npos) << t.since(after_error);
  EXPECT_NE(t.since(after_error).find("top prompt: Polygon Pipe"), std::string::npos) << t.since(after_error);
  // Leaving with unsaved changes asks once; "n" stays, Ctrl-D asks again.
  t.type("cancel\r");
  ASSERT_TRUE(t.wait_for("fluvane> "));
  t.type("quit\r");
  ASSERT_TRUE(t.wait_for("Leave without saving? [y/N] ")) << t.screen();
  t.type("n\r");
  ASSERT_TRUE(t.wait_for("fluvane> ")) << t.screen();
  t.type("\x04");
  ASSERT_TRUE(t.wait_for("Leave without saving? [y/N] ")) << t.screen();
  t.type("y\r");
  EXPECT_EQ(t.exit_status(), 0) << t.screen();
  // The history is kept beside the persistent data for the next session, private.
  EXPECT_TRUE(fs::exists(dir_ / "shell-history"));
  EXPECT_EQ(fs::status(dir_ / "shell-history").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  Terminal again(dir_, {"--state", (dir_ / "state.json").string()});
  ASSERT_TRUE(again.wait_for("fluvane> ")) << again.screen();
  again.type("\x10\x10\x10\x10\r");  // back past quit, cancel and DN50 to the echo
  ASSERT_TRUE(again.wait_for("\nkept\r")) << "history of the last session: " << again.screen();
}

// Lines that only look at the model, or of which nothing ran, change
// nothing: quit leaves without asking.
TEST_F(ShellTerminal, QuitAsksNothingWhenTheModelDidNotChange) {
  Terminal t(dir_, {"--state", (dir_ / "state.json").string()});
  ASSERT_TRUE(t.wait_for("fluvane> ")) << t.screen();
  for (const char* line : {"ls", "help", "show /Piping1", "tree /", "ls Piping1", "help ls show", "echo \"hi\""}) {
    t.type(std::string(line) + "\r");
    ASSERT_TRUE(t.wait_for("fluvane> ")) << line << ": " << t.screen();
  }
  t.type("quit\r");
  EXPECT_EQ(t.exit_status(), 0) << t.screen();
  EXPECT_EQ(t.screen().find("Leave without saving"), std::string::npos) << t.screen();
}

// A history file the shell cannot read (another program's, or one without
// libedit's header) is left exactly as it is, and the session's lines are
// kept beside it, where the next session finds them; the history is written
// whole each time (nothing half-written is left beside it).
TEST_F(ShellTerminal, AHistoryFileItCannotReadIsKept) {
  std::string foreign;
  for (int i = 0; i < 4000; ++i) foreign += "some other program's line " + std::to_string(i) + "\n";
  write("shell-history", foreign);
  {
    Terminal t(dir_, {"--state", (dir_ / "state.json").string()});
    ASSERT_TRUE(t.wait_for("could not be read; it is left as it is")) << t.screen();
    ASSERT_TRUE(t.wait_for("fluvane> ")) << t.screen();
    t.type("echo \"first session\"\r");
    ASSERT_TRUE(t.wait_for("fluvane> ")) << t.screen();
    t.type("quit\r");
    EXPECT_EQ(t.exit_status(), 0) << t.screen();
  }
  EXPECT_EQ(testing_view::read(dir_ / "shell-history"), foreign);
  const std::string first = testing_view::read(dir_ / "shell-history.new");
  EXPECT_NE(first.find("first\\040session"), std::string::npos) << first;
  // A second name for the file sees its old text after the next write: the
  // file was replaced by a whole new one, never rewritten in place.
  fs::create_hard_link(dir_ / "shell-history.new", dir_ / "history-before");
  Terminal again(dir_, {"--state", (dir_ / "state.json").string()});
  ASSERT_TRUE(again.wait_for("fluvane> ")) << again.screen();
  again.type("\x10\x10\r");  // back past quit to the echo
  ASSERT_TRUE(again.wait_for("\nfirst session\r")) << again.screen();
  again.type("quit\r");
  EXPECT_EQ(again.exit_status(), 0) << again.screen();
  EXPECT_EQ(testing_view::read(dir_ / "shell-history"), foreign);
  EXPECT_EQ(testing_view::read(dir_ / "history-before"), first);
  EXPECT_NE(testing_view::read(dir_ / "shell-history.new"), first);
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().filename().string().find("tmp."), std::string::npos) << e.path();
}

// A history that cannot be written (a full disk) is said once and never
// replaced by a part of itself; the shell goes on.
TEST_F(ShellTerminal, AHistoryThatCannotBeWrittenIsSaidOnce) {
  if (::geteuid() != 0) GTEST_SKIP() << "a full disk (a tmpfs of the shell's own) is made only by root";
  const fs::path full = dir_ / "full";
  fs::create_directories(full);
  Terminal t(dir_, {"--state", (full / "state.json").string()}, full);
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.wait_for("fluvane> ")) << t.screen();
  t.type("echo \"one\"\r");
  const std::string said = "fluvane: the shell history is not kept while it cannot be written: cannot write file \"" +
                           (full / "shell-history").string() + "\": No space left on device";
  ASSERT_TRUE(t.wait_for(said)) << t.screen();
  t.type("echo \"two\"\r");
  ASSERT_TRUE(t.wait_for("\ntwo\r")) << t.screen();
  ASSERT_TRUE(t.wait_for("fluvane> ")) << t.screen();
  t.type("quit\r");
  EXPECT_EQ(t.exit_status(), 0) << t.screen();
  const std::string& screen = t.screen();
  EXPECT_EQ(screen.find(said), screen.rfind(said)) << screen;
}

// With --save every way out saves: quit, Ctrl-D, Ctrl-C twice on an empty
// line (answered), and the terminal closing (SIGHUP).
TEST_F(ShellTerminal, SaveOptionSavesOnEveryWayOut) {
  struct Way {
    const char* name;
    const char* keys;  // nullptr: hang up
  };
  for (const Way& w : {Way{"quit", "quit\r"}, Way{"ctrl-d", "\x04"}, Way{"ctrl-c twice", "\x03\x03"},
                       Way{"hang up", nullptr}}) {
    SCOPED_TRACE(w.name);
    const fs::path saved = dir_ / "out" / (std::string(w.name) + ".fvm");
    Terminal t(dir_, {"--state", (dir_ / "state.json").string(), "--save", saved.string()});
    ASSERT_TRUE(t.wait_for("fluvane> ")) << t.screen();
    t.type("qel_create_polygon_pipe :pnt1 0,0,0 :pntx 1000,0,0\r");
    ASSERT_TRUE(t.wait_for("fluvane> ")) << t.screen();
    t.type("complete\r");
    ASSERT_TRUE(t.wait_for("done: Polygon Pipe")) << t.screen();
    ASSERT_TRUE(t.wait_for("fluvane> ")) << t.screen();
    if (w.keys) {
      const std::string keys = w.keys;
      if (keys == "\x03\x03") {
        t.type("\x03");
        ASSERT_TRUE(t.wait_for("Ctrl-C again to leave")) << t.screen();
        t.type("\x03");
        ASSERT_TRUE(t.wait_for("Leave the shell, saving to ")) << t.screen();
        t.type("y\r");
      } else {
        t.type(keys);
      }
    } else {
      ::kill(t.pid(), SIGHUP);
    }
    EXPECT_EQ(t.exit_status(), 0) << t.screen();
    EXPECT_TRUE(fs::exists(saved)) << t.screen();
  }
}

// A new user's first commands: the panel shows what a designer sets or
// reads, the top prompt names a keyword to type, a mistyped keyword is one
// error that names the near one, a value completes after its keyword on the
// same line, Cancel says what it kept, and a path that names nothing lists
// the nearest.
TEST_F(ShellTerminal, FirstCommandsOfANewUser) {
  Terminal t(dir_, {"--state", (dir_ / "state.json").string()});
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.wait_for("fluvane> ")) << t.screen();
  t.type("qel_create_polygon_pipe\r");
  ASSERT_TRUE(t.wait_for("[Polygon Pipe]")) << t.screen();
  std::size_t from = t.mark();
  ASSERT_TRUE(t.wait_for("top prompt: Polygon Pipe (type a keyword such as :normreihe")) << t.screen();
  ASSERT_TRUE(t.wait_for("fluvane> "));
  const std::string panel = t.since(from);
  for (const char* shown : {":mid-to-mid-p \"Mid to Mid\" = on", ":pnt1 \"Start Pnt\" =\r"})
    EXPECT_NE(panel.find(shown), std::string::npos) << shown << "\n" << panel;
  for (const char* left_out : {":picture1", ":tit2", "= T\r", "must", "optional", "NIL"})
    EXPECT_EQ(panel.find(left_out), std::string::npos) << left_out << "\n" << panel;
  // A mistyped keyword: one error, naming the keyword meant; its value adds none.
  from = t.mark();
  t.type(":pnt 0,0,0\r");
  ASSERT_TRUE(t.wait_for(":pnt is not an option of Polygon Pipe; did you mean :pnt1?")) << t.screen();
  ASSERT_TRUE(t.wait_for("fluvane> "));
  EXPECT_EQ(t.since(from).find("0,0,0 is not an option"), std::string::npos) << t.since(from);
  // Tab after a keyword's open quote offers that keyword's values.
  t.type(":normreihe \"Stainless M\t\r");
  ASSERT_TRUE(t.wait_for(":normreihe \"Type\" = \"Stainless Metric\"")) << "value completion: " << t.screen();
  ASSERT_TRUE(t.wait_for("fluvane> "));
  t.type(":pnt1 0,0,0 :pntx 1000,0,0 1000,1000,0\r");
  ASSERT_TRUE(t.wait_for(":pntx \"Next Pnt\"")) << t.screen();
  ASSERT_TRUE(t.wait_for("fluvane> "));
  t.type("cancel\r");
  ASSERT_TRUE(t.wait_for("cancelled: Polygon Pipe, 3 parts kept")) << t.screen();
  ASSERT_TRUE(t.wait_for("fluvane> "));
  t.type("show /Piping1/Straight3\r");
  ASSERT_TRUE(t.wait_for("show: Nothing at '/Piping1/Straight3'; nearest: /Piping1/Straight1, /Piping1/Straight2"))
      << t.screen();
  ASSERT_TRUE(t.wait_for("fluvane> "));
  t.type("fv_cap\rcancel\r");
  ASSERT_TRUE(t.wait_for("cancelled: ")) << t.screen();
  ASSERT_TRUE(t.wait_for(", nothing kept")) << t.screen();
  ASSERT_TRUE(t.wait_for("fluvane> "));
  t.type("quit\r");
  ASSERT_TRUE(t.wait_for("Leave without saving? [y/N] ")) << t.screen();
  t.type("y\r");
  EXPECT_EQ(t.exit_status(), 0) << t.screen();
}

// What the commands set at run time is what the panel shows: the title a
// command gives a field, a choice by its label, an empty field empty; after
// the start point the run asks for next points, so a bare point is one.
TEST_F(ShellTerminal, PanelsShowTheTitlesLabelsAndPromptsTheCommandsGive) {
  const fs::path model = demo_model();
  Terminal t(dir_, {"--state", (dir_ / "state.json").string()});
  ASSERT_TRUE(t.wait_for("fluvane> ")) << t.screen();
  struct Step {
    std::string line;
    std::vector<std::string> shown, not_shown;  // after the line, up to the next prompt
  };
  const std::vector<Step> steps = {
      {"load \"" + model.string() + "\"", {"loaded "}, {}},
      {"qel_create_polygon_pipe",
       {":pipe_t1_nr \"t\" = \"3.2 (S)\"  of (\"8.0\" \"4.0\" \"3.2 (S)\" \"2.3\")\r", ":a_wp \"Workplane\" =\r",
        ":connection_part \"Connect to\" =\r"},
       {"NIL"}},
      {":pnt1 0,0,0", {"> :pntx \"Next Pnt\" =\r", "\n:pntx: Select next point\r"}, {"top prompt"}},
      {"1000,0,0", {":pntx: Select next point\r"}, {"is not an option", "top prompt"}},
      {"1000,1000,0", {":pntx: Select next point\r"}, {"is not an option"}},
      {"cancel", {"cancelled: Polygon Pipe, 3 parts kept"}, {}},
      {"fv_flange", {":pclass \"P Class\" = \"PN25\"  of (\"PN10\""}, {"PressureClass"}},
      {":normreihe \"ANSI Slip On\"", {":pclass \"Class\" = \"400\"  of (\"150\""}, {"PressureClass", "P Class"}},
      {"cancel", {"cancelled: "}, {}},
      // The demo's pairs are bolted: a pair of its own, a flange and its counter flange in the run made above.
      {"fv_flange :normreihe \"EN 1092-1\" :pclass \"PN25\" :dia1 \"DN50\" :origin 0,9000,0 :zdir dir 1,0,0 "
       ":connection_part pick /Piping3/Flange1 @ 40,9000,82.5",
       {}, {"taken"}},
      {"complete", {}, {}},
      {"fv_flange_add_screws :rotpart1 pick /Piping3/Flange1 :rotpart2 pick /Piping3/Flange2",
       {":screw_len \"Flange Dist\" = 42\r"}, {"Screw Length", "taken"}},
      {"help fv_flange_add_screws", {"\"Flange Dist\"  shown value"}, {"Screw Length"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.line);
    const std::size_t from = t.mark();
    t.type(s.line + "\r");
    ASSERT_TRUE(t.wait_for("fluvane> ")) << t.screen();
    const std::string shown = t.since(from);
    for (const auto& want : s.shown) EXPECT_NE(shown.find(want), std::string::npos) << want << "\n" << shown;
    for (const auto& not_want : s.not_shown)
      EXPECT_EQ(shown.find(not_want), std::string::npos) << not_want << "\n" << shown;
  }
  t.type("cancel\rquit\r");
  ASSERT_TRUE(t.wait_for("Leave without saving? [y/N] ")) << t.screen();
  t.type("y\r");
  EXPECT_EQ(t.exit_status(), 0) << t.screen();
}

}  // namespace
