// Files the fluvane command writes and reads, as a designer meets them: a
// persistent-data path that is a folder, writes cut short by the file-size
// limit, a persistent-data file and a STEP file on a full disk, odd
// installation and model files, and a picture of a page that was not drawn.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app_test_util.hpp"

namespace {

using testing_app::Result;
namespace fs = std::filesystem;

class CommandFiles : public testing_app::AppTest {
protected:
  std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  // A tube made by op lines, then the lines given.
  fs::path journal(const std::string& then) {
    return write("j.jou",
                 "op elan_ui::create_part :owner / :name \"P\"\n"
                 "op elan_ui::create_workplane :new :name \"W\" :pt_dir :origin 0,0,0 :normal 0,0,1\n"
                 "op ppg_ui::circle :cen_rad 0,0 50\n"
                 "op ppg_ui::circle :cen_rad 0,0 40\n"
                 "op elan::extrude :auto_direction :yes :keep_wp :no :sel_part /P :distance 100\n" +
                     then);
  }
};

// A --state path that is a folder is refused before anything runs, and the
// folder is left as it was (not kept aside as if it were a damaged file).
TEST_F(CommandFiles, AStateFolderIsRefused) {
  const fs::path folder = dir_ / "state";
  fs::create_directories(folder);
  write("state/mine.txt", "mine");
  const Result r = fluvane("run --no-modules " + q(journal("save \"m.fvm\"\n")) + " --state " + q(folder));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("Persistent data file '" + folder.string() + "' is a folder"), std::string::npos) << r.err;
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"mine.txt"});
  EXPECT_FALSE(fs::exists(dir_ / "m.fvm"));
  for (const std::string& n : names_in(dir_)) EXPECT_EQ(n.find(".bad-"), std::string::npos) << n;
}

// Every write cut short by the file-size limit is an error of its own, and
// no temporary of it is left: not beside the file, not in TMPDIR.
TEST_F(CommandFiles, WritesCutShortByTheFileSizeLimitLeaveNoTemporary) {
  fs::create_directories(dir_ / "tmp");
  fs::create_directories(dir_ / "out");
  const fs::path j = journal("save \"out/m.fvm\"\nexport-step \"out/m.stp\"\nview \"out/m.html\"\n"
                             "save-package /P \"out/m.pkg\"\n");
  // 2 blocks of 512 (dash) or 1024 bytes (bash): a tube's model file, package, STEP file and page are larger.
  const Result r = fluvane("run --no-modules --keep-going " + q(j) + " --state " + q(dir_ / "state.json"),
                           "ulimit -f 2 && TMPDIR=" + q(dir_ / "tmp"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("4 journal error(s)"), std::string::npos) << r.out << r.err;
  EXPECT_EQ(names_in(dir_ / "out"), std::vector<std::string>{});
  EXPECT_EQ(names_in(dir_ / "tmp"), std::vector<std::string>{});
}

// fluvane on a machine whose folder `full` is a file system with no room left.
Result on_full_disk(const fs::path& full, const std::function<Result()>& run, const fs::path& dir) {
  int report[2];
  if (::pipe(report) != 0) return {-1, "", "no pipe"};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    const std::string why = testing_app::make_disk_full(full);
    (void)!::write(report[1], why.data(), why.size());
    ::close(report[1]);
    ::_exit(why.empty() ? run().status : 126);
  }
  ::close(report[1]);
  std::string why;
  char buf[256];
  for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) why.append(buf, static_cast<std::size_t>(n));
  ::close(report[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!why.empty()) return {-1, "", "no full disk could be made: " + why};
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testing_view::read(dir / "stdout.txt"),
          testing_view::read(dir / "stderr.txt")};
}

