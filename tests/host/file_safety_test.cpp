// A designer's files are never lost or replaced silently: persistent data
// merged between processes and kept aside when unreadable, read-only targets
// refused, temporaries that never collide with the designer's files and are
// cleaned up after a killed save, messages shown the moment they happen, and
// a save during a running command says what of that command it holds.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "host/dialog/engine.hpp"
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
#include "host/text.hpp"
#include "host/view.hpp"
#include "plain_user.hpp"

namespace fs = std::filesystem;
using namespace host;

namespace {

// A folder of its own per test (a save sweeps a folder once per process).
struct TempDir {
  static inline int made = 0;
  fs::path path = fs::temp_directory_path() / ("fv_safety_" + std::to_string(::getpid()) + "_" + std::to_string(made++));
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

// Thirty sessions opened together, each ending commands that remember three
// values at once: every value of every session is in the file.
TEST(PersistentFile, ThirtySessionsEndingCommandsTogetherLoseNoChoice) {
  TempDir d;
  const std::string file = (d.path / "persistent.json").string();
  constexpr int kSessions = 30, kCommands = 2, kKeys = 3;
  dialog::reset();
  dialog::DialogDef def;
  def.name = "fv_test_remember_three";
  def.title = "Remember three";
  def.vars = {dialog::text("key", "Key"), dialog::number("value", "Value").on_input([](dialog::Run& r, bool) -> Value {
                for (int k = 0; k < kKeys; ++k)
                  oli::sd_set_persistent_data("Fluvane", r.get("key").as_text() + "_" + std::to_string(k), r.get("value"));
                return {};
              })};
  dialog::register_dialog(std::move(def));
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> kids;
  for (int who = 0; who < kSessions; ++who) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(go[1]);
      persistent_store().open(file);
      // The store counts over the process's life: what the tests before this
      // one wrote in the parent is not the session's.
      const std::uint64_t before = persistent_store().writes();
      char c;
      if (::read(go[0], &c, 1) != 0) ::_exit(2);  // all open before any writes
      for (int cmd = 0; cmd < kCommands; ++cmd) {
        dialog::start("fv_test_remember_three");
        for (const auto& [var, v] : {std::pair{"key", Value("P" + std::to_string(who) + "_" + std::to_string(cmd))},
                                     std::pair{"value", Value(cmd)}}) {
          dialog::feed(Input::value_of(Value::kw(var)));
          dialog::feed(Input::value_of(v));
        }
        Input ok;
        ok.kind = InputKind::Complete;
        dialog::feed(ok);
      }
      ::_exit(persistent_store().writes() - before == kCommands ? 0 : 3);
    }
    kids.push_back(pid);
  }
  ::close(go[0]);
  ::close(go[1]);
  for (pid_t k : kids) {
    int status = 0;
    ::waitpid(k, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  dialog::reset();
  PersistentStore s;
  s.open(file);
  for (int who = 0; who < kSessions; ++who)
    for (int cmd = 0; cmd < kCommands; ++cmd)
      for (int k = 0; k < kKeys; ++k)
        EXPECT_EQ(s.get("Fluvane", "P" + std::to_string(who) + "_" + std::to_string(cmd) + "_" + std::to_string(k)),
                  Value(cmd));
}

// A command's choices reach the file once, when it ends (OK or Cancel), and
// not at all when it chose what the file holds; while it runs, and when its
// process is killed, the file is as the last command left it.
TEST(PersistentFile, ACommandWritesItsChoicesOnceWhenItEnds) {
  TempDir d;
  const fs::path file = d.path / "persistent.json";
  dialog::reset();
  dialog::DialogDef def;
  def.name = "fv_test_remember";
  def.title = "Remember";
  auto remember = [](const char* var, const char* key) {
    return [var, key](dialog::Run& r, bool) -> Value {
      oli::sd_set_persistent_data("Fluvane", key, r.get(var));
      oli::sd_set_persistent_data("Fluvane", "KIND", r.get("kind"));  // asked again, as handlers do
      return {};
    };
  };
  def.vars = {dialog::text("kind", "Kind").on_input(remember("kind", "KIND")),
              dialog::number("size", "Size").on_input(remember("size", "SIZE"))};
  dialog::register_dialog(std::move(def));
  auto input = [](const char* var, Value v) {
    dialog::feed(Input::value_of(Value::kw(var)));
    dialog::feed(Input::value_of(std::move(v)));
  };
  auto end = [](InputKind k) {
    Input in;
    in.kind = k;
    dialog::feed(in);
  };
  auto on_disk = [&](const char* key) {
    PersistentStore fresh;
    fresh.open(file.string());
    return fresh.get("Fluvane", key);
  };
  PersistentStore& s = persistent_store();
  s.open(file.string());
  const std::uint64_t w0 = s.writes();
  dialog::start("fv_test_remember");
  input("kind", Value("B"));
  input("size", Value(20));
  EXPECT_FALSE(fs::exists(file)) << "written while the command runs";
  end(InputKind::Complete);
  EXPECT_EQ(s.writes(), w0 + 1);
  EXPECT_EQ(on_disk("KIND"), Value("B"));
  EXPECT_EQ(on_disk("SIZE"), Value(20));
  const auto written = fs::last_write_time(file);
  dialog::start("fv_test_remember");  // the same choices again
  input("kind", Value("B"));
  input("size", Value(20));
  end(InputKind::Complete);
  EXPECT_EQ(s.writes(), w0 + 1);
  EXPECT_EQ(fs::last_write_time(file), written);
  dialog::start("fv_test_remember");
  input("size", Value(30));
  end(InputKind::Cancel);
  EXPECT_EQ(s.writes(), w0 + 2);
  EXPECT_EQ(on_disk("SIZE"), Value(30));
  const std::string before = slurp(file);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dialog::start("fv_test_remember");
    input("kind", Value("C"));
    ::raise(SIGKILL);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(slurp(file), before);
  dialog::reset();
  s.open("");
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

// The file is shared with other applications: an entry that does not read
// (an application's entry that is no object, a value no stored value reads
// from) leaves the rest read, stays in the file as it is and is replaced
// only when a value is set there, the file kept aside before. One bad entry
// of Fluvane's once made the whole file unreadable, and the file written
// after held Fluvane's keys only.
TEST(PersistentFile, AnEntryThatDoesNotReadIsReplacedAloneAndTheRestKept) {
  struct Case {
    const char* what;
    std::string before;
    const char* key;  // set under "Fluvane"
    std::string after;
    bool kept_aside;
  };
  const Case cases[] = {
      {"Fluvane's entry no object", R"({"Other":{"K":1},"Fluvane":5})", "TYPE",
       R"({"Fluvane":{"TYPE":"DIN"},"Other":{"K":1}})", true},
      {"another application's entry no object", R"({"Other":5,"Fluvane":{"SIZE":20}})", "TYPE",
       R"({"Fluvane":{"SIZE":20,"TYPE":"DIN"},"Other":5})", false},
      {"a value of Fluvane's that does not read, set", R"({"Fluvane":{"TYPE":{"x":1},"SIZE":20},"Other":{"K":[1,{"x":2}]}})",
       "TYPE", R"({"Fluvane":{"SIZE":20,"TYPE":"DIN"},"Other":{"K":[1,{"x":2}]}})", true},
      {"a value of Fluvane's that does not read, left", R"({"Fluvane":{"NORM":{"x":1},"SIZE":20},"Other":{"K":{"p3":[1,2]}}})",
       "TYPE", "", false},
      {"another application's values as they stand", R"({"Fluvane":{},"Other":{"Big":18446744073709551615,"Tag":{"kw":"a"}}})",
       "TYPE", R"({"Fluvane":{"TYPE":"DIN"},"Other":{"Big":18446744073709551615,"Tag":{"kw":"a"}}})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    const fs::path file = d.path / "persistent.json";
    std::ofstream(file) << c.before;
    ui_log().clear();
    PersistentStore s;
    s.open(file.string());
    if (c.before.find("SIZE") != std::string::npos) EXPECT_EQ(s.get("Fluvane", "SIZE"), Value(20));
    s.set("Fluvane", c.key, Value("DIN"));
    EXPECT_EQ(s.write_failure(), "");
    const auto names = names_in(d.path);
    const auto bad = std::find_if(names.begin(), names.end(), [](const std::string& n) {
      return n.starts_with("persistent.json.bad-");
    });
    EXPECT_EQ(bad != names.end(), c.kept_aside);
    if (bad != names.end()) EXPECT_EQ(slurp(d.path / *bad), c.before);
    const nlohmann::json written = nlohmann::json::parse(slurp(file));
    if (c.after.empty()) {
      // Only the value set is new; the one that does not read stays as it was.
      nlohmann::json expected = nlohmann::json::parse(c.before);
      expected["Fluvane"][c.key] = "DIN";
      EXPECT_EQ(written, expected);
    } else {
      EXPECT_EQ(written, nlohmann::json::parse(c.after));
    }
    PersistentStore again;
    again.open(file.string());
    EXPECT_EQ(again.get("Fluvane", c.key), Value("DIN"));
  }
}

// A folder named as the persistent-data file is refused with a message and
// left as it is: neither read nor kept aside nor written over.
TEST(PersistentFile, AFolderIsRefusedAndLeftAlone) {
  TempDir d;
  const fs::path folder = d.path / "state.json";
  fs::create_directories(folder);
  std::ofstream(folder / "inside") << "mine";
  PersistentStore s;
  try {
    s.open(folder.string());
    ADD_FAILURE() << "opened";
  } catch (const HostError& e) {
    EXPECT_EQ(std::string(e.what()), "Persistent data file '" + folder.string() +
                                         "' is a folder; name a file for the persistent data");
  }
  s.set("Fluvane", "TYPE", Value("DIN"));  // in memory only
  EXPECT_EQ(s.get("Fluvane", "TYPE"), Value("DIN"));
  EXPECT_EQ(names_in(d.path), std::vector<std::string>{"state.json"});
  EXPECT_EQ(slurp(folder / "inside"), "mine");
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

// The writers that replace a read-only file when asked to.
struct Writer {
  const char* name;
  void (*write)(const std::string&, bool);
};
const Writer kOverwriters[] = {{"model.fvm", [](const std::string& f, bool o) { save_model(f, o); }},
                               {"model.step", [](const std::string& f, bool o) { export_step(f, o); }}};

// Every writer of a whole file, by the extension it writes.
struct FileWriter {
  const char* ext;
  void (*write)(const std::string&);
};
const FileWriter kWriters[] = {{".fvm", [](const std::string& f) { save_model(f); }},
                           {".stp", [](const std::string& f) { export_step(f); }},
                           {".htm", [](const std::string& f) { write_view(f); }},
                           {".txt", [](const std::string& f) { write_file_atomic(f, "text"); }}};

TEST_F(SavedFiles, ReadOnlyTargetsAreRefusedUnlessOverwriteIsAsked) {
  for (const Writer& w : kOverwriters) {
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

// The owner of a read-only file replaces it with :overwrite, through the
// temporary made writable and renamed over it, and the file keeps its mode;
// the writers run as a plain user (testing_user::as_plain_user).
TEST_F(SavedFiles, ReadOnlyTargetsAreReplacedForTheirOwnerWhoIsNotRoot) {
  const fs::path dir = d.path / "owner";
  fs::create_directories(dir);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(dir.c_str(), testing_user::kNobody, testing_user::kNobody), 0);
  }
  const std::string why = testing_user::as_plain_user([&]() -> std::string {
    for (const Writer& w : kOverwriters) {
      const fs::path file = dir / w.name;
      std::ofstream(file) << "the designer's own";
      ::chmod(file.c_str(), 0440);
      try {
        w.write(file.string(), true);
      } catch (const std::exception& e) {
        return std::string(w.name) + ": " + e.what();
      }
      struct stat st{};
      if (::stat(file.c_str(), &st) != 0 || (st.st_mode & 07777) != 0440) return std::string(w.name) + ": the mode changed";
      if (slurp(file) == "the designer's own") return std::string(w.name) + ": not replaced";
    }
    if (names_in(dir) != std::vector<std::string>{"model.fvm", "model.step"}) return "a temporary was left";
    return "";
  });
  EXPECT_EQ(why, "");
}

// The key that seals a user's bodies is made on the first save beside the
// persistent data, readable by its owner only; a key file anyone else could
// have made or read seals nothing (the bodies are written with a checksum
// only, and read back whole-checked).
TEST_F(SavedFiles, TheModelKeyIsPrivateAndAnyOtherKeyFileIsNotUsed) {
  const char* before = std::getenv("FLUVANE_STATE");
  const std::string kept = before ? before : "";
  ::setenv("FLUVANE_STATE", (d.path / "state" / "persistent.json").c_str(), 1);
  const fs::path key = d.path / "state" / "model-key";
  EXPECT_EQ(model_key_path(), key.string());
  auto saved_head = [&] {
    save_model((d.path / "m.fvm").string());
    const auto doc = nlohmann::json::parse(slurp(d.path / "m.fvm"));
    return unbase64(doc["contents"][0]["body"].get<std::string>()).substr(0, 8);
  };
  EXPECT_EQ(saved_head(), "FVBODY3\n");
  struct stat st{};
  ASSERT_EQ(::lstat(key.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
  const std::string made = slurp(key);
  EXPECT_EQ(saved_head(), "FVBODY3\n");
  EXPECT_EQ(slurp(key), made);  // made once
  struct Case {
    const char* what;
    std::function<void()> spoil;
  };
  const Case cases[] = {
      {"readable by others", [&] { ::chmod(key.c_str(), 0644); }},
      {"of another size", [&] { std::ofstream(key, std::ios::app) << "x"; }},
      {"a link to the key", [&] {
         fs::rename(key, d.path / "real-key");
         fs::create_symlink(d.path / "real-key", key);
       }},
      // Neither is waited on: a save or load goes on at once.
      {"a FIFO", [&] {
         fs::remove(key);
         ASSERT_EQ(::mkfifo(key.c_str(), 0600), 0);
       }},
      {"a device (when this user may make one)", [&] {
         fs::remove(key);
         if (::mknod(key.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) != 0) std::ofstream(key) << "x";
       }},
      {"another user's (when this user may give it away)", [&] {
         if (::geteuid() == 0) ASSERT_EQ(::chown(key.c_str(), testing_user::kNobody, testing_user::kNobody), 0);
         else std::ofstream(key, std::ios::app) << "x";
       }},
  };
  // A save that waited on the key would end the test here.
  ::alarm(120);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(key);
    std::ofstream(key) << made;
    ::chmod(key.c_str(), 0600);
    c.spoil();
    EXPECT_EQ(saved_head(), "FVBODY2\n");
    fs::remove(key);
    fs::remove(d.path / "real-key");
  }
  ::alarm(0);
  if (before) ::setenv("FLUVANE_STATE", kept.c_str(), 1);
  else ::unsetenv("FLUVANE_STATE");
}

// A file name as long as the file system allows: its temporary's name is
// shortened to fit, and nothing is left beside the file.
TEST_F(SavedFiles, TheLongestFileNamesAreWritten) {
  const std::string name = std::string(250, 'n');
  std::vector<std::string> written;
  for (const FileWriter& w : kWriters) {
    SCOPED_TRACE(w.ext);
    const fs::path file = d.path / (name + w.ext);
    ASSERT_EQ(file.filename().string().size(), 254u);
    EXPECT_NO_THROW(w.write(file.string()));
    EXPECT_TRUE(fs::is_regular_file(file));
    written.push_back(file.filename().string());
    EXPECT_NO_THROW(w.write(file.string()));  // and replaced
  }
  std::sort(written.begin(), written.end());
  EXPECT_EQ(names_in(d.path), written);
}

// A save to a path that is a symbolic link writes the file the link names,
// link after link, relative or absolute, named or yet to be made, as editors
// save through a link: the link stays a link. Renamed over, the link became a
// file of its own and the file it named kept the old model.
TEST_F(SavedFiles, ASaveThroughALinkWritesTheFileItNames) {
  fs::create_directories(d.path / "real");
  for (const FileWriter& w : kWriters) {
    SCOPED_TRACE(w.ext);
    const std::string ext = w.ext;
    const fs::path target = d.path / "real" / ("model" + ext), chained = d.path / "real" / ("chained" + ext),
                   absent = d.path / "real" / ("new" + ext);
    std::ofstream(target) << "old";
    std::ofstream(chained) << "old";
    // each link and the file it names
    const std::pair<fs::path, fs::path> links[] = {{d.path / ("absolute" + ext), target},
                                                   {d.path / ("relative" + ext), fs::path("real") / ("model" + ext)},
                                                   {d.path / ("first" + ext), d.path / ("second" + ext)},
                                                   {d.path / ("second" + ext), chained},
                                                   {d.path / ("dangling" + ext), absent}};
    for (const auto& [link, to] : links) fs::create_symlink(to, link);
    for (const char* link : {"absolute", "relative", "first", "dangling"}) {
      SCOPED_TRACE(link);
      const fs::path path = d.path / (link + ext);
      const fs::path written = fs::weakly_canonical(path);
      ASSERT_NO_THROW(w.write(path.string()));
      EXPECT_TRUE(fs::is_symlink(path));
      EXPECT_NE(slurp(written), "old");
      EXPECT_FALSE(slurp(written).empty());
    }
  }
  // Nothing but the files and links: no temporary left beside either.
  for (const auto& e : fs::directory_iterator(d.path / "real"))
    EXPECT_EQ(e.path().filename().string().find("fluvane-tmp"), std::string::npos) << e.path();
  // A link that names itself is refused, and stays.
  fs::create_symlink("loop.fvm", d.path / "loop.fvm");
  EXPECT_THROW(save_model((d.path / "loop.fvm").string()), HostError);
  EXPECT_TRUE(fs::is_symlink(d.path / "loop.fvm"));
}

// Another user's link in a folder anyone may write (as /tmp) is not
// followed, as the system follows none there: a save to it is refused and
// neither the link nor the file it names changes.
TEST_F(SavedFiles, AnotherUsersLinkInAFolderAnyoneMayWriteIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user's link is made only by root";
  const fs::path shared = d.path / "shared", victim = d.path / "victim.txt", link = shared / "model.fvm";
  fs::create_directories(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  std::ofstream(victim) << "theirs";
  fs::create_symlink(victim, link);
  ASSERT_EQ(::lchown(link.c_str(), testing_user::kNobody, testing_user::kNobody), 0);
  try {
    save_model(link.string());
    ADD_FAILURE() << "saved through another user's link";
  } catch (const HostError& e) {
    EXPECT_NE(std::string(e.what()).find("another user's link"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(slurp(victim), "theirs");
  // The user's own link there is followed.
  const fs::path own = shared / "own.fvm";
  fs::create_symlink(d.path / "mine.fvm", own);
  EXPECT_NO_THROW(save_model(own.string()));
  EXPECT_TRUE(fs::is_regular_file(d.path / "mine.fvm"));
}

// Names planted beforehand where the next temporaries would go, as another
// user can in a folder anyone may write: links at the names that the process,
// its count of temporaries and the public check foretell. The temporary's
// random part lets no one foretell it: the save goes through, nothing is
// written through a link.
TEST_F(SavedFiles, TemporaryNamesCannotBeForetold) {
  const fs::path file = d.path / "model.fvm", victim = d.path / "victim.txt";
  std::ofstream(victim) << "theirs";
  // The name of a temporary made now tells the process and its count.
  const std::string made = fs::path(create_temp_beside(file.string())).filename().string();
  fs::remove(d.path / made);
  const std::string mark = ".model.fvm.fluvane-tmp.";
  ASSERT_EQ(made.rfind(mark, 0), 0u) << made;
  std::istringstream rest(made.substr(mark.size()));
  long pid = 0;
  unsigned count = 0;
  char dot = 0;
  ASSERT_TRUE(rest >> pid >> dot >> count) << made;
  auto fnv1a = [](std::string_view text, std::uint64_t h) {
    for (const unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return h;
  };
  for (unsigned n = count + 1; n <= count + 200; ++n) {
    const std::string name = mark + std::to_string(pid) + "." + std::to_string(n);
    char check[17];
    std::snprintf(check, sizeof check, "%016llx",
                  static_cast<unsigned long long>(fnv1a(name, fnv1a("fluvane temporary\n", 14695981039346656037ull))));
    fs::create_symlink(victim, d.path / (name + "." + check));
  }
  EXPECT_NO_THROW(save_model(file.string()));
  EXPECT_TRUE(fs::is_regular_file(file));
  EXPECT_EQ(slurp(victim), "theirs");
  // Two temporaries of one target never share their random part.
  const std::string a = create_temp_beside(file.string()), b = create_temp_beside(file.string());
  EXPECT_NE(a.substr(a.size() - 34, 16), b.substr(b.size() - 34, 16));
  fs::remove(a);
  fs::remove(b);
}

// A save in a child process, stopped half-way through its temporary; its pid.
pid_t save_stopped_halfway(const fs::path& file) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    write_file_atomic(file.string(), [&](std::ostream& out) {
      out << "half a file" << std::flush;
      (void)!::write(ready[1], "x", 1);
      for (;;) ::pause();
    });
    ::_exit(1);
  }
  ::close(ready[1]);
  char byte = 0;
  (void)!::read(ready[0], &byte, 1);
  ::close(ready[0]);
  return pid;
}

TEST_F(SavedFiles, TemporariesNeverTakeTheDesignersFilesAndStaleOnesGo) {
  // Saves killed half-way left temporaries behind: of the same target and of
  // another in the folder, one already waited for and one not yet (a zombie
  // holds no file). A running save's temporary stays, and so does a killed
  // one's that is another user's.
  const pid_t dead = save_stopped_halfway(d.path / "model.fvm");
  const pid_t zombie = save_stopped_halfway(d.path / "other.step");
  const pid_t running = save_stopped_halfway(d.path / "other.step");
  const pid_t foreign = save_stopped_halfway(d.path / "theirs.fvm");
  ASSERT_TRUE(dead > 0 && zombie > 0 && running > 0 && foreign > 0);
  const std::vector<std::string> temporaries = names_in(d.path);
  ASSERT_EQ(temporaries.size(), 4u);
  for (pid_t p : {dead, zombie, foreign}) ::kill(p, SIGKILL);
  ::waitpid(dead, nullptr, 0);
  ::waitpid(foreign, nullptr, 0);
  for (int tick = 0; tick < 500; ++tick) {  // until the zombie is one
    std::ifstream stat("/proc/" + std::to_string(zombie) + "/stat");
    std::string line;
    std::getline(stat, line);
    if (line.find(") Z") != std::string::npos) break;
    ::usleep(10000);
  }
  auto temporary_of = [&](pid_t p) {
    const std::string id = "." + std::to_string(p) + ".";
    const auto t = std::find_if(temporaries.begin(), temporaries.end(),
                                [&](const std::string& n) { return n.find(id) != std::string::npos; });
    return t == temporaries.end() ? std::string() : *t;
  };
  std::vector<std::string> kept{temporary_of(running)};
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown((d.path / temporary_of(foreign)).c_str(), testing_user::kNobody, testing_user::kNobody), 0);
    kept.push_back(temporary_of(foreign));
  }
  // Files of the designer's or of other programs that look like temporaries
  // are left alone: hand-made ones of the old naming, of this naming with a
  // check that does not fit, and others.
  const std::string dead_id = std::to_string(dead);
  const std::string wrong_check = ".notes.fluvane-tmp." + dead_id + ".1.0123456789abcdef";
  std::string forged = temporary_of(dead);
  forged.back() = forged.back() == '0' ? '1' : '0';
  const std::string designers[] = {".notes.tmp.99999.1",   ".report.txt.tmp.4000000.0", "model.step.tmp",
                                   ".model.fvm.tmp.notes", ".tmp." + dead_id + ".0",    wrong_check,
                                   forged};
  for (const std::string& mine : designers) {
    std::ofstream(d.path / mine) << "mine";
    kept.push_back(mine);
  }
  save_model((d.path / "model.fvm").string());
  export_step((d.path / "model.step").string());
  kept.push_back("model.fvm");
  kept.push_back("model.step");
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(names_in(d.path), kept);
  EXPECT_EQ(slurp(d.path / "model.step.tmp"), "mine");
  ::kill(running, SIGKILL);
  ::waitpid(running, nullptr, 0);
  ::waitpid(zombie, nullptr, 0);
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
