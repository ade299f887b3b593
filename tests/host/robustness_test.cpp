// Hostile and damaged input: every file that once crashed or hung a reader is
// kept under fixtures/fuzz and must be refused with a message naming it,
// leaving the model and the persistent data as they were.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "host/error.hpp"
#include "host/files.hpp"
#include "host/geom/frame.hpp"
#include "host/geom/io.hpp"
#include "host/inquiry.hpp"
#include "host/journal.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/modelfile.hpp"
#include "host/persistent.hpp"
#include "host/registry.hpp"
#include "host/session.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"

namespace fs = std::filesystem;
using namespace host;

namespace {

const fs::path kFuzz = fs::path(FV_TEST_FIXTURES) / "fuzz";

std::string all_messages() {
  std::string s;
  for (const auto& m : ui_log().messages) s += m + "\n";
  return s;
}

struct Refusal {
  const char* file;
  const char* says;  // part of the message besides the file's name
};

// One row per fixture; a fixture without a row fails the test, so a new crash
// file cannot be added without saying what the reader answers.
const Refusal kRefusals[] = {
    {"body_checksum.fvm", "body 4 of"},
    {"body_damaged_v1.fvb", ": the shape data is damaged"},
    {"body_huge_count_v1.fvb", ": the shape data is damaged"},
    {"body_invalid_v1.fvm", "body 2 of"},
    {"body_orientation_v1.fvm", "body 4 of"},
    {"journal_form_feed.jou", ":1:1: control character 0x0c is not allowed"},
    {"journal_vertical_tab.jou", ":2:1: control character 0x0b is not allowed"},
    {"model_deep_attribute.fvm", "nesting deeper than 1000 levels"},
    {"model_deep_tree.fvm", "nesting deeper than 1000 levels"},
    {"model_many_v1_bodies.fvm", "body 9 of"},
    {"model_tree_300.fvm", "Objects nest at most 200 levels"},
    {"model_version_fraction.fvm", "version is not a whole number in range: 1.9"},
    {"model_version_huge.fvm", "version is not a whole number in range"},
    {"persistent_deep.json", "nesting deeper than 1000 levels"},
    {"persistent_deep_value.json", "stored value nests deeper than 100 levels"},
};

struct FuzzFixtures : ::testing::Test {
  void SetUp() override {
    model().reset();
    ui_log().clear();
    keep = elan_ui::create_part(Value(model().root()), "Keep");
  }
  Value keep;
};

TEST_F(FuzzFixtures, EveryKeptCrashIsRefusedNamingItsFile) {
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(kFuzz)) files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  for (const auto& name : files) {
    SCOPED_TRACE(name);
    const auto row = std::find_if(std::begin(kRefusals), std::end(kRefusals),
                                  [&](const Refusal& r) { return name == r.file; });
    ASSERT_NE(row, std::end(kRefusals)) << "no expected answer for " << name;
    const std::string path = (kFuzz / name).string();
    ui_log().clear();
    std::string said;
    if (name.ends_with(".jou")) {
      JournalRunner r;
      EXPECT_EQ(r.run_file(path), 1);
      said = all_messages();
    } else if (name.ends_with(".fvb")) {
      try {
        geom::load_body(path);
        ADD_FAILURE() << "decoded";
      } catch (const ActionError& e) {
        said = e.what();
      }
    } else if (name.ends_with(".json")) {
      // A copy, since a refused file is kept aside on the next write.
      const fs::path dir = fs::temp_directory_path() / ("fv_fuzz_" + std::to_string(::getpid()));
      fs::create_directories(dir);
      const fs::path copy = dir / name;
      fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
      PersistentStore store;
      store.open(copy.string());
      EXPECT_TRUE(store.get("F", "k").is_nil());
      said = all_messages();
      fs::remove_all(dir);
    } else {
      try {
        load_model(path);
        ADD_FAILURE() << "loaded";
      } catch (const HostError& e) {
        said = e.what();
      }
    }
    EXPECT_NE(said.find(name), std::string::npos) << said;
    EXPECT_NE(said.find(row->says), std::string::npos) << said;
    EXPECT_TRUE(model().alive(keep.as_handle())) << "the model was replaced";
  }
}

TEST_F(FuzzFixtures, BodiesWithoutChecksumStillLoad) {
  load_model((fs::path(FV_TEST_FIXTURES) / "model_v1_bodies.fvm").string());
  EXPECT_GT(model().tree(model().root()).size(), 5u);
}

TEST(ModelDepth, TreesDeeperThanTheLimitAreRefusedAtCreationAndMove) {
  model().reset();
  Handle a = model().root();
  for (int i = 0; i < Model::kMaxDepth; ++i) a = model().create_assembly(a, "A");
  EXPECT_THROW(model().create_part(a, "P"), ActionError);
  Handle b = model().create_assembly(model().root(), "B");
  model().create_assembly(b, "C");
  // B with its child would reach one level too deep below the last-but-one A.
  EXPECT_THROW(model().change_owner(b, model().parent(a)), ActionError);
  EXPECT_EQ(model().parent(b), model().root());
  model().reset();
}

TEST(ModelSpace, PointsAndResultsOutsideAreRefused) {
  model().reset();
  EXPECT_THROW(geom::Frame::point_normal({1e308, 0, 0}, {0, 0, 1}), ActionError);
  EXPECT_THROW(geom::Frame::point_normal({0, 0, 0}, {0, 0, 1}).translated_w(2e7), ActionError);
  EXPECT_NO_THROW(geom::Frame::point_normal({1e7, -1e7, 0}, {0, 0, 1}));
  Value p = elan_ui::create_part(Value(model().root()), "P");
  elan_ui::create_workplane_pt_dir({0, 0, 0}, {0, 0, 1}, {});
  ppg_ui::circle({0, 0}, 10);
  elan::extrude({.part = p, .distance = 10, .keep_wp = false});
  const double before = oli::part_volume(p);
  struct Case {
    Point3 center;
    double factor;
  };
  for (const Case& c : {Case{{0, -1e200, 0}, 2}, Case{{0, 0, 0}, 1e7}, Case{{0, 0, 0}, 1e-7}, Case{{9e6, 0, 0}, 3}}) {
    SCOPED_TRACE(c.factor);
    EXPECT_THROW(k2_ui::scale_3d(p, c.center, Value(c.factor)), ActionError);
    EXPECT_DOUBLE_EQ(oli::part_volume(p), before);
  }
  k2_ui::scale_3d(p, {0, 0, 0}, Value(2.0));
  EXPECT_NEAR(oli::part_volume(p), before * 8, before * 1e-6);
  model().reset();
}

TEST(SiteSettings, TheInstallationTagIsExpandedOnceEvenWhenTheFolderHoldsIt) {
  const std::string before = frame2_ui::sd_get_current_working_directory();
  set_current_working_directory("/opt/<fv_path>/fv");
  const fs::path file = fs::temp_directory_path() / ("fv_site_" + std::to_string(::getpid()) + ".txt");
  std::ofstream(file) << "damper_parts_directory = <fv_path>/damper <fv_path>\n";
  EXPECT_TRUE(read_site_settings(file.string()));
  EXPECT_EQ(settings().text("damper_parts_directory"), "/opt/<fv_path>/fv/damper /opt/<fv_path>/fv");
  set_current_working_directory(before);
  fs::remove(file);
}

}  // namespace
