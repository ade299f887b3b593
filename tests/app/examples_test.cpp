// Every example journal runs to its end without a journal error, as a
// designer runs it from a fresh folder, and says nothing that reads as a
// failure unless a comment of the journal expects it. The demo runs in the
// other app tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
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
  // A message that reads as a failure is one the journal's comments quote.
  std::string comments;
  std::istringstream journal(testing_view::read(kExamples / (GetParam() + ".jou")));
  for (std::string line; std::getline(journal, line);)
    if (const auto hash = line.find('#'); hash != std::string::npos) comments += line.substr(hash) + "\n";
  std::istringstream out(r.out);
  for (std::string line; std::getline(out, line);) {
    static const char* const kFailures[] = {"rror", "not implemented", "not defined", "could not", "off the picked", "Not programmed", "Cannot"};
    const bool failure = std::any_of(std::begin(kFailures), std::end(kFailures), [&](const char* w) { return line.find(w) != std::string::npos; });
    if (failure) EXPECT_NE(comments.find(line), std::string::npos) << "a message no comment expects: " << line;
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleJournal, ::testing::ValuesIn(example_journals()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string n = info.param;
                           std::replace_if(n.begin(), n.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                           return n;
                         });

}  // namespace
