// The check of kept bodies reads a body back from the file the STEP export
// writes: a body the export would write broken is refused, and the model it
// leaves exports every solid valid.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fv/kept_parts.hpp"
#include "fv/valve.hpp"
#include "host/geom/ops.hpp"
#include "host/journal.hpp"
#include "host/model.hpp"
#include "host/session.hpp"
#include "host/step_read_back.hpp"

namespace {

namespace fs = std::filesystem;

std::string fixture(const std::string& name) {
  std::ifstream in(fs::path(FV_TEST_FIXTURES) / "kept" / name);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(KeptBodiesExport, ABodyTheExportWouldWriteBrokenIsRefused) {
  const fs::path folder = fs::temp_directory_path() / ("fv_kept_export_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  host::HostOptions o;
  o.state_file = (folder / "state.json").string();
  host::start_host(o);
  fv::forget_kept_parts();
  fv::forget_kept_valves();
  host::geom::forget_kept_junctions();
  const bool was = host::geom::check_kept_bodies(true);
  const std::uint64_t refused = host::geom::kept_bodies_refused();
  host::JournalRunner r;
  r.set_stop_on_error(false);
  // The turn of the tee is the one error: the tee stays as it was built.
  EXPECT_EQ(r.run_text(fixture("reducing_tee_turned_far_out.jou"), "tee.jou"), 1);
  EXPECT_EQ(host::geom::kept_bodies_refused(), refused + 1);
  host::geom::check_kept_bodies(was);
  const auto solids = geomtest::model_read_back_from_step();
  EXPECT_EQ(solids.size(), 5u);
  for (std::size_t i = 0; i < solids.size(); ++i) EXPECT_TRUE(solids[i].valid) << "solid " << i + 1;
  fs::remove_all(folder);
}

}  // namespace
