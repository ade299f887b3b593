// The check of kept bodies reads a body back from the file the STEP export
// writes: a body the export would write broken is refused, and the model it
// leaves exports every solid valid.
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

TEST(KeptBodiesExport, ABodyTheExportWouldWriteBrokenIsRefused) {
  const CheckedRuns checked;
  const journal_motion::Outcome o = journal_motion::run(fixture("reducing_tee_turned_far_out.jou"), "tee.jou", true);
  // The turn of the tee is the one error: the tee stays as it was built.
  EXPECT_EQ(o.errors, 1);
  EXPECT_EQ(o.kept_refused, 1u);
  EXPECT_EQ(o.objects.size(), 6u);  // the run's assembly and its five parts
  for (const std::string& why : o.invalid_read_back) ADD_FAILURE() << why;
}

}  // namespace
