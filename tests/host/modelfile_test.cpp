// Save and load round trips, refusal of bad files, STEP export, inspection.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "host/error.hpp"
#include "host/geom/frame.hpp"
#include "host/geom/sketch.hpp"
#include "host/inquiry.hpp"
#include "host/json_value.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/modelfile.hpp"
#include "host/modelfile_text.hpp"
#include "host/shells.hpp"
#include "host/tree.hpp"
#include "host/view.hpp"
#include "step_colours.hpp"
#include "view_test_util.hpp"

namespace fs = std::filesystem;
using namespace host;

namespace {

fs::path temp(const std::string& name) {
  fs::path d = fs::temp_directory_path() / ("fluvane_mf_" + std::to_string(::getpid()));
  fs::create_directories(d);
  return d / name;
}

struct ModelFileTest : ::testing::Test {
  void SetUp() override {
    model().reset();
    ppg_ui::geometry_mode(Value::kw("real"));
  }
  Value tube(const Value& owner, std::string_view name, const Point3& o, double len, const Point3& dir = {1, 0, 0}) {
    Value part = elan_ui::create_part(owner, name);
    elan_ui::create_workplane_pt_dir(o, dir, {.name = "Temp_wp"});
    ppg_ui::circle({0, 0}, 30.15);
    ppg_ui::circle({0, 0}, 27.25);
    elan::extrude({.part = part, .distance = len, .keep_wp = false});
    oli::sd_attach_item_attribute(part, "FV_INFO",
                                  List{"Typ", "STRAIGHT", "Standard", "DIN", "Dia1", "DN50", "Dy", 60.3, "t", 2.9});
    oli::sd_attach_item_attribute(part, "FV_COLOR", List{"C", -1});
    return part;
  }
};

// Everything a model file must keep, per object, as comparable text.
std::vector<std::string> fingerprint() {
  std::vector<std::string> out;
  for (const Handle& h : model().tree(model().root())) {
    const Object* o = model().get(h);
    std::string s = model().pathname(h) + " " + std::string(obj_kind_name(o->kind)) + " " + o->sysid;
    if (o->color) s += " color=" + to_display(Point3{o->color->r, o->color->g, o->color->b});
    if (o->made_by_command) s += " made_by_command";
    if (o->own_use) s += " own_use";
    if (const AttrMap* a = model().attributes(h))
      for (const auto& [n, rec] : *a)
        if (rec.filing) s += " " + n + "=" + to_display(Value(rec.values));
    if (o->kind == ObjKind::Part) {
      s += " vol=" + std::to_string(oli::part_volume(h));
      for (const auto& e : oli::get_selection_in_part(SelType::Edge3d, h, true)) {
        if (const AttrMap* a = model().attributes(handle_of(e)))
          for (const auto& [n, rec] : *a) s += " edge" + std::to_string(e.as_handle().elem) + ":" + n + "=" + to_display(Value(rec.values));
        if (auto n = model().element_name(handle_of(e)); !n.empty()) s += " name" + std::to_string(e.as_handle().elem) + "=" + n;
      }
    }
    if (o->kind == ObjKind::Workplane) s += " origin=" + to_display(oli::sd_inq_wp_origin(h)) + " n2d=" + std::to_string(o->sketch->elements().size());
    out.push_back(s);
  }
  return out;
}

// The file written with `contents` and loaded: why it was refused, or "loaded".
std::string load_refusal(const std::string& file, const std::string& contents) {
  std::ofstream(file, std::ios::binary) << contents;
  try {
    load_model(file);
  } catch (const HostError& e) {
    return e.what();
  }
  return "loaded";
}

// The model saved to the file, and the file's text.
std::string saved_text(const std::string& file) {
  save_model(file);
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Contents entries as the saver writes them are read straight from the text;
// the same file with an entry the quick reading does not take (an unknown key
// at its end) is read through its document: both give the same model and
// save the same file, for every kind of stored value, escaped and
// non-ASCII texts, element names and element attributes.
TEST_F(ModelFileTest, EntriesReadStraightFromTheTextAreWhatTheDocumentGives) {
  Value assy = elan_ui::create_assembly("/", "Piping1");
  Value s1 = tube(assy, "Straight1", {0, 0, 0}, 1000);
  Value s2 = tube(assy, "Straight2", {1000, 0, 0}, 500);
  oli::sd_attach_item_attribute(
      s1, "KINDS",
      List{"text", "plain", "escaped", "a\"b\\c\n\t/", "unicode", "\xc3\x98l \xe2\x82\xac", "int", -42, "big",
           std::int64_t{9007199254740993}, "real", 0.1, "whole_real", 3.0, "tiny", 5e-324, "yes", true, "nil", Value(),
           "kw", Value::kw("on"), "p2", Point2{1.5, -2}, "p3", Point3{1, 2, 3}, "rgb", Color{0.1, 0.2, 0.3}, "list",
           List{1, List{"x", 2.5}}, "plist", Value(PList{{Value::kw("a"), Value(1)}, {Value("b"), Value(List{})}})});
  oli::sd_attach_item_attribute(s2, "AFTER", List{"x", 1}, {.on_copy = false});
  List circles = oli::get_selection_in_part(SelType::Circle3d, s1);
  oli::sd_attach_item_attribute(circles[0], "FV_ROTATE_INFO", List{"End", 1});
  oli::sd_attach_item_attribute(circles[0], "ANOTHER", List{"y", "z"});
  oli::sd_attach_item_attribute(circles[2], "FV_ROTATE_INFO", List{"End", 2});
  // A part's record on an element too, and records alike but for one value or flag.
  oli::sd_attach_item_attribute(circles[1], "FV_INFO",
                                List{"Typ", "STRAIGHT", "Standard", "DIN", "Dia1", "DN50", "Dy", 60.3, "t", 2.9});
  oli::sd_attach_item_attribute(circles[3], "FV_COLOR", List{"C", -1}, {.on_copy = false});
  oli::sd_attach_item_attribute(s2, "FV_COLOR", List{"C", -2});
  elan::define_element_name(circles[0], "edge1");
  elan::define_element_name(circles[2], "edge2");
  elan::define_element_name(oli::get_selection_in_part(SelType::Circle3d, s2)[0], "edge\xc3\xa9");
  const Value shared = elan_ui::create_share(s1, assy, "Shared1");
  elan::position_pa_translate(shared, {1, 1, 0}, 7.25);
  elan_ui::create_part("/", "Empty");
  links_ui::create_straight(elan_ui::create_part("/", "Wire"), {0, 0, 0}, {850, 0, 0});
  // Every key an object of the tree may carry.
  const Value inner = elan_ui::create_assembly(assy, "Inner");
  const Value deep_part = tube(inner, "Deep", {0, 0, 500}, 100);
  elan::set_made_by_command(inner, CommandUse::Own);
  oli::sd_attach_item_attribute(inner, "ASSY", List{"k", "v"});
  Object& deep = *model().get(handle_of(deep_part));
  deep.display.semi_trans = deep.display.color_off = deep.instance_read_only = true;
  deep.color = Color{0.25, 0.5, 1};
  const std::string quick = temp("quick.fvm").string(), whole = temp("whole.fvm").string(),
                    whole_tree = temp("whole_tree.fvm").string();
  save_model(quick);
  nlohmann::json doc;
  {
    std::ifstream in(quick);
    doc = nlohmann::json::parse(in);
  }
  nlohmann::json tree_doc = doc;
  for (auto& entry : doc["contents"]) entry["zz"] = 0;
  std::ofstream(whole, std::ios::binary) << doc.dump();
  tree_doc["tree"]["children"].back()["zz"] = 0;
  std::ofstream(whole_tree, std::ios::binary) << tree_doc.dump();
  auto loaded = [](const std::string& file) {
    load_model(file);
    const std::string again = temp("again.fvm").string();
    save_model(again);
    std::ifstream in(again, std::ios::binary);
    return std::pair{fingerprint(), std::string(std::istreambuf_iterator<char>(in), {})};
  };
  const auto a = loaded(quick), b = loaded(whole), c = loaded(whole_tree);
  EXPECT_EQ(a.first, b.first);
  EXPECT_EQ(a.first, c.first);
  EXPECT_TRUE(a.second == b.second) << "the files saved again differ";
  EXPECT_TRUE(a.second == c.second) << "the files saved again differ";
  for (const char* key : {"\"placement\"", "\"made_by_command\"", "\"own_use\"", "\"semi_trans\"", "\"color_off\"", "\"read_only\":true"})
    EXPECT_NE(a.second.find(key), std::string::npos) << key;
  EXPECT_TRUE(std::any_of(a.first.begin(), a.first.end(), [](const std::string& o) {
    return o.find("KINDS=") != std::string::npos && o.find("name") != std::string::npos;
  }));
}

// A tree the saver wrote and the same tree read through its document refuse
// the same damage with the same words.
TEST_F(ModelFileTest, TreesReadStraightFromTheTextRefuseAsTheDocumentDoes) {
  Value assy = elan_ui::create_assembly("/", "Piping1");
  const Value s1 = tube(assy, "Straight1", {0, 0, 0}, 1000), s2 = tube(assy, "Straight2", {1000, 0, 0}, 500);
  elan::position_pa_translate(s2, {0, 0, 1}, 5);
  auto sysid = [](const Value& v) { return "\"sysid\":\"" + model().get(handle_of(v))->sysid + "\""; };
  const std::string text = saved_text(temp("tree_good.fvm").string());
  struct Case {
    const char* what;
    std::string from, to;
  };
  const Case cases[] = {
      {"missing contents", "\"contents\":1,", "\"contents\":7,"},
      {"a turn beyond one", "\"placement\":[1.0", "\"placement\":[2.5"},
      // turns within one that are no rotation: OpenCASCADE throws on the first, the others distort
      {"a zero row", "\"placement\":[1.0", "\"placement\":[0.0"},
      {"a shear", "\"placement\":[1.0,0.0", "\"placement\":[1.0,0.5"},
      {"a mirror", "\"placement\":[1.0", "\"placement\":[-1.0"},
      {"a turn off by more than its digits allow", "\"placement\":[1.0", "\"placement\":[0.9999999"},
      {"a name given twice", "\"name\":\"Straight2\"", "\"name\":\"Straight1\""},
      {"an id given twice", sysid(s2), sysid(s1)},
      {"no kind", "\"kind\":\"assembly\",", ""},
  };
  auto refusal = [](const std::string& file, const std::string& contents) {
    std::ofstream(file, std::ios::binary) << contents;
    try {
      load_model(file);
    } catch (const HostError& e) {
      std::string why = e.what();
      return why.substr(why.find("' ") + 1);
    }
    return std::string("loaded");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string quick = text;
    const std::size_t at = quick.find(c.from, quick.find("\"tree\""));
    ASSERT_NE(at, std::string::npos);
    quick.replace(at, c.from.size(), c.to);
    nlohmann::json doc = nlohmann::json::parse(quick);
    doc["tree"]["zz"] = 0;
    const std::string a = refusal(temp("tree_quick.fvm").string(), quick);
    EXPECT_EQ(a, refusal(temp("tree_whole.fvm").string(), doc.dump()));
    EXPECT_NE(a, "loaded");
  }
}

// A coordinate system of a part's contents must be a right-handed frame, as
// a placement must be a rotation: one with a zero axis (OpenCASCADE throws on
// its first use) or a mirrored one is refused as the file is loaded.
TEST_F(ModelFileTest, ACoordinateSystemThatIsNoFrameIsRefused) {
  const Value part = tube("/", "Straight1", {0, 0, 0}, 1000);
  elan_ui::pos_create_coordinate_system(part, {0, 0, 500}, {0, 0, 1});
  const std::string text = saved_text(temp("frames.fvm").string());
  const auto at = text.find("\"u\":[", text.find("\"coord_systems\""));
  ASSERT_NE(at, std::string::npos);
  const std::string u = text.substr(at, text.find(']', at) + 1 - at);
  for (const std::string& axis : {std::string("\"u\":[0.0,0.0,0.0]"), "\"u\":[" + u.substr(5, u.size() - 6).insert(0, "-") + "]"}) {
    SCOPED_TRACE(axis);
    std::string crafted = text;
    crafted.replace(at, u.size(), axis);
    std::ofstream(temp("frame_crafted.fvm"), std::ios::binary) << crafted;
    try {
      load_model(temp("frame_crafted.fvm").string());
      ADD_FAILURE() << "loaded";
    } catch (const HostError& e) {
      EXPECT_NE(std::string(e.what()).find("malformed coordinate system"), std::string::npos) << e.what();
    }
  }
}

// A part placed by no rigid motion (one no file can give any more) is refused
// with an error by every entry that works with its geometry: OpenCASCADE's
// own exception once ended the program.
TEST_F(ModelFileTest, APlacementThatIsNoRigidMotionIsAnErrorOfEveryEntry) {
  const Value s1 = tube("/", "Straight1", {0, 0, 0}, 1000);
  Placement none;
  none.r = {0, 0, 0, 0, 1, 0, 0, 0, 1};
  model().get(handle_of(s1))->placement = none;
  const std::pair<const char*, std::function<void()>> entries[] = {
      {"inspect", [] { inspect_model(); }},
      {"inspect one", [&] { inspect_object(handle_of(s1)); }},
      {"export", [] { export_step(temp("norigid.step").string()); }},
      {"view", [] { write_view(temp("norigid.html").string()); }},
  };
  for (const auto& [what, entry] : entries) {
    SCOPED_TRACE(what);
    try {
      entry();
      ADD_FAILURE() << "no error";
    } catch (const HostError& e) {
      EXPECT_NE(std::string(e.what()).find("placement is not a rigid motion"), std::string::npos) << e.what();
    }
  }
}

// A file's id counter at or below the ids its objects hold, or 0, is raised
// above them as the file loads, and the next objects made draw ids no object
// holds: each of these loaded without a word, and every part made after
// failed "Duplicate object id S2". A counter that leaves no id to draw
// refuses the file (2^64 - 1 wrapped to 0, the root's id), and the last id
// drawn is the last: the counter never wraps. The fixture's objects hold S1,
// S2 and S5.
TEST_F(ModelFileTest, AnIdCounterAtOrBelowTheIdsInUseIsRaisedAboveThem) {
  const std::string fixture = testing_view::read(fs::path(FV_TEST_FIXTURES) / "sysids_in_use.fvm");
  ASSERT_NE(fixture.find("\"next_sysid\":6,"), std::string::npos);
  struct Case {
    const char* counter;
    std::uint64_t after;  // the counter once loaded; 0: the file is refused
  };
  const Case cases[] = {
      {"1", 6}, {"5", 6}, {"0", 6}, {"6", 6}, {"40", 40}, {"18446744073709551614", 18446744073709551614u},
      {"18446744073709551615", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counter);
    model().reset();
    tube("/", "Keep", {0, 0, 0}, 100);
    const auto keep = fingerprint();
    std::string text = fixture;
    text.replace(text.find("\"next_sysid\":6,"), 15, std::string("\"next_sysid\":") + c.counter + ",");
    const std::string file = temp("counter.fvm").string();
    if (!c.after) {
      EXPECT_EQ(load_refusal(file, text),
                "Model file '" + file + "' cannot be loaded: \"next_sysid\" leaves no object id to draw");
      EXPECT_EQ(fingerprint(), keep);
      continue;
    }
    ASSERT_EQ(load_refusal(file, text), "loaded");
    EXPECT_EQ(model().next_sysid(), c.after);
    if (c.after == 18446744073709551614u) {
      const Value last = elan_ui::create_part("/", "Last");
      EXPECT_EQ(model().sysid(handle_of(last)), "S18446744073709551614");
      EXPECT_THROW(elan_ui::create_part("/", "None"), ActionError);
      EXPECT_EQ(model().find_by_sysid("S0"), model().root());
      continue;
    }
    for (const char* name : {"N1", "N2", "N3"}) {
      const Value made = elan_ui::create_part("/A", name);
      const std::string id = model().sysid(handle_of(made));
      EXPECT_EQ(id, "S" + std::to_string(std::stoull(id.substr(1)))) << id;
      EXPECT_GE(std::stoull(id.substr(1)), c.after) << id;
    }
    EXPECT_EQ(model().children(model().root()).size(), 2u);
  }
}

// A part's turn written with 12 or 13 digits (as another tool may write it)
// is a rotation to within what the load takes (rows of unit length and
// square to each other to 1e-12) but not to what OpenCASCADE moves a shape by
// (the cube root of its determinant within 1e-14 of 1): loaded as it was
// written, the model could not be inspected, shown or exported ("Moving with
// scaling transformation is forbidden"). Such a turn is made a rotation to
// the last bits as it loads; one of 14 digits loads as written; one of 10
// digits is still refused.
TEST_F(ModelFileTest, ATurnWrittenWithFewerDigitsLoadsAsTheRotationItMeans) {
  const std::string fixture = testing_view::read(fs::path(FV_TEST_FIXTURES) / "placement_turn_12_digits.fvm");
  const std::string twelve = "0.866025403784";
  ASSERT_NE(fixture.find(twelve), std::string::npos);
  struct Case {
    const char* cosine;
    bool loads, as_written;
  };
  const Case cases[] = {
      {"0.866025403784", true, false},
      {"0.8660254037844", true, false},
      {"0.86602540378444", true, true},
      {"0.8660254038", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cosine);
    model().reset();
    std::string text = fixture;
    for (std::size_t at = text.find(twelve); at != std::string::npos; at = text.find(twelve, at + std::strlen(c.cosine)))
      text.replace(at, twelve.size(), c.cosine);
    const std::string why = load_refusal(temp("turn.fvm").string(), text);
    if (!c.loads) {
      EXPECT_NE(why.find("malformed placement of 'Straight1': its turn is not a rotation"), std::string::npos) << why;
      continue;
    }
    ASSERT_EQ(why, "loaded");
    const Handle part = model().find_by_sysid("S2");
    const std::array<double, 9>& r = model().get(part)->placement.get().r;
    const double cosine = std::stod(c.cosine);
    EXPECT_EQ(r[0] == cosine, c.as_written);
    // The rotation the digits mean, made anew with its rows of unit length and square to each other to the last bits.
    const std::array<double, 9> written{cosine, -0.5, 0, 0.5, cosine, 0, 0, 0, 1};
    for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(r[i], written[i], 1e-12) << i;
    for (std::size_t i = 0; i < 3 && !c.as_written; ++i)
      for (std::size_t j = 0; j < 3; ++j)
        EXPECT_NEAR(r[3 * i] * r[3 * j] + r[3 * i + 1] * r[3 * j + 1] + r[3 * i + 2] * r[3 * j + 2], i == j, 1e-15);
    EXPECT_NO_THROW(inspect_model());
    EXPECT_NO_THROW(write_view(temp("turn.html").string()));
    EXPECT_NO_THROW(export_step(temp("turn.step").string()));
    EXPECT_NEAR(oli::part_volume(part), 522949.5, 0.1);
  }
}

TEST_F(ModelFileTest, RoundTripKeepsTreeAttributesGeometryAndIdentity) {
  Value assy = elan_ui::create_assembly("/", "Piping1");
  Value s1 = tube(assy, "Straight1", {0, 0, 0}, 1000);
  Value s2 = tube(assy, "Straight2", {1000, 0, 0}, 500);
  elan_ui::set_part_inst_color(s2, Point3{1, 1, 0});
  List circles = oli::get_selection_in_part(SelType::Circle3d, s1);
  oli::sd_attach_item_attribute(circles[0], "FV_ROTATE_INFO", List{"Rotaxis", true});
  elan::define_element_name(circles[1], "edge1");
  oli::sd_attach_item_attribute(s1, "SCRATCH", List{"x", 1}, {.filing = false});
  elan_ui::create_share(s1, assy, "Shared1");
  Value wp = elan_ui::create_workplane_pt_dir({0, 0, 500}, {0, 0, 1}, {.name = "Ref"});
  ppg_ui::geometry_mode(Value::kw("construction"));
  Value cl = ppg_ui::line({0, 0}, {100, 0});
  ppg_ui::geometry_mode(Value::kw("real"));
  oli::sd_attach_item_attribute(cl, "FV_DIRLINE", List{"Cen", Point3{0, 0, 0}, "Dirpnt", Point3{1, 0, 0}});
  Value wire = elan_ui::create_part("/", "Temp_wire");
  links_ui::create_straight(wire, {0, 0, 0}, {850, 0, 0});
  elan_ui::create_part(assy, "Placed_last");
  elan_ui::create_part(elan_ui::create_command_assembly(assy, "Dummy", CommandUse::Own), "Dummy_1");
  elan::current_part(wire);

  auto before = fingerprint();
  const std::string file = temp("roundtrip.fvm").string();
  save_model(file);
  model().reset();
  load_model(file);
  auto after = fingerprint();
  EXPECT_EQ(before, after);
  // A command's assembly stays its own, and the designer goes on where the part placed last stands.
  EXPECT_TRUE(oli::sd_inq_made_by_command_p("/Piping1/Dummy/Dummy_1"));
  EXPECT_EQ(oli::sd_inq_default_owner(), oli::sd_pathname_to_obj("/Piping1"));
  // Unfiled attributes are not saved.
  EXPECT_TRUE(oli::sd_inq_item_attribute(oli::sd_pathname_to_obj("/Piping1/Straight1"), "SCRATCH", "x").is_nil());
  // Share copies still share contents; element names and 2D attributes work.
  Value s1b = oli::sd_pathname_to_obj("/Piping1/Straight1");
  Value sh = oli::sd_pathname_to_obj("/Piping1/Shared1");
  EXPECT_EQ(model().get(handle_of(s1b))->contents, model().get(handle_of(sh))->contents);
  EXPECT_FALSE(oli::sd_edge_name_to_elem("edge1", s1b).is_nil());
  Value wpb = oli::sd_pathname_to_obj("/Ref");
  elan::current_wp(wpb);
  List lines = oli::get_selection_all_2d(SelType::CLine2d);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(oli::sd_inq_item_attribute(lines[0], "FV_DIRLINE", "Dirpnt"), Value(Point3{1, 0, 0}));
  // New sysids do not collide with loaded ones.
  Value fresh = elan_ui::create_part("/", "New");
  for (const Handle& h : model().tree(model().root()))
    if (h != handle_of(fresh)) {
      EXPECT_NE(model().sysid(h), oli::sd_inq_obj_sysid(fresh).as_text());
    }
}

TEST_F(ModelFileTest, ObliqueWorkplanesAndPartsComeBackBitForBit) {
  // Frames and solids whose axes are not exact in binary: a save and load must
  // give the same numbers, so the model saves, loads and inspects identically
  // (OpenCASCADE's reader renormalises the solids' axes: the save leaves the
  // model holding what the file reads back as).
  struct Case {
    Point3 origin, normal;
  };
  const std::vector<Case> cases = {
      {{0.1, 0.2, 0.3}, {1, 1, 1}},
      {{1234.5678, -9.87654321, 1e-3}, {0.3, -0.7, 0.2}},
      {{-500, 333.333333, 17}, {1e-3, 1, 1e-5}},
      {{0, 0, 0}, {0, 0, 1}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    tube("/", "Tube" + std::to_string(i + 1), cases[i].origin, 100 + static_cast<double>(i), cases[i].normal);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    elan_ui::create_workplane_pt_dir(cases[i].origin, cases[i].normal, {.name = "Wp" + std::to_string(i + 1)});
    ppg_ui::circle({1.1, 2.2}, 3.3);
  }
  const std::string a = temp("oblique_a.fvm").string(), b = temp("oblique_b.fvm").string();
  save_model(a);
  const std::string first = inspect_model().dump(1);
  load_model(a);
  EXPECT_EQ(inspect_model().dump(1), first);
  save_model(b);
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  const std::string ta((std::istreambuf_iterator<char>(fa)), {}), tb((std::istreambuf_iterator<char>(fb)), {});
  EXPECT_EQ(ta, tb);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Object* wp = model().get(handle_of(oli::sd_pathname_to_obj("/Wp" + std::to_string(i + 1))));
    ASSERT_TRUE(wp && wp->frame);
    const Point3 w = wp->frame->w();
    const double n = std::sqrt(cases[i].normal.x * cases[i].normal.x + cases[i].normal.y * cases[i].normal.y +
                               cases[i].normal.z * cases[i].normal.z);
    EXPECT_NEAR(w.x, cases[i].normal.x / n, 1e-12);
    EXPECT_NEAR(w.y, cases[i].normal.y / n, 1e-12);
    EXPECT_NEAR(w.z, cases[i].normal.z / n, 1e-12);
  }
}

// The file is written straight from the model, with no document built
// first: it must be byte for byte the compact dump of its own document (key
// order, numbers, texts), as files always were, for every kind of value and
// object it holds.
TEST_F(ModelFileTest, TheFileIsTheCompactDumpOfItsDocument) {
  Value assy = elan_ui::create_assembly("/", "Piping \"1\" \u00e9");
  Value t = tube(assy, "T1", {0.1, 0.2, 0.3}, 100, {0.3, -0.7, 0.2});
  oli::sd_attach_item_attribute(
      t, "VALUES",
      List{"nil", Value(), "bool", true, "int", -42, "big", std::int64_t{1} << 60, "real", 3.0, "tiny", 1e-300,
           "neg0", -0.0, "third", 1.0 / 3, "huge", 1.5e300, "text", "tab\tquote\"back\\slash\x01", "utf8", "\u00d8 50",
           "kw", Value::kw("on"), "p2", Point2{1.5, -2}, "p3", Point3{0.1, 0.2, 0.3}, "rgb", Color{1, 0.5, 0},
           "list", List{1, List{2.5, "x"}}, "plist", PList{{Value::kw("a"), 1}, {Value("b"), List{}}}});
  oli::sd_attach_item_attribute(t, "ON_COPY_OFF", List{"x", 1}, {.on_copy = false});
  List edges = oli::get_selection_in_part(SelType::Edge3d, t);
  ASSERT_GE(edges.size(), 2u);
  for (std::size_t i = 0; i < edges.size(); ++i) {
    oli::sd_attach_item_attribute(edges[i], "FV_EDGE", List{"i", static_cast<std::int64_t>(i)});
    elan::define_element_name(edges[i], "edge" + std::to_string(i));
  }
  elan_ui::pos_create_coordinate_system(t, {1, 2, 3}, {0, 0, 1});
  elan_ui::create_share(t, assy, "Shared");
  Value moved = tube("/", "Moved", {0, 0, 0}, 50);
  elan::position_pa_translate(moved, {1, 1, 0}, 7.25);
  elan_ui::set_part_inst_color(moved, Point3{0.25, 1, 0});
  Object* mo = model().get(handle_of(moved));
  mo->display.color_off = true;
  mo->display.semi_trans = true;
  mo->instance_read_only = true;
  elan_ui::create_part("/", "Empty");
  Value wp = elan_ui::create_workplane_pt_dir({0, 0, 500}, {1, 1, 1}, {.name = "Ref"});
  ppg_ui::geometry_mode(Value::kw("construction"));
  Value cl = ppg_ui::line({0, 0}, {100, 0});
  oli::sd_attach_item_attribute(cl, "FV_DIRLINE", List{"Cen", Point3{0, 0, 0}});
  const Handle note = model().create_loaded(model().root(), ObjKind::Annotation, "Note", "sysid-note");
  model().get(note)->annotation = PList{{Value::kw("dim_size"), 3.5}, {Value::kw("text"), "a \"b\""}};
  oli::sd_create_dialog_shell("LEGEND", PList{{Value::kw("title"), Value("Color Table")}});
  oli::sd_show_dialog_shell("LEGEND");
  const std::string file = temp("dump.fvm").string();
  save_model(file);
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  const nlohmann::json doc = nlohmann::json::parse(text);
  for (const char* key : {"contents", "tree", "windows", "current_part", "current_wp"}) EXPECT_TRUE(doc.contains(key)) << key;
  EXPECT_EQ(text, doc.dump());
  // A package is written the same way.
  const std::string pkg = temp("dump.pkg").string();
  save_package(t, pkg);
  std::ifstream pin(pkg, std::ios::binary);
  const std::string ptext((std::istreambuf_iterator<char>(pin)), {});
  EXPECT_EQ(ptext, nlohmann::json::parse(ptext).dump());
  shells().clear();
}

// A model file's own reader takes what nlohmann's parser takes, with the same
// values and kinds of number, and refuses what it refuses (nlohmann then
// gives the error); bodies come out by their entry's index.
TEST(ModelText, ReadsAndRefusesAsTheJsonParserDoes) {
  const std::string deep = std::string(1000, '[') + std::string(1000, ']');
  const std::string too_deep = "{\"a\":" + std::string(1000, '[') + std::string(1000, ']') + "}";
  const std::vector<std::string> texts = {
      // Numbers of every kind and form, and at the edges of their ranges.
      "[0,-0,1,-1,18446744073709551615,18446744073709551616,-9223372036854775808,-9223372036854775809]",
      "[0.0,-0.0,1.5,1e5,1E+5,2e-3,1e-400,4.9e-324,1.7976931348623157e308,0.1,123456789012345678901234567890]",
      "[1e400]", "[-1e400]", "[01]", "[1.]", "[.5]", "[1e]", "[+1]", "[-]", "[1.5e+]", "[0x10]", "[-01]",
      // Texts: escapes, surrogate pairs, UTF-8 of every length, and what is refused.
      R"(["a\"b\\c\/d\b\f\n\r\t","\u0000\u00e9\u20ac\ud83d\ude00"])", "[\"\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \x7f\"]",
      R"(["\ud83d"])", R"(["\ude00"])", R"(["\ud83d\u0041"])", R"(["\x41"])", R"(["\u12"])", R"(["\u12G4"])",
      "[\"\x01\"]", "[\"\x1f\"]", "[\"\xc0\xaf\"]", "[\"\xe0\x80\xaf\"]", "[\"\xed\xa0\x80\"]", "[\"\xf4\x90\x80\x80\"]",
      "[\"\xc3\"]", "[\"\xff\"]", "[\"abc", "[\"abcdefghijklmnop\"\"]", "[\"abcdefgh\\\"ijklmnop\"]",
      // Structure.
      " {\"a\" : [ true , false , null ] ,\"b\":{}} \r\n\t", "{\"a\":1,\"a\":2}", "{}", "[]", "[1,]", "{\"a\":1,}",
      "{\"a\"}", "{1:2}", "[1 2]", "[tru]", "[nulll]", "", "  ", "[] []", "\xef\xbb\xbf[1]", deep, too_deep,
      std::string(" -0\0", 4), std::string("[1]\0 x", 6), std::string("[1\0]", 4), std::string("[\"a\0\"]", 6),
      // Bodies: only the top object's contents entries hand theirs over.
      R"({"contents":[{"body":"QUJD","attrs":{"body":"x"}},{"body":null},{"x":{"body":"no"}},"body",{"body":"R\u0045"}],"body":"top"})",
      R"({"tree":{"contents":[{"body":"no"}]},"contents":{"body":"no"}})",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 60));
    std::vector<std::pair<std::size_t, std::string>> bodies;
    std::vector<bool> in_place;  // a plain body is handed over where it lies in the text
    const auto mine = parse_model_text(text, [&](std::size_t i, std::string_view b) {
      bodies.emplace_back(i, std::string(b));
      in_place.push_back(b.data() >= text.data() && b.data() + b.size() <= text.data() + text.size());
    });
    std::optional<nlohmann::json> theirs;
    try {
      theirs = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception&) {
    }
    if (text == "\xef\xbb\xbf[1]") {
      // A byte order mark is left to nlohmann's parser, which takes it.
      EXPECT_FALSE(mine);
      continue;
    }
    if (text == too_deep) {
      // Deeper than the depth check lets a file nest: left to parse_json, which refuses it.
      EXPECT_FALSE(mine);
      EXPECT_THROW(parse_json(text), HostError);
      continue;
    }
    ASSERT_EQ(mine.has_value(), theirs.has_value());
    if (!mine) continue;
    if (text.starts_with(R"({"contents":[{"body":"QUJD")")) {
      EXPECT_EQ(bodies, (std::vector<std::pair<std::size_t, std::string>>{{0, "QUJD"}, {4, "RE"}}));
      EXPECT_EQ(in_place, (std::vector<bool>{true, false}));
      EXPECT_EQ((*mine)["contents"][0]["body"], "");
      EXPECT_EQ((*mine)["contents"][4]["body"], "");
      (*theirs)["contents"][0]["body"] = "";
      (*theirs)["contents"][4]["body"] = "";
    } else {
      EXPECT_TRUE(bodies.empty());
    }
    EXPECT_EQ(mine->dump(), theirs->dump());
    // The kinds of number too (dump writes integers and unsigned alike).
    std::function<void(const nlohmann::json&, const nlohmann::json&)> same_kinds = [&](const auto& a, const auto& b) {
      ASSERT_EQ(a.type(), b.type()) << a.dump();
      if (a.is_structured())
        for (auto i = a.begin(), j = b.begin(); i != a.end() && j != b.end(); ++i, ++j) same_kinds(*i, *j);
    };
    same_kinds(*mine, *theirs);
  }
}

