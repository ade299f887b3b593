// Hostile and damaged input: every file that once crashed or hung a reader is
// kept under fixtures/fuzz and must be refused with a message naming it,
// leaving the model and the persistent data as they were.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <TopoDS_Edge.hxx>
#include <gp_Pnt.hxx>
#include <nlohmann/json.hpp>

#include "host/error.hpp"
#include "host/files.hpp"
#include "host/geom/body.hpp"
#include "host/geom/frame.hpp"
#include "host/geom/io.hpp"
#include "host/inquiry.hpp"
#include "host/journal.hpp"
#include "host/json_value.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/modelfile.hpp"
#include "host/persistent.hpp"
#include "host/registry.hpp"
#include "host/session.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/text.hpp"
#include "host/view.hpp"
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
    // Bodies whose text was changed (a count, an orientation, an edge's range
    // over 1e9 radians that the page's mesher spun on) and framed with their
    // checksum recomputed, as anyone can.
    {"body_crafted_edge_range.fvm", "body 1 of"},
    {"body_crafted_inner_orientation.fvm", "body 3 of"},
    {"body_crafted_orientation.fvm", "body 3 of"},
    // An edge's continuity between its two faces of 63, none of C0 .. CN.
    {"body_crafted_regularity.fvm", "body 1 of"},
    {"body_crafted_triangulations.fvm", "body 2 of"},
    {"body_damaged_v1.fvb", ": the shape data is damaged"},
    {"body_huge_count_v1.fvb", ": the shape data is damaged"},
    {"body_invalid_v1.fvm", "body 2 of"},
    {"body_orientation_v1.fvm", "body 4 of"},
    {"journal_form_feed.jou", ":1:1: control character 0x0c is not allowed"},
    {"journal_vertical_tab.jou", ":2:1: control character 0x0b is not allowed"},
    // A turn that would carry its profile along the profile's own plane, into
    // a part another turn about an axis off its plane made: OpenCASCADE's
    // union of the two ended the process.
    {"journal_turn_along_its_plane.jou", ":9:1: Turn failed: the profile reaches the axis's projection"},
    // Bodies are handed over as the text is read: the ones of a "contents"
    // given first are not the last's.
    {"model_contents_twice.fvm", "the key \"contents\" is given twice"},
    {"model_deep_attribute.fvm", "nesting deeper than 1000 levels"},
    {"model_deep_tree.fvm", "nesting deeper than 1000 levels"},
    {"model_many_v1_bodies.fvm", "body 9 of"},
    {"model_tree_300.fvm", "Objects nest at most 200 levels"},
    // Every enumerated value a model file holds is one of its values.
    {"model_unknown_control_kind.fvm", "unknown control kind 'button'"},
    {"model_unknown_element_kind.fvm", "unknown 2D element kind 'spline'"},
    {"model_unknown_object_kind.fvm", "unknown object kind 'gadget'"},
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
  // A model file of one part /P whose body is the fixture's text, framed
  // with its checksum as anyone can frame it.
  static fs::path model_of_body_text(const char* fixture) {
    std::ifstream in(fs::path(FV_TEST_FIXTURES) / fixture, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_FALSE(text.empty()) << fixture;
    const fs::path file = fs::temp_directory_path() / ("fv_body_text_" + std::to_string(::getpid()) + ".fvm");
    std::ofstream(file) << R"({"format":"fluvane-model","version":1,"next_sysid":2,"current_part":null,"current_wp":null,)"
                        << R"("contents":[{"body":")" << base64(geom::checksummed_body(text))
                        << R"(","attrs":{},"elem_attrs":{},"elem_names":{},"coord_systems":{},)"
                        << R"("next_cs_id":1,"read_only":false}],)"
                        << R"("tree":{"kind":"root","name":"","sysid":"S0","attrs":{},"children":[)"
                        << R"({"kind":"part","name":"P","sysid":"S1","attrs":{},"wire":false,"contents":0}]}})";
    return file;
  }
};

// A crafted body the loader takes whose page matrix has an entry too small
// for a normal double: the page is drawn or refused, never ends the process.
TEST_F(FuzzFixtures, ABodyOfSubnormalSizeGetsItsPage) {
  const fs::path file = model_of_body_text("body_text_tiny_matrix.bin");
  load_model(file.string());
  fs::remove(file);
  try {
    EXPECT_FALSE(view_html("model").empty());
  } catch (const HostError&) {
  }
}

