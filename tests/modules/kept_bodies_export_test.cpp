// The check of kept bodies reads a body back from the file the STEP export
// writes: a reducing tee turned half a turn far out, whose bore read back
// from the export's file as a face that could not be oriented, is kept and
// its model exports every solid valid.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "support/journal_motion.hpp"

namespace {

namespace fs = std::filesystem;

std::string fixture(const std::string& name) {
  std::ifstream in(fs::path(FV_TEST_FIXTURES) / "kept" / name);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The check on for the runs made meanwhile, in either build.
class CheckedRuns {
public:
  CheckedRuns() {
    if (const char* s = std::getenv("FLUVANE_CHECK_BODIES")) was_ = s;
    ::setenv("FLUVANE_CHECK_BODIES", "1", 1);
  }
  ~CheckedRuns() {
    if (was_) ::setenv("FLUVANE_CHECK_BODIES", was_->c_str(), 1);
    else ::unsetenv("FLUVANE_CHECK_BODIES");
  }
  CheckedRuns(const CheckedRuns&) = delete;
  CheckedRuns& operator=(const CheckedRuns&) = delete;

private:
  std::optional<std::string> was_;
};

TEST(KeptBodiesExport, ATeeTurnedFarOutIsKeptAndReadsBackValid) {
  const CheckedRuns checked;
  const journal_motion::Outcome o = journal_motion::run(fixture("reducing_tee_turned_far_out.jou"), "tee.jou", true);
  EXPECT_EQ(o.errors, 0);
  EXPECT_EQ(o.kept_refused, 0u);
  EXPECT_EQ(o.objects.size(), 6u);  // the run's assembly and its five parts
  for (const std::string& why : o.invalid_read_back) ADD_FAILURE() << why;
}

}  // namespace