// The top object's "contents" and "tree" hand over what they hold as they
// are read, so neither may come twice: the last would count, and the bodies
// handed over would be the first's.
TEST(ModelText, AKeyThatHandsOverGivenTwiceIsRefused) {
  struct Case {
    const char* text;
    bool refused;
  };
  const Case cases[] = {
      {R"({"contents":[{"body":""}],"contents":1})", true},
      {R"({"contents":[{"body":"QUJD"}],"contents":[{"body":null}]})", true},
      {R"({"contents":1,"contents":[]})", true},
      {R"({"tree":{"kind":"root"},"format":"x","tree":{}})", true},
      {R"({"contents":[],"tree":{},"format":"a","format":"b"})", false},
      {R"({"x":{"contents":[],"contents":[]},"tree":{"tree":1,"tree":2}})", false},
      {R"([{"contents":[]},{"contents":[]}])", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto read = [&] { return parse_model_text(c.text, [](std::size_t, std::string_view) {}); };
    if (c.refused) {
      EXPECT_THROW(read(), HostError);
    } else {
      const auto mine = read();
      ASSERT_TRUE(mine);
      EXPECT_EQ(mine->dump(), nlohmann::json::parse(c.text).dump());
    }
  }
}

// Texts and keys are written as nlohmann's dump writes them, whatever lies
// where in them (the writer takes eight bytes at a time).
TEST(ModelText, TextsAndKeysAreWrittenAsTheDocumentDumpsThem) {
  const std::vector<std::string> odd = {"\"", "\\", "\n", "\x01", "\x1f", "\x7f", "/", "\xc3\xa9", "\xe2\x82\xac", "\xff"};
  for (std::size_t n = 0; n <= 19; ++n)
    for (std::size_t at = 0; at <= n; ++at)
      for (const std::string& c : odd) {
        const std::string text = std::string(at, 'a') + c + std::string(n - at, 'b');
        SCOPED_TRACE(text);
        std::string dumped, keyed;
        try {
          dumped = nlohmann::json(text).dump();
          keyed = nlohmann::json{{"k", 1}, {text, 2}}.dump();
        } catch (const nlohmann::json::exception&) {
          std::string out;
          EXPECT_ANY_THROW(append_json_text(out, text));
          continue;
        }
        std::string out = "x";
        append_json_text(out, text);
        EXPECT_EQ(out, "x" + dumped);
        std::string object;
        {
          JsonObjectOut o(object);
          append_json_int(o.key(text < "k" ? text : "k"), text < "k" ? 2 : 1);
          append_json_int(o.key(text < "k" ? "k" : text), text < "k" ? 1 : 2);
        }
        EXPECT_EQ(object, keyed);
      }
}

TEST_F(ModelFileTest, BadFilesAreRefusedAndTheModelStays) {
  tube("/", "Keep", {0, 0, 0}, 100);
  const auto keep = fingerprint();
  const std::string text = saved_text(temp("good.fvm").string());
  struct Case {
    const char* name;
    std::string contents;
  };
  std::string bad_geometry = text;
  auto b = bad_geometry.find("\"body\":\"");
  ASSERT_NE(b, std::string::npos);
  bad_geometry.replace(b + 8, 40, std::string(40, 'A'));
  nlohmann::json bodiless = nlohmann::json::parse(text).at("contents");
  for (auto& entry : bodiless) entry["body"] = nullptr;
  const Case cases[] = {
      {"truncated.fvm", text.substr(0, text.size() / 2)},
      {"foreign.fvm", "{\"format\": \"something-else\", \"version\": 1}"},
      {"future.fvm", "{\"format\": \"fluvane-model\", \"version\": 99}"},
      {"garbage.fvm", "\x01\x02 not json"},
      {"bad_geometry.fvm", bad_geometry},
      // The same contents again without their bodies: the bodies read first are not the last's.
      {"contents_twice.fvm", text.substr(0, text.size() - 1) + ",\"contents\":" + bodiless.dump() + "}"},
  };
  for (const auto& c : cases) {
    const std::string f = temp(c.name).string();
    std::ofstream(f, std::ios::binary) << c.contents;
    EXPECT_THROW(load_model(f), HostError) << c.name;
    EXPECT_EQ(fingerprint(), keep) << c.name;
  }
  EXPECT_THROW(load_model(temp("missing.fvm").string()), HostError);
  EXPECT_EQ(fingerprint(), keep);
}

// Bodies are read apart from the rest of the file (they decode while it is
// parsed): written in any JSON form, they must be found where the document
// puts them and nowhere else.
TEST_F(ModelFileTest, BodiesAreFoundInAnyFormOfTheDocument) {
  tube("/", "T1", {0, 0, 0}, 100);
  Value t2 = tube("/", "T2", {0, 500, 0}, 200);
  oli::sd_attach_item_attribute(t2, "body", List{"body", "not a body"});
  const std::string text = saved_text(temp("forms.fvm").string());
  const auto keep = fingerprint();
  const nlohmann::json doc = nlohmann::json::parse(text);
  std::string escaped = text;  // the first body's first character as \u escape
  const auto at = escaped.find("\"body\":\"R");
  ASSERT_NE(at, std::string::npos);
  escaped.replace(at + 8, 1, "\\u0052");
  std::string damaged = text;  // the second body's bytes changed
  const auto second = damaged.find("\"body\":\"", damaged.find("\"body\":\"") + 1);
  ASSERT_NE(second, std::string::npos);
  damaged.replace(second + 200, 8, "AAAAAAAA");
  // A character no base64 holds in the first body's text: one the JSON text
  // may hold, and a control character it may not.
  std::string starred = text, control = text;
  starred[at + 100] = '*';
  control[at + 100] = '\x01';
  struct Case {
    const char* name;
    std::string contents;
    const char* error;  // nullptr: loads as saved
  };
  const Case cases[] = {
      {"indented.fvm", doc.dump(2), nullptr},
      {"escaped.fvm", escaped, nullptr},
      {"damaged.fvm", damaged, "body 2 of"},
      {"starred.fvm", starred, "body 1 of"},
      {"control.fvm", control, "is corrupt or truncated"},
      {"cut_in_body.fvm", text.substr(0, second + 100), "is corrupt or truncated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string f = temp(c.name).string();
    std::ofstream(f, std::ios::binary) << c.contents;
    if (!c.error) {
      load_model(f);
      EXPECT_EQ(fingerprint(), keep);
      continue;
    }
    try {
      load_model(f);
      ADD_FAILURE() << "loaded";
    } catch (const HostError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
    EXPECT_EQ(fingerprint(), keep);
  }
}

// A STEP file carries what the model page shows: each part in its shown
// colour (its instance colour, else the default part colour, also when its
// own is switched off), and the faces coloured of their own, also on a part
// moved after it was built.
TEST_F(ModelFileTest, StepExportCarriesThePartsAndFacesColours) {
  Value assy = elan_ui::create_assembly("/", "Piping1");
  const Color grey = elan::inquire_default_part_color();
  struct Case {
    const char* name;
    std::optional<Point3> colour;
    bool switched_off;
    bool moved;
    std::array<double, 3> shown;
  };
  const Case cases[] = {
      {"Coloured", Point3{0, 0.5, 1}, false, false, {0, 0.5, 1}},
      {"Plain", std::nullopt, false, true, {grey.r, grey.g, grey.b}},
      {"Switched", Point3{1, 0, 0}, true, false, {grey.r, grey.g, grey.b}},
  };
  double y = 0;
  for (const Case& c : cases) {
    Value p = tube(assy, c.name, {0, y, 0}, 1000);
    if (c.colour) elan_ui::set_part_inst_color(p, *c.colour);
    if (c.switched_off) elan_ui::part_prop_color_off(p);
    // The far end face in yellow.
    elan::set_face_color(oli::get_selection_face_at({1000, y + 28.5, 0}), Point3{1, 1, 0});
    if (c.moved) elan::position_pa_translate(p, {0, 0, 1}, 500);
    y += 200;
  }
  const std::string step = temp("colours.step").string();
  export_step(step);
  const auto read = steptest::read_colours(step);
  y = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(read.count(c.name));
    const auto& got = read.at(c.name);
    ASSERT_TRUE(got.part);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR((*got.part)[i], c.shown[i], 1e-3);
    ASSERT_EQ(got.faces.size(), 1u);
    EXPECT_LT(got.faces[0].centroid.Distance(gp_Pnt(1000, y, c.moved ? 500 : 0)), 1e-6);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got.faces[0].rgb[i], (std::array<double, 3>{1, 1, 0})[i], 1e-3);
    y += 200;
  }
  // The same model exported again gives the same file, but for the time of writing.
  auto text_of = [](const std::string& file) {
    std::ifstream in(file);
    std::string text, line;
    while (std::getline(in, line))
      if (line.find("FILE_NAME") == std::string::npos) text += line + "\n";
    return text;
  };
  const std::string again = temp("colours_again.step").string();
  export_step(again);
  EXPECT_EQ(text_of(step), text_of(again));
}

TEST_F(ModelFileTest, StepExportAndInspection) {
  Value assy = elan_ui::create_assembly("/", "Piping1");
  Value p = tube(assy, "Straight1", {0, 0, 0}, 1000);
  elan_ui::set_part_inst_color(p, Point3{0, 0.5, 1});
  const std::string step = temp("model.step").string();
  export_step(step);
  std::ifstream in(step);
  std::string s((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(s.find("ISO-10303-21"), std::string::npos);
  EXPECT_NE(s.find("Straight1"), std::string::npos);
  EXPECT_NE(s.find("Piping1"), std::string::npos);

  auto j = inspect_model();
  const auto& objs = j.at("objects");
  ASSERT_EQ(objs.size(), 2u);
  EXPECT_EQ(objs[0].at("path"), "/Piping1");
  const auto& part = objs[1];
  EXPECT_EQ(part.at("path"), "/Piping1/Straight1");
  EXPECT_EQ(part.at("attributes").at("FV_INFO").at("Typ"), "STRAIGHT");
  EXPECT_EQ(part.at("attributes").at("FV_INFO").at("Dy"), 60.3);
  EXPECT_EQ(part.at("faces"), 4);
  EXPECT_NEAR(part.at("box")[1][0].get<double>(), 1000, 1e-6);
  EXPECT_GT(part.at("volume").get<double>(), 0);
}
