// Running the fluvane command as a designer does, in a private folder.
#pragma once

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../host/view_test_util.hpp"

namespace testing_app {

namespace fs = std::filesystem;

struct Result {
  int status;
  std::string out, err;
};

class AppTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("fv_app_" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "out");  // the demo journal writes out/demo.html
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
  fs::path demo_model() {
    const fs::path model = dir_ / "demo.fvm";
    const fs::path demo = fs::path(FV_TEST_FIXTURES) / ".." / ".." / "examples" / "demo.jou";
    EXPECT_EQ(fluvane("run " + q(demo) + " --save " + q(model) + " --state " + q(dir_ / "state.json")).status, 0);
    return model;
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
