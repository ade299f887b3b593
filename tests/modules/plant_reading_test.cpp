// What commands read back of the plant: the objects a command made for its
// own use (insulation shells, centre-line rods, markers, dimension helpers)
// are never a neighbour, a connection end or a pipe to another command. Every
// editing command decides on a plant that carries them as on the same plant
// without them, and no module walks the model or reads a part's kind but
// through the one rule (fv/plant_parts.hpp).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fv/kept_parts.hpp"
#include "fv/valve.hpp"
#include "host/doc3d.hpp"
#include "host/format.hpp"
#include "host/geom/ops.hpp"
#include "host/inquiry.hpp"
#include "host/journal.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/session.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"

namespace {

namespace fs = std::filesystem;
using host::Value;

fs::path source_dir() { return fs::path(FV_TEST_FIXTURES).parent_path().parent_path(); }

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// ---- the rule's one place ----

// A line's code without its comment.
std::string code_of(const std::string& line) {
  const auto c = line.find("//");
  return c == std::string::npos ? line : line.substr(0, c);
}

// Walks of the model, listings of an assembly's parts and reads of a part's
// kind outside the rule: each would read a command's own objects as the
// plant's. The application's tree helper itself and the rule are exempt.
TEST(PlantReading, NoModuleWalksTheModelOrReadsAKindButThroughTheOneRule) {
  const std::vector<std::pair<std::regex, const char*>> bypasses{
      {std::regex(R"(functions\(\)\s*\.call\(\s*"tl-inq-obj-tree-list")"), "walks the tree"},
      {std::regex(R"(sd_inq_obj_children\((?![^;]*\)\.empty\(\)))"), "walks an object's children"},
      {std::regex(R"(get_selection_in_assembly\(\s*host::SelType::Part)"), "lists an assembly's parts"},
      {std::regex(R"((,|get\()\s*"Typ"\s*\))"), "reads a part's kind"},
  };
  const std::set<std::string> exempt{"shared/fv/plant_parts.cpp", "fv_common/tree_helpers.cpp"};
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(source_dir() / "modules")) {
    const std::string ext = e.path().extension().string();
    if (!e.is_regular_file() || (ext != ".cpp" && ext != ".hpp")) continue;
    const std::string rel = fs::relative(e.path(), source_dir() / "modules").generic_string();
    if (exempt.count(rel)) continue;
    ++files;
    std::istringstream in(read_text(e.path()));
    std::string line;
    for (int n = 1; std::getline(in, line); ++n)
      for (const auto& [pattern, what] : bypasses)
        EXPECT_FALSE(std::regex_search(code_of(line), pattern))
            << "modules/" << rel << ":" << n << " " << what << " past fv/plant_parts.hpp: " << line;
  }
  EXPECT_GT(files, 100);
}

// ---- every editing command on a plant with and without the helpers ----

// A DN65 run along x, y and up z with open ends at 0,0,0 and 2000,1600,1200.
constexpr const char* kPlant =
    "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN65\" :pnt1 0,0,0 :pntx 2000,0,0 2000,1600,0 "
    "2000,1600,1200\ncomplete\n";
// Insulation, the run's and the root's centre-line models, a marker and the
// run's dimensions: shells and rods end at every pipe end.
constexpr const char* kHelpers =
    "fv_add_isolation :all-p\ncomplete\n"
    "fv_centerline_model :usedia 2 :assy pick /Piping1\ncomplete\n"
    "fv_put_label_marker :marker_size 300 :on_part pick /Piping1/Straight1 @ 500,0,38.05\ncomplete\n"
    "fv_put_dimension_on_straight :assy pick /Piping1 :text_size 7\ncomplete\n"
    "fv_centerline_model :usedia 2 :assy pick /\ncomplete\n";

struct Row {
  const char* name;
  const char* journal;
};