// A persistent-data file the designer named that cannot be written (a full
// disk) fails the run, after everything else was done: the model is saved.
TEST_F(CommandFiles, APersistentDataFileThatCannotBeWrittenFailsTheRun) {
  if (::geteuid() != 0) GTEST_SKIP() << "a full disk (a tmpfs of the run's own) is made only by root";
  write("ended.jou", "fv_cap :normreihe \"SMS 483\"\ncancel\n");
  write("open.jou", "fv_cap :normreihe \"SMS 483\"\n");
  struct Case {
    std::string what, args, journal;
    bool full;
    int status;
  };
  const Case cases[] = {
      {"a disk with room", "run", "ended.jou", false, 0},
      {"choices written as the command ends", "run", "ended.jou", true, 1},
      {"choices of a command left open, written as the run ends", "run", "open.jou", true, 1},
      {"the shell fed the journal", "shell", "ended.jou", true, 1},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = dir_ / ("state" + std::to_string(++n)), model = dir_ / ("m" + std::to_string(n) + ".fvm");
    const bool shell = c.args == "shell";
    auto run = [&] {
      return fluvane(c.args + (shell ? "" : " " + q(dir_ / c.journal)) + " --save " + q(model) + " --state " +
                         q(folder / "state.json"),
                     {}, shell ? dir_ / c.journal : fs::path("/dev/null"));
    };
    fs::create_directories(folder);
    const Result r = c.full ? on_full_disk(folder, run, dir_) : run();
    ASSERT_NE(r.status, -1) << r.err;
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_TRUE(fs::exists(model)) << r.out << r.err;
    if (c.full) {
      EXPECT_NE(r.err.find("fluvane: persistent data: cannot write file \"" + (folder / "state.json").string() +
                           "\": No space left on device"),
                std::string::npos)
          << r.out << r.err;
    }
  }
}

// A STEP file that cannot be written (a full disk) is refused naming the file
// and why, as a model file is: the export once named its temporary, and no
// reason ("cannot write F/.old.step.fluvane-tmp.<pid>...").
TEST_F(CommandFiles, WritesToAFullDiskNameTheirFileAndWhy) {
  if (::geteuid() != 0) GTEST_SKIP() << "a full disk (a tmpfs of the run's own) is made only by root";
  const fs::path full = dir_ / "full";
  fs::create_directories(full);
  const fs::path j = journal("save \"" + (full / "old.fvm").string() + "\"\nexport-step \"" + (full / "old.step").string() +
                             "\"\n");
  const Result r = on_full_disk(full, [&] { return fluvane("run --no-modules --keep-going " + q(j) + " --state " + q(dir_ / "state.json")); }, dir_);
  ASSERT_NE(r.status, -1) << r.err;
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  for (const char* file : {"old.fvm", "old.step"})
    EXPECT_NE((r.out + r.err).find("cannot write file \"" + (full / file).string() + "\": No space left on device"),
              std::string::npos)
        << file << "\n" << r.out << r.err;
  EXPECT_EQ((r.out + r.err).find("fluvane-tmp"), std::string::npos) << r.out << r.err;
}

// An installation file that is no regular file of a sane size is refused by
// name at once, and the run goes on: a FIFO was waited on for good, a link to
// /dev/zero or a huge sparse table read until memory ran out.
TEST_F(CommandFiles, OddInstallFilesAreRefusedByNameAtOnce) {
  const fs::path shipped = fs::path(FV_TEST_FIXTURES) / ".." / ".." / "install";
  enum class Odd { Fifo, Zero, Sparse };
  struct Case {
    std::string what, file;
    Odd odd;
  };
  const std::string table = "data/pipdat11.dat", settings = "settings/fv_settings.txt",
                    messages = "messages/english/messages.txt";
  const Case cases[] = {
      {"a FIFO as a table", table, Odd::Fifo},
      {"a FIFO as the site settings", settings, Odd::Fifo},
      {"a FIFO as the messages", messages, Odd::Fifo},
      {"a link to /dev/zero as a table", table, Odd::Zero},
      {"a link to /dev/zero as the messages", messages, Odd::Zero},
      {"a sparse table of 3 GB", table, Odd::Sparse},
  };
  // The DIN straights' table is read when the type is chosen.
  const fs::path j = write("j.jou", "fv_straight :normreihe \"DIN\"\ncancel\n");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path install = dir_ / ("install" + std::to_string(++n));
    fs::copy(shipped, install, fs::copy_options::recursive);
    const fs::path odd = install / c.file;
    fs::remove(odd);
    if (c.odd == Odd::Fifo) ASSERT_EQ(::mkfifo(odd.c_str(), 0644), 0);
    if (c.odd == Odd::Zero) fs::create_symlink("/dev/zero", odd);
    if (c.odd == Odd::Sparse) {
      write(fs::relative(odd, dir_).string(), "");
      fs::resize_file(odd, std::uintmax_t(3) << 30);
    }
    // Ended by SIGTERM after 10 s (124), killed 2 s after that (137).
    const Result r = fluvane("run " + q(j) + " --install " + q(install) + " --state " + q(dir_ / "state.json"),
                             "timeout -k 2 10");
    EXPECT_LE(r.status, 1) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(odd.string()), std::string::npos) << r.out << r.err;
  }
}

