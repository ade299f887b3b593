// A designer's files are never lost or replaced silently: persistent data
// merged between processes and kept aside when unreadable, read-only targets
// refused, temporaries that never collide with the designer's files and are
// cleaned up after a killed save, messages shown the moment they happen, and
// a save during a running command says what of that command it holds.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/error.hpp"
#include "host/files.hpp"
#include "host/journal.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/modelfile.hpp"
#include "host/persistent.hpp"
#include "host/session.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"

namespace fs = std::filesystem;
using namespace host;

namespace {

struct TempDir {
  fs::path path = fs::temp_directory_path() / ("fv_safety_" + std::to_string(::getpid()));
  TempDir() {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
  }
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

bool shown(const std::string& text) {
  const auto& m = ui_log().messages;
  return std::any_of(m.begin(), m.end(), [&](const std::string& s) { return s.find(text) != std::string::npos; });
}

TEST(PersistentFile, TwoProcessesKeepEachOthersChoices) {
  TempDir d;
  const std::string file = (d.path / "persistent.json").string();
  constexpr int kKeys = 40;
  std::vector<pid_t> kids;
  for (int who = 0; who < 2; ++who) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Both open before either writes, as two sessions started together do.
      PersistentStore s;
      s.open(file);
      for (int k = 0; k < kKeys; ++k) s.set("Fluvane", "P" + std::to_string(who) + "_" + std::to_string(k), Value(k));
      ::_exit(0);
    }
    kids.push_back(pid);
  }
  for (pid_t k : kids) {
    int status = 0;
    ::waitpid(k, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  PersistentStore s;
  s.open(file);
  for (int who = 0; who < 2; ++who)
    for (int k = 0; k < kKeys; ++k)
      EXPECT_EQ(s.get("Fluvane", "P" + std::to_string(who) + "_" + std::to_string(k)), Value(k)) << who << " " << k;
}

TEST(PersistentFile, AnUnreadableFileIsKeptAsideBeforeTheFirstWrite) {
  TempDir d;
  const fs::path file = d.path / "persistent.json";
  std::ofstream(file) << "{\"Fluvane\": {\"TYPE\": ";  // cut short
  ui_log().clear();
  PersistentStore s;
  s.open(file.string());
  EXPECT_TRUE(shown("cannot be read"));
  EXPECT_EQ(names_in(d.path), std::vector<std::string>{"persistent.json"});  // untouched until a write
  s.set("Fluvane", "TYPE", Value("DIN"));
  const auto names = names_in(d.path);
  const auto bad = std::find_if(names.begin(), names.end(), [](const std::string& n) {
    return n.starts_with("persistent.json.bad-");
  });
  ASSERT_NE(bad, names.end());
  EXPECT_EQ(slurp(d.path / *bad), "{\"Fluvane\": {\"TYPE\": ");
  EXPECT_TRUE(shown("kept as '" + (d.path / *bad).string() + "'"));
  PersistentStore again;
  again.open(file.string());
  EXPECT_EQ(again.get("Fluvane", "TYPE"), Value("DIN"));
}

struct SavedFiles : ::testing::Test {
  void SetUp() override {
    model().reset();
    ui_log().clear();
    Value p = elan_ui::create_part(Value(model().root()), "P");
    elan_ui::create_workplane_pt_dir({0, 0, 0}, {0, 0, 1}, {});
    ppg_ui::circle({0, 0}, 10);
    elan::extrude({.part = p, .distance = 10, .keep_wp = false});
  }
  void TearDown() override { model().reset(); }
  TempDir d;
};

TEST_F(SavedFiles, ReadOnlyTargetsAreRefusedUnlessOverwriteIsAsked) {
  struct Writer {
    const char* name;
    void (*write)(const std::string&, bool);
  };
  const Writer writers[] = {{"model.fvm", [](const std::string& f, bool o) { save_model(f, o); }},
                            {"model.step", [](const std::string& f, bool o) { export_step(f, o); }}};
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.name);
    const fs::path file = d.path / w.name;
    std::ofstream(file) << "the designer's own";
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    try {
      w.write(file.string(), false);
      ADD_FAILURE() << "replaced";
    } catch (const HostError& e) {
      EXPECT_NE(std::string(e.what()).find("is read-only"), std::string::npos) << e.what();
    }
    EXPECT_EQ(slurp(file), "the designer's own");
    w.write(file.string(), true);
    EXPECT_NE(slurp(file), "the designer's own");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::owner_write, fs::perms::none);  // still read-only
  }
}

TEST_F(SavedFiles, TemporariesNeverTakeTheDesignersFilesAndStaleOnesGo) {
  // A process that has ended left a temporary of the same target behind.
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  const std::string stale = ".model.fvm.tmp." + std::to_string(dead) + ".0";
  std::ofstream(d.path / stale) << "half a model";
  // Files of the designer's that look like temporaries are left alone.
  std::ofstream(d.path / "model.step.tmp") << "mine";
  std::ofstream(d.path / ".model.fvm.tmp.notes") << "mine too";
  save_model((d.path / "model.fvm").string());
  export_step((d.path / "model.step").string());
  EXPECT_EQ(names_in(d.path),
            (std::vector<std::string>{".model.fvm.tmp.notes", "model.fvm", "model.step", "model.step.tmp"}));
  EXPECT_EQ(slurp(d.path / "model.step.tmp"), "mine");
}

TEST(ShownTexts, MessagesAndOutputBoxLinesReachTheEchoInOrder) {
  ui_log().clear();
  std::vector<std::string> seen;
  ui_log().echo = [&](const std::string& s) { seen.push_back(s); };
  oli::sd_display_message("one");
  frame2_ui::display("two");
  oli::sd_display_message("three");
  ui_log().echo = nullptr;
  EXPECT_EQ(seen, (std::vector<std::string>{"one", "two", "three"}));
}

TEST(ShownTexts, TheCommandLinePrintsAMessageBeforeTheProcessDies) {
  TempDir d;
  // The load waits on a pipe nobody writes until the process is killed: the
  // message before it must already be out.
  const fs::path fifo = d.path / "never.fvm";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::ofstream(d.path / "a.jou") << "echo \"first\"\nload \"" << fifo.string() << "\"\n";
  const std::string cmd = "timeout -s KILL 5 " + std::string(FV_FLUVANE_EXE) + " run --no-modules --state " +
                          (d.path / "s.json").string() + " " + (d.path / "a.jou").string() + " 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_TRUE(p);
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  ::pclose(p);
  EXPECT_NE(out.find("first"), std::string::npos) << out;
}

}  // namespace