// Bodies of another writer that OpenCASCADE's reader takes and the checks
// pass, though their bytes are not as this host writes them (a face's mesh
// flag the reader reads past, a section's count spelt otherwise): saved and
// sealed, they load again, written anew. Their bytes as they came were
// sealed once and the sealed bodies' scan refused them at the next load.
// One whose rewrite the scan refuses too (a location raised to a power past
// its bound) is saved with its checksum only and checked whole again.
TEST_F(FuzzFixtures, BodiesOfAnotherWriterLoadAgainOnceSaved) {
  for (const char* name : {"body_text_face_flag.bin", "body_text_section_spelt.bin", "body_text_location_power.bin"}) {
    SCOPED_TRACE(name);
    const fs::path file = model_of_body_text(name);
    const fs::path saved = fs::temp_directory_path() / ("fv_writer_saved_" + std::to_string(::getpid()) + ".fvm");
    load_model(file.string());
    const double volume = oli::part_volume(oli::sd_pathname_to_obj("/P"));
    save_model(saved.string());
    EXPECT_NO_THROW(load_model(saved.string()));
    EXPECT_DOUBLE_EQ(oli::part_volume(oli::sd_pathname_to_obj("/P")), volume);
    fs::remove(file);
    fs::remove(saved);
  }
}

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

