// Saving while a command's dialog is still open names what that command made
// so far, since its Cancel would take it away again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "host/dialog/engine.hpp"
#include "host/journal.hpp"
#include "host/model.hpp"
#include "host/modelfile.hpp"
#include "host/session.hpp"
#include "host/ui.hpp"

namespace fs = std::filesystem;
using namespace host;

namespace {

// Leaves a straight's command unfinished, saves, and expects exactly one message, naming
// /Straight1; once the command is cancelled, saving to the same path must log nothing.
TEST(SaveWhileRunning, TheWarningNamesTheRunningCommandsObjects) {
  const fs::path dir = fs::temp_directory_path() / ("fv_save_running_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  HostOptions opts;
  opts.state_file = (dir / "state.json").string();
  start_host(opts);
  JournalRunner r;
  r.set_stop_on_error(false);
  // The journal text has no complete line, so the dialog is still open at the first save.
  ASSERT_EQ(r.run_text("fv_straight\n  :normreihe \"DIN\" :dia1 \"DN50\" :pipelen 1000\n"
                       "  :origin 0,0,0 :zdir dir 1,0,0\n"),
            0);
  ASSERT_TRUE(dialog::running());
  ui_log().clear();
  save_model((dir / "m.fvm").string());
  ASSERT_EQ(ui_log().messages.size(), 1u);
  const std::string& said = ui_log().messages[0];
  // Searching backwards from position 0 can match only at the start, so this pins the message's
  // opening words.
  EXPECT_EQ(said.rfind("Saved while a command is still running; its unfinished objects are in the file: ", 0), 0u)
      << said;
  EXPECT_NE(said.find("/Straight1"), std::string::npos) << said;
  ASSERT_EQ(r.run_text("cancel\n"), 0);
  // Without this the first save's warning would still be in the log and fail the emptiness check.
  ui_log().clear();
  save_model((dir / "m.fvm").string());
  EXPECT_TRUE(ui_log().messages.empty());
  fs::remove_all(dir);
}

}  // namespace