const Row kRows[] = {
    {"stretch", "fv_stretch_simple_straight :aface pick /Piping1/Straight3 @ 2000,1600,600 :polestar_pick1 drag "
                "0,100,0\ncomplete\n"},
    {"split", "fv_split_pipe_at_pos :aface pick /Piping1/Straight1 @ 800,0,38.05\ncomplete\n"},
    {"unite", "fv_split_pipe_at_pos :aface pick /Piping1/Straight1 @ 800,0,38.05\ncomplete\n"
              "fv_unite_pipe :aface1 pick /Piping1/Straight1 @ 1200,0,38.05 :aface2 pick /Piping1/Straight1_1 @ "
              "400,0,38.05\ncomplete\n"},
    {"rotate", "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN16\" :connection_part pick /Piping1/Straight1 @ "
               "0,38.05,0\ncomplete\n"
               "fv_object_rotate :rotparts pick /Piping1/Flange1 :rotang 45 :rotp\ncomplete\n"},
    {"dimension", "fv_put_dimension_on_straight :assy pick /Piping1 :text_size 7\ncomplete\n"},
    {"export", "fv_pipe_hanger_horizontal :pipe pick /Piping1/Straight1 @ 1000,0,38.05\ncomplete\n"
               "fv_export_to_stresslink :fname \"out/plant\" :a_assy pick /Piping1 :start_part pick "
               "/Piping1/Straight1 @ 10,38.05,0\ncomplete\n"},
    {"tee_insertion", "fv_tee :normreihe \"DIN\" :dia1 \"DN65\" :dia2 \"DN65\" :insert_to_part pick "
                      "/Piping1/Straight1 @ 1000,0,38.05\ncomplete\n"},
    {"flange", "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN16\" :connection_part pick /Piping1/Straight1 @ "
               "0,38.05,0\ncomplete\n"},
    {"cap", "fv_cap :normreihe \"DIN 2617\" :connection_part pick /Piping1/Straight3 @ 2000,1638.05,1200\ncomplete\n"},
    {"straight_at_an_open_end", "fv_straight :normreihe \"DIN\" :dia1 \"DN65\" :pipelen 400 :connection_part pick "
                                "/Piping1/Straight3 @ 2000,1638.05,1200\ncomplete\n"},
    {"elbow_at_an_open_end", "fv_elbow :normreihe \"DIN\" :dia1 \"DN65\" :ang1 90 :connection_part pick "
                             "/Piping1/Straight1 @ 0,38.05,0\ncomplete\n"},
};

// What a row decided: its errors and messages, the plant after it (every
// object but the commands' own), the dimensions it made and the stress file.
struct Decided {
  int errors = 0;
  std::vector<std::string> shown, plant, dimensions;
  std::string stress_file;
};

double rounded(double v, double to) { return std::round(v / to) * to + 0.0; }

std::string point_text(const host::Point3& p) {
  return host::format("~a,~a,~a", {Value(rounded(p.x, 0.01)), Value(rounded(p.y, 0.01)), Value(rounded(p.z, 0.01))});
}

std::vector<std::string> plant_now() {
  std::vector<std::string> out;
  const host::Model& m = host::model();
  for (const host::Handle& h : m.tree(m.root())) {
    if (h == m.root() || oli::sd_inq_command_own_p(Value(h))) continue;
    const host::Object& o = *m.get(h);
    std::string s = m.pathname(h) + " " + std::string(host::obj_kind_name(o.kind));
    if (o.kind == host::ObjKind::Part && !oli::sd_inq_empty_part_p(Value(h))) {
      s += " " + host::to_display(Value(rounded(oli::part_volume(Value(h)), 0.1)));
      if (const auto box = oli::sd_inq_exact_box(Value(h))) s += " " + point_text(box->first) + " " + point_text(box->second);
      s += " " + host::to_display(oli::sd_inq_part_color(Value(h)));
    }
    for (const char* name : {"FV_INFO", "FV_COLOR"})
      if (const host::AttrRecord* a = m.attribute(h, name)) s += " " + std::string(name) + host::to_display(Value(a->values));
    out.push_back(s);
  }
  return out;
}

std::set<host::Handle> annotations_now() {
  std::set<host::Handle> out;
  const host::Model& m = host::model();
  for (const host::Handle& h : m.tree(m.root()))
    if (m.get(h)->kind == host::ObjKind::Annotation) out.insert(h);
  return out;
}