// The depth check skips texts whole, brackets and escaped quotes in them
// included, and places the first bracket too deep by line and column.
TEST(ModelDepth, JsonTooDeepIsPlacedAndBracketsInTextsDoNotCount) {
  const std::string deep(1001, '[');
  struct Case {
    std::string text;
    std::string error;  // "" when it passes
  };
  const Case cases[] = {
      {"[\"" + deep + "\"]", ""},
      {"[\"a\\\"" + deep + "\"]", ""},
      {"[\"a\\\\\"," + deep, "at line 1, column 1007"},
      {"{\"x\":\"\\\\\"}\n  \"y\n\" " + deep, "at line 3, column 1003"},
      {deep, "at line 1, column 1001"},
      {"\"" + deep, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    std::string error;
    try {
      check_json_depth(c.text);
    } catch (const HostError& e) {
      error = e.what();
    }
    if (c.error.empty()) EXPECT_EQ(error, "");
    else EXPECT_EQ(error, "nesting deeper than 1000 levels " + c.error);
  }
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

fs::path scratch(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / ("fv_robust_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir / name;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The model saved and loaded again: nothing said, the same model.
void expect_loads_again_whole(const std::string& name) {
  const std::string before = inspect_model().dump();
  const std::string file = scratch(name).string();
  save_model(file);
  ui_log().clear();
  load_model(file);
  EXPECT_EQ(all_messages(), "");
  EXPECT_EQ(inspect_model().dump(), before);
}

// A tube /P in an assembly /A, an empty part /E, a wire part /Wire and a
// workplane /W with a circle on it, made by op lines.
const char* const kSpaceSetup =
    "op elan_ui::create_assembly :owner / :name \"A\"\n"
    "op elan_ui::create_part :owner /A :name \"P\"\n"
    "op elan_ui::create_workplane :new :name \"Tube_wp\" :pt_dir :origin 9000000,0,0 :normal 0,0,1\n"
    "op ppg_ui::circle :cen_rad 0,0 50\n"
    "op ppg_ui::circle :cen_rad 0,0 40\n"
    "op elan::extrude :auto_direction :yes :keep_wp :no :sel_part /A/P :distance 100\n"
    "op elan_ui::create_part :owner / :name \"E\"\n"
    "op elan_ui::create_part :owner / :name \"Wire\"\n"
    "op elan_ui::create_workplane :new :name \"W\" :pt_dir :origin 0,0,0 :normal 0,0,1\n"
    "op ppg_ui::circle :cen_rad 0,20 5\n";

// What op lines make or move stays in model space: a line that would take
// geometry out of it is an error that changes nothing, so that every model
// saved loads again whole.
TEST(ModelSpace, OpLinesThatWouldLeaveItAreRefusedAndTheModelLoadsAgain) {
  const char* const refused[] = {
      "op elan::position_pa :part_assembly /A/P :translate :dir_len 1,0,0 2000000",
      "op elan::position_pa :part_assembly /A :translate :two_ptv 0,0,0 0,0,15000000",
      "op elan::position_pa :part_assembly /A/P :rotate :axis :two_pta -10000000,0,0 -10000000,0,1 :rotation_angle 3",
      "op elan::position_pa :part_assembly /E :translate :dir_len 0,1,0 20000000",
      "op elan_ui::create_multiple_pa :share :source /A/P :keep_attr :on :translate :dir_len 1,0,0 1500000",
      "op elan_ui::create_multiple_pa :share :owner / :name \"SA\" :source /A :keep_attr :on "
      ":translate :dir_len 0,1,0 20000000",
      "op elan_ui::create_multiple_pa :copy :source /A/P :rotate :axis :two_pta -10000000,0,0 -10000000,0,1 "
      ":rotation_angle 3",
      "op links_ui::create_straight :wire_part /Wire :two_points 0,0,0 30000000,0,0",
      "op ppg_ui::circle :cen_rad 0,0 30000000",
      "op ppg_ui::line :two_points 0,0 0,25000000",
      "op elan::turn :keep_wp :yes :keep_profile :yes :sel_part /E :axis :two_pta 0,15000000,0 1,15000000,0 "
      ":rotation_angle 3",
  };
  for (const char* line : refused) {
    SCOPED_TRACE(line);
    model().reset();
    ui_log().clear();
    JournalRunner r;
    r.set_stop_on_error(false);
    ASSERT_EQ(r.run_text(kSpaceSetup, "setup"), 0) << all_messages();
    const std::string before = inspect_model().dump();
    r.run_text(line, "j");
    EXPECT_NE(all_messages().find("lies outside model space"), std::string::npos) << all_messages();
    EXPECT_EQ(inspect_model().dump(), before);
    expect_loads_again_whole("space.fvm");
  }
  model().reset();
}

// A part turned about an axis through it far out stays where it stood,
// however far the turn takes the origin of its contents (a quarter turn about
// the tube's axis 9e6 mm out moves it by 1.8e7): where the part lands
// decides, and the model saved loads again whole, the parts in their places.
TEST(ModelSpace, PartsTurnedAboutAxesFarOutAreTakenAndTheModelLoadsAgain) {
  const std::string axis = ":axis :two_pta 9000000,0,0 9000000,0,1 :rotation_angle 3";
  const std::string taken[] = {
      "op elan::position_pa :part_assembly /A/P :rotate " + axis,
      "op elan::position_pa :part_assembly /A :rotate " + axis,
      "op elan::position_pa :part_assembly /C :rotate " + axis,
      "op elan_ui::create_multiple_pa :copy :source /A/P :rotate " + axis,
      "op elan_ui::create_multiple_pa :share :source /A/P :keep_attr :on :rotate " + axis,
      "op elan_ui::create_multiple_pa :share :owner / :name \"SA\" :source /A :keep_attr :on :rotate " + axis,
  };
  for (const std::string& line : taken) {
    SCOPED_TRACE(line);
    model().reset();
    ui_log().clear();
    JournalRunner r;
    r.set_stop_on_error(false);
    // /C holds nothing but a coordinate system on the axis.
    ASSERT_EQ(r.run_text(std::string(kSpaceSetup) +
                             "op elan_ui::create_part :owner / :name \"C\"\n"
                             "op elan_ui::pos_create_coordinate_system :action :create :owner /C :display-ui :pt_dir "
                             ":point 9000000,0,50 :w_axis 0,0,1\n",
                         "setup"),
              0)
        << all_messages();
    const auto tube = oli::sd_inq_exact_box(Value("/A/P"));
    ASSERT_TRUE(tube);
    ui_log().clear();
    EXPECT_EQ(r.run_text(line, "j"), 0);
    EXPECT_EQ(all_messages().find("outside model space"), std::string::npos) << all_messages();
    for (const Handle& h : model().tree(model().root())) {
      const Object* o = model().get(h);
      if (o->kind != ObjKind::Part || !o->contents->body) continue;
      SCOPED_TRACE(model().pathname(h));
      const auto box = oli::sd_inq_exact_box(Value(h));
      ASSERT_TRUE(box);
      // Turned about its own axis, the tube covers the same box.
      EXPECT_NEAR(box->first.x, tube->first.x, 1e-6);
      EXPECT_NEAR(box->second.y, tube->second.y, 1e-6);
    }
    expect_loads_again_whole("turned.fvm");
  }
  model().reset();
}

// A file holding geometry outside model space (written before it was
// refused at creation, or by hand) loads all the rest: only the parts,
// workplanes and coordinate systems that lie outside are left out, each
// named in a message.
TEST(ModelSpace, AFileWithGeometryOutsideLoadsTheRest) {
  model().reset();
  JournalRunner r;
  ASSERT_EQ(r.run_text(std::string(kSpaceSetup) +
                           "op elan_ui::create_part :owner / :name \"Q\"\n"
                           "op elan_ui::create_workplane :new :name \"Q_wp\" :pt_dir :origin 0,0,0 :normal 0,0,1\n"
                           "op ppg_ui::circle :cen_rad 0,0 10\n"
                           "op elan::extrude :auto_direction :yes :keep_wp :no :sel_part /Q :distance 10\n"
                           "op elan_ui::create_part :owner / :name \"Far\"\n",
                       "setup"),
            0)
      << all_messages();
  elan_ui::pos_create_coordinate_system(Value("/Q"), {0, 0, 5}, {0, 0, 1});
  const double tube = oli::part_volume(Value("/A/P"));
  const std::string file = scratch("outside.fvm").string();
  save_model(file);
  nlohmann::json doc = nlohmann::json::parse(slurp(file));
  auto& tree = doc["tree"]["children"];
  std::size_t q_contents = 0;
  for (auto& o : tree) {
    if (o["name"] == "E") o["placement"] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 2e7, 0};
    if (o["name"] == "W") o["workplane"]["origin"] = {0, 0, -3e7};
    if (o["name"] == "Q") q_contents = o["contents"].get<std::size_t>();
    if (o["name"] == "Far") {
      // A body reaching a thousand times model space's extent out.
      const geom::Body far = geom::Body::from_shape(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(0, 0, 2e10)).Edge());
      doc["contents"][o["contents"].get<std::size_t>()]["body"] = base64(geom::encode_body(far));
    }
  }
  doc["contents"][q_contents]["coord_systems"]["1"]["o"] = {0, 5e10, 0};
  std::ofstream(file, std::ios::trunc) << doc.dump();
  model().reset();
  ui_log().clear();
  load_model(file);
  const std::string said = all_messages();
  for (const std::string& note :
       {"Part '/E' of " + file + " was loaded without its geometry: its placement 0,20000000,0 lies outside model space",
        "Workplane '/W' of " + file + " was not loaded: its origin 0,0,-30000000 lies outside model space",
        "Coordinate system 1 of body " + std::to_string(q_contents + 1) + " of " + file +
            " was not loaded: point 0,50000000000,0 lies outside model space",
        "Part '/Far' of " + file + " was loaded without its geometry: the body lies outside model space"})
    EXPECT_NE(said.find(note), std::string::npos) << note << "\n" << said;
  EXPECT_NEAR(oli::part_volume(Value("/A/P")), tube, 1e-6 * tube);
  EXPECT_GT(oli::part_volume(Value("/Q")), 0);
  EXPECT_TRUE(model().find_child(model().root(), "E"));
  EXPECT_EQ(oli::part_volume(Value("/E")), 0);
  EXPECT_FALSE(model().find_child(model().root(), "W"));
  model().reset();
}

// Names of the tree and of elements never hold the control characters a
// journal refuses, whether made by an operation or read from a file: they
// would reach messages and the STEP file raw (a NUL cuts a name short).
TEST(HostileNames, ControlCharactersAreRefusedAtCreationAndOnLoad) {
  for (const char c : {'\x1b', '\x07', '\0'}) {
    const std::string bad = std::string("Pipe") + c + "1";
    SCOPED_TRACE(static_cast<int>(c));
    model().reset();
    EXPECT_THROW(elan_ui::create_part(Value(model().root()), bad), ActionError);
    EXPECT_THROW(elan_ui::create_assembly(Value(model().root()), bad), ActionError);
    Value p = elan_ui::create_part(Value(model().root()), "P");
    elan_ui::create_workplane_pt_dir({0, 0, 0}, {0, 0, 1}, {});
    ppg_ui::circle({0, 0}, 10);
    elan::extrude({.part = p, .distance = 10, .keep_wp = false});
    EXPECT_THROW(elan::change_name_pa(p, bad), ActionError);
    EXPECT_THROW(elan::define_element_name(oli::get_selection_in_part(SelType::Circle3d, p)[0], bad), ActionError);
    EXPECT_EQ(model().pathname(p.as_handle()), "/P");

    const std::string file = scratch("names.fvm").string();
    save_model(file);
    const std::string good = slurp(file);
    const std::string escaped = nlohmann::json(bad).dump();  // "Pipe\u001b1"
    struct Place {
      const char* what;
      std::string from, to;
    };
    const Place places[] = {{"part name", "\"name\":\"P\"", "\"name\":" + escaped},
                            {"object id", "\"sysid\":\"S1\"", "\"sysid\":" + escaped},
                            {"element name", "\"elem_names\":{}", "\"elem_names\":{\"1\":" + escaped + "}"}};
    for (const Place& at : places) {
      SCOPED_TRACE(at.what);
      std::string text = good;
      const auto where = text.find(at.from);
      ASSERT_NE(where, std::string::npos) << text.substr(0, 400);
      text.replace(where, at.from.size(), at.to);
      std::ofstream(file, std::ios::trunc | std::ios::binary) << text;
      const Value keep = elan_ui::create_part(Value(model().root()), "Keep");
      try {
        load_model(file);
        ADD_FAILURE() << "loaded";
      } catch (const HostError& e) {
        const std::string said = e.what();
        EXPECT_NE(said.find("Pipe\\x" + std::string(c == '\x1b' ? "1b" : c == '\x07' ? "07" : "00") + "1"), std::string::npos)
            << said;
        EXPECT_FALSE(first_refused_control(said)) << said;
      }
      EXPECT_TRUE(model().alive(keep.as_handle()));
      elan::delete_3d(keep);
    }
  }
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