// A model file that is no regular file of a sane size is refused by name at
// once by every command that reads one, as the installation's files are: a
// FIFO was waited on for good (a FIFO planted in a shared folder held the
// shell), /dev/zero and a sparse file of 3 GB read whole into memory first.
TEST_F(CommandFiles, OddModelFilesAreRefusedByNameAtOnce) {
  enum class Odd { Fifo, Zero, Sparse };
  struct Case {
    std::string what;
    Odd odd;
    std::string verb, why;
  };
  const Case cases[] = {
      {"inspect of a FIFO", Odd::Fifo, "inspect", "not a regular file"},
      {"load of a FIFO in a run", Odd::Fifo, "run", "not a regular file"},
      {"load of a FIFO in the shell", Odd::Fifo, "shell", "not a regular file"},
      {"view of a link to /dev/zero", Odd::Zero, "view", "not a regular file"},
      {"inspect of a sparse file of 3 GB", Odd::Sparse, "inspect", "larger than 1 GiB"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path odd = dir_ / ("m" + std::to_string(++n) + ".fvm");
    if (c.odd == Odd::Fifo) ASSERT_EQ(::mkfifo(odd.c_str(), 0644), 0);
    if (c.odd == Odd::Zero) fs::create_symlink("/dev/zero", odd);
    if (c.odd == Odd::Sparse) {
      write(odd.filename().string(), "");
      fs::resize_file(odd, std::uintmax_t(3) << 30);
    }
    const fs::path load = write("load.jou", "load \"" + odd.string() + "\"\n");
    const std::string state = " --state " + q(dir_ / "state.json");
    const std::string args = c.verb == "run"     ? "run " + q(load) + state
                             : c.verb == "shell" ? "shell" + state
                             : c.verb == "view"  ? "view " + q(odd) + " -o " + q(dir_ / "m.html")
                                                 : c.verb + " " + q(odd);
    // Ended by SIGTERM after 10 s (124), killed 2 s after that (137).
    const Result r = fluvane(args, "timeout -k 2 10", c.verb == "shell" ? load : fs::path("/dev/null"));
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find("Cannot read model file '" + odd.string() + "': " + c.why), std::string::npos)
        << r.out << r.err;
  }
}

// `render` puts a picture in place only when the page says it has drawn the
// model; a browser that wrote a picture of a page that never started fails
// the command with a message.
TEST_F(CommandFiles, RenderFailsWhenThePageWasNotDrawn) {
  const fs::path model = dir_ / "m.fvm";
  ASSERT_EQ(fluvane("run --no-modules " + q(journal("save \"" + model.string() + "\"\n")) + " --state " +
                    q(dir_ / "state.json"))
                .status,
            0);
  // A stand-in browser: it writes a picture and says nothing of the page.
  const fs::path fake = write("browser.sh",
                              "#!/bin/sh\n"
                              "for a in \"$@\"; do case \"$a\" in --screenshot=*) printf 'PNG' > \"${a#--screenshot=}\";; esac; done\n"
                              "echo 'some log line' >&2\n");
  fs::permissions(fake, fs::perms::owner_all);
  const Result r = fluvane("render " + q(model) + " -o " + q(dir_ / "m.png"), "FLUVANE_CHROMIUM=" + q(fake));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("was not drawn"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "m.png"));
}

}  // namespace