Decided decide(const Row& row, bool helpers) {
  const fs::path folder =
      fs::temp_directory_path() / ("fv_reading_" + std::to_string(::getpid()) + "_" + row.name + (helpers ? "_h" : ""));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path was = fs::current_path();
  fs::current_path(folder);
  host::HostOptions o;
  o.state_file = (folder / "state.json").string();
  host::start_host(o);
  fv::forget_kept_parts();
  fv::forget_kept_valves();
  host::geom::forget_kept_junctions();
  Decided d;
  {
    host::JournalRunner setup;
    setup.set_stop_on_error(false);
    EXPECT_EQ(setup.run_text(std::string(kPlant) + (helpers ? kHelpers : ""), "plant.jou"), 0);
  }
  const auto before = annotations_now();
  host::ui_log().clear();
  {
    host::UiRecorder rec;
    host::JournalRunner r;
    r.set_stop_on_error(false);
    d.errors = r.run_text(row.journal, std::string(row.name) + ".jou");
    for (const host::Shown& s : rec.shown())
      if (s.kind == host::Shown::Kind::Message || s.kind == host::Shown::Kind::OutputLine) d.shown.push_back(s.text);
  }
  d.plant = plant_now();
  for (const host::Handle& a : annotations_now())
    if (!before.count(a)) d.dimensions.push_back(host::to_display(oli::sd_inq_3d_annotation_value(Value(a))));
  if (fs::exists(folder / "out" / "plant.mbf")) d.stress_file = read_text(folder / "out" / "plant.mbf");
  host::ui_log().clear();
  fs::current_path(was);
  fs::remove_all(folder);
  return d;
}

class HelpersChangeNoDecision : public ::testing::TestWithParam<Row> {};

TEST_P(HelpersChangeNoDecision, OfTheCommand) {
  const Row& row = GetParam();
  const Decided plain = decide(row, false), helped = decide(row, true);
  EXPECT_EQ(plain.errors, helped.errors);
  EXPECT_EQ(plain.shown, helped.shown);
  EXPECT_EQ(plain.plant, helped.plant);
  EXPECT_EQ(plain.dimensions, helped.dimensions);
  EXPECT_EQ(plain.stress_file, helped.stress_file);
  // The plain plant's own outcome, so that a row that decides nothing proves nothing.
  EXPECT_EQ(plain.errors, 0) << row.name;
  if (std::string(row.name) == "export") EXPECT_FALSE(plain.stress_file.empty());
  if (std::string(row.name) == "dimension") EXPECT_EQ(plain.dimensions.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Commands, HelpersChangeNoDecision, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& i) { return std::string(i.param.name); });

// A pick that stands for a pipe, on what a command made for its own use, is
// refused naming it and builds nothing: a support on a shell would clamp the
// insulation, one on a rod a wire.
TEST(PlantReading, APipePickOnACommandsOwnObjectIsRefusedNamingIt) {
  struct Case {
    const char* journal;
    const char* named;  // the assembly of the object named
  };
  // Straight1's shell is 60 thick about its 38.05; its rod 1 about its axis.
  const Case cases[] = {
      {"fv_pipe_hanger_horizontal :pipe pick /Isolations @ 1000,0,98.05", "/Isolations/"},
      {"fv_pipe_rod_vertical :pipe pick /Piping1_centerline @ 1000,0,1", "/Piping1_centerline/"},
      {"fv_put_guide :pipe pick /Isolations @ 1000,0,98.05", "/Isolations/"},
      {"fv_split_pipe_with_ref :create_refplanes pick /Isolations @ 1000,0,98.05", "/Isolations/"},
  };
  const fs::path folder = fs::temp_directory_path() / ("fv_reading_picks_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.journal);
    host::HostOptions o;
    o.state_file = (folder / "state.json").string();
    host::start_host(o);
    host::JournalRunner setup;
    ASSERT_EQ(setup.run_text(std::string(kPlant) + kHelpers, "plant.jou"), 0);
    auto parts = [] {
      std::size_t n = 0;
      for (const host::Handle& h : host::model().tree(host::model().root()))
        n += host::model().get(h)->kind == host::ObjKind::Part;
      return n;
    };
    const std::size_t before = parts();
    host::ui_log().clear();
    host::JournalRunner r;
    r.set_stop_on_error(false);
    EXPECT_EQ(r.run_text(std::string(c.journal) + "\ncancel", "pick.jou"), 1);
    const std::regex refusal("'" + std::string(c.named) + "[^']+' was made by a command for its own use .*: it is no pipe !");
    bool named = false;
    for (const auto* shown : {&host::ui_log().messages, &host::ui_log().output_box})
      for (const auto& m : *shown) named = named || std::regex_search(m, refusal);
    EXPECT_TRUE(named);
    EXPECT_EQ(parts(), before) << "nothing built";
    host::ui_log().clear();
  }
  fs::remove_all(folder);
}

}  // namespace
