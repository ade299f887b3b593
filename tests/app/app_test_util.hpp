// Running the fluvane command as a designer does, in a private folder.
#pragma once

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../host/view_test_util.hpp"

namespace testing_app {

namespace fs = std::filesystem;

// For a child about to run fluvane: makes `folder` a file system with no
// room left (a small tmpfs, filled) in a mount namespace of the child's own,
// so that nothing outside it sees the mount. Root only; answers why it could
// not, or "".
inline std::string make_disk_full(const fs::path& folder) {
  auto refused = [](const char* step) { return std::string(step) + ": " + std::strerror(errno); };
  if (::unshare(CLONE_NEWNS) != 0) return refused("unshare");
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return refused("mount --make-rprivate /");
  if (::mount("fluvane-full", folder.c_str(), "tmpfs", 0, "size=64k") != 0) return refused("mount tmpfs");
  std::ofstream filler(folder / "filler", std::ios::binary);
  const std::string block(4096, 'x');
  for (int i = 0; i < 64 && filler.write(block.data(), block.size()); ++i) filler.flush();
  return "";
}

struct Result {
  int status;
  std::string out, err;
};

// The example journals of the source tree.
inline fs::path examples_dir() { return fs::path(FV_TEST_FIXTURES) / ".." / ".." / "examples"; }

class AppTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("fv_app_" + std::to_string(::getpid()));
    fs::create_directories(dir_);  // without out/: the demo journal makes the folders it writes into
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs fluvane with args (already quoted), with env settings in front and
  // standard input from a file.
  Result fluvane(const std::string& args, const std::string& env = {}, const fs::path& input = "/dev/null") {
    const fs::path out = dir_ / "stdout.txt", err = dir_ / "stderr.txt";
    const std::string cmd = "cd '" + dir_.string() + "' && " + env + " '" + std::string(FV_FLUVANE_EXE) + "' " +
                            args + " >'" + out.string() + "' 2>'" + err.string() + "' <'" + input.string() + "'";
    const int rc = std::system(cmd.c_str());
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, testing_view::read(out), testing_view::read(err)};
  }
  std::string q(const fs::path& p) { return "'" + p.string() + "'"; }
  fs::path write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return dir_ / name;
  }
  // The demo plant saved as a model file.
  fs::path demo_model() { return journal_model(examples_dir() / "demo.jou"); }
  // The model a journal builds from an empty model, saved as <stem>.fvm, with
  // the files it writes to out/ and its state.json beside it. It runs once per
  // build of fluvane, its modules and the journal: the first test to ask runs
  // it, under a lock, into the build tree; the others copy its files (model,
  // state, out/) into their own folder.
  fs::path journal_model(const fs::path& journal) {
    const std::string stem = journal.stem().string();
    const fs::path model = dir_ / (stem + ".fvm");
    const fs::path exe(FV_FLUVANE_EXE);
    const fs::path cache = exe.parent_path().parent_path() / "test-cache" / (stem + "-" + build_stamp(exe, journal));
    fs::create_directories(cache.parent_path());
    fs::create_directories(dir_ / "install" / "damper_parts");  // where damper_parts.jou writes its parts
    struct Lock {  // held until the cache is read or written, also when a copy throws
      int fd;
      explicit Lock(const fs::path& p) : fd(::open(p.c_str(), O_CREAT | O_RDWR, 0644)) {
        if (fd >= 0) ::flock(fd, LOCK_EX);
      }
      ~Lock() {
        if (fd >= 0) ::close(fd);
      }
    } lock(cache.parent_path() / (stem + ".lock"));
    // A journal that touches no persistent data leaves no state file.
    auto copy_if_there = [](const fs::path& from, const fs::path& to) {
      if (fs::exists(from)) fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    };
    if (!fs::exists(cache / (stem + ".fvm"))) {
      const Result r = fluvane("run " + q(journal) + " --save " + q(model) + " --state " + q(dir_ / "state.json"));
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      if (r.status == 0) {
        const fs::path tmp = cache.string() + ".tmp" + std::to_string(::getpid());
        fs::remove_all(tmp);
        fs::create_directories(tmp);
        if (fs::exists(dir_ / "out")) fs::copy(dir_ / "out", tmp / "out", fs::copy_options::recursive);
        copy_if_there(dir_ / "state.json", tmp / "state.json");
        fs::copy_file(model, tmp / (stem + ".fvm"));
        fs::rename(tmp, cache);
      }
    } else {
      if (fs::exists(cache / "out"))  // a journal that writes no file leaves no out/
        fs::copy(cache / "out", dir_ / "out", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
      copy_if_there(cache / "state.json", dir_ / "state.json");
      fs::copy_file(cache / (stem + ".fvm"), model, fs::copy_options::overwrite_existing);
    }
    return model;
  }
  // Names a build of fluvane, its modules and a journal.
  static std::string build_stamp(const fs::path& exe, const fs::path& journal) {
    std::size_t h = std::hash<std::string>{}(testing_view::read(journal));
    auto mix = [&h](const fs::path& p) {
      std::error_code ec;
      const auto t = fs::last_write_time(p, ec).time_since_epoch().count();
      h = h * 1000003u ^ std::hash<std::string>{}(p.string() + ":" + std::to_string(t));
    };
    std::vector<fs::path> files{exe};
    for (const char* dir : {"modules", "lib"}) {
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(exe.parent_path().parent_path() / dir, ec)) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& f : files) mix(f);
    return std::to_string(h);
  }
  // What `fluvane inspect --json` reports: the objects of a kind (all when
  // empty) and the children of an assembly.
  std::size_t inspected(const fs::path& model, const std::string& kind, const std::string& parent = {}) {
    const auto j = nlohmann::json::parse(fluvane("inspect " + q(model) + " --json").out);
    std::size_t n = 0;
    for (const auto& o : j["objects"]) {
      const std::string path = o.value("path", "");
      if (!kind.empty() && o.value("kind", "") != kind) continue;
      if (!parent.empty() && path.substr(0, path.rfind('/')) != parent) continue;
      ++n;
    }
    return n;
  }
  // The parts of a model that have faces, as `fluvane inspect` reports them.
  std::size_t demo_solid_parts(const fs::path& model) {
    const auto j = nlohmann::json::parse(fluvane("inspect " + q(model) + " --json").out);
    std::size_t n = 0;
    for (const auto& o : j["objects"])
      if (o.value("kind", "") == "part" && o.value("faces", 0) > 0) ++n;
    return n;
  }
  fs::path dir_;
};

}  // namespace testing_app
