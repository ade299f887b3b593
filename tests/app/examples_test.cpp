// Every example journal runs to its end without a journal error, as a
// designer runs it from a fresh folder. The demo runs in the other app tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app_test_util.hpp"

namespace {

namespace fs = std::filesystem;
using testing_app::AppTest;
using testing_app::Result;

const fs::path kExamples = testing_app::examples_dir();

std::vector<std::string> example_journals() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(kExamples))
    if (e.path().extension() == ".jou" && e.path().stem() != "demo") names.push_back(e.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

class ExampleJournal : public AppTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(ExampleJournal, RunsWithoutAnError) {
  fs::create_directories(dir_ / "install" / "damper_parts");  // where damper_parts.jou writes its parts
  const Result r = fluvane("run " + q(kExamples / (GetParam() + ".jou")) + " --state " + q(dir_ / "state.json"));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleJournal, ::testing::ValuesIn(example_journals()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string n = info.param;
                           std::replace_if(n.begin(), n.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                           return n;
                         });

}  // namespace
