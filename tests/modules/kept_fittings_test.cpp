// A fitting of the sizes and options built before in the session is that
// solid moved: the same body, element names and marks as a build from
// nothing at the same place, and a valid STEP solid.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <BRepCheck_Analyzer.hxx>
#include <STEPControl_Reader.hxx>
#include <TopExp_Explorer.hxx>

#include "fv/kept_parts.hpp"
#include "host/geom/io.hpp"
#include "host/inquiry.hpp"
#include "host/model.hpp"
#include "host/modelfile.hpp"
#include "host/seltype.hpp"
#include "host/step_read_back.hpp"
#include "module_journal_test.hpp"

namespace {

using host::Value;

class KeptFittingsTest : public ModuleJournalTest {
protected:
  KeptFittingsTest()
      : ModuleJournalTest("kept_fittings", {"fv_common", "fv_polygon_pipe", "fv_straight", "fv_tee", "fv_reduction",
                                            "fv_cap", "fv_flange"}) {}

  // The command's new part, placed at origin along dir.
  Value build(const std::string& command, const char* origin, const char* dir) {
    const host::Model& m = host::model();
    const auto before = m.tree(m.root()).size();
    EXPECT_EQ(run(command + " :origin " + origin + " :zdir dir " + dir + "\ncomplete"), 0);
    const auto after = m.tree(m.root());
    if (after.size() != before + 1) {
      ADD_FAILURE() << "no new part";
      return {};
    }
    return Value(after.back());
  }
  static const host::Object& obj(const Value& part) { return *host::model().get(part.as_handle()); }
  static int faces(const Value& part) {
    return static_cast<int>(oli::get_selection_in_part(host::SelType::Face, part, false).size());
  }
};

TEST_F(KeptFittingsTest, ARepeatedFittingIsTheSolidBuiltBeforeMovedAndAsBuiltAfresh) {
  struct Case {
    const char* name;
    std::string command;
  };
  const std::vector<Case> cases{
      {"equal tee", "fv_tee :normreihe \"DIN\" :dia1 \"DN50\" :dia2 \"DN50\""},
      {"reducing tee", "fv_tee :normreihe \"DIN\" :reducep :on :dia1 \"DN100\" :dia2 \"DN50\""},
      {"concentric reducer", "fv_reducer :normreihe \"DIN\" :dia1 \"DN80\" :dia2 \"DN50\""},
      {"eccentric reducer", "fv_reducer :normreihe \"DIN\" :excenp :on :dia1 \"DN100\" :dia2 \"DN65\""},
      {"dished cap", "fv_cap :normreihe \"DIN 2617\""},
      {"kalott cap", "fv_cap :normreihe \"Cap(Kalott)\" :dia1 \"100\""},
      {"flange with bolt holes", "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN25\" :dia1 \"DN50\""},
      {"ANSI welding-neck flange", "fv_flange :normreihe \"ANSI Welding Neck\" :pclass \"150\" :dia1 \"2\""},
  };
  const char* at = "1000,2000,300";
  const char* along = "0.3,0.5,0.7";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::model().reset();
    fv::forget_kept_parts();
    const Value first = build(c.command, "0,0,0", "1,0,0");
    const Value again = build(c.command, at, along);
    ASSERT_FALSE(first.is_nil());
    ASSERT_FALSE(again.is_nil());
    // The kept solid itself, only placed elsewhere.
    EXPECT_EQ(obj(first).contents->body, obj(again).contents->body);
    EXPECT_NE(obj(first).placement, obj(again).placement);

    fv::forget_kept_parts();
    const Value fresh = build(c.command, at, along);
    ASSERT_FALSE(fresh.is_nil());
    EXPECT_NE(obj(fresh).contents->body, obj(again).contents->body) << "built afresh";
    const host::PartContents &a = *obj(again).contents, &f = *obj(fresh).contents;
    EXPECT_EQ(host::geom::encode_body(*a.body), host::geom::encode_body(*f.body));
    EXPECT_EQ(a.elem_names, f.elem_names);
    EXPECT_EQ(a.elem_attrs, f.elem_attrs);
    EXPECT_EQ(a.attrs, f.attrs);
    EXPECT_EQ(obj(again).attrs, obj(fresh).attrs);
    EXPECT_EQ(obj(again).placement, obj(fresh).placement);
    EXPECT_EQ(faces(again), faces(fresh));
    const double v = oli::part_volume(fresh);
    EXPECT_NEAR(oli::part_volume(again), v, 1e-9 * v);

    // Both copies and the fresh one read back from STEP as valid solids of their volume.
    const std::filesystem::path step =
        std::filesystem::temp_directory_path() / ("fluvane_kept_" + std::to_string(::getpid()) + ".step");
    host::export_step(step.string(), true);
    STEPControl_Reader reader;
    ASSERT_EQ(reader.ReadFile(step.string().c_str()), IFSelect_RetDone);
    reader.TransferRoots();
    int solids = 0;
    for (TopExp_Explorer ex(reader.OneShape(), TopAbs_SOLID); ex.More(); ex.Next(), ++solids) {
      EXPECT_TRUE(BRepCheck_Analyzer(ex.Current()).IsValid());
      EXPECT_NEAR(geomtest::volume_about_centre(ex.Current()), v, 1e-6 * v);
    }
    EXPECT_EQ(solids, 3);
    std::filesystem::remove(step);
  }
}

}  // namespace
