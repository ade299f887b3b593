// Every component family that unites or punches is the same solid wherever
// it stands, and exports the same valid solid: each is built by its command
// at the origin and under random rigid motions (origins within 20 m, random
// axes), compared by volume and face count, and written to STEP and read
// back with OpenCASCADE's reader.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <BRepBndLib.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <STEPControl_Reader.hxx>
#include <TopExp_Explorer.hxx>

#include "fv/kept_parts.hpp"
#include "host/geom/body.hpp"
#include "host/inquiry.hpp"
#include "host/modelfile.hpp"
#include "host/model.hpp"
#include "host/step_read_back.hpp"
#include "module_journal_test.hpp"

namespace {

using host::Point3;

// A rigid motion as the commands take it: an origin and the component's
// axis, with a direction across it for the commands that take one (and for
// picking points on a pipe's surface).
struct Motion {
  unsigned seed = 0;
  Point3 origin{0, 0, 0};
  Point3 z{0, 0, 1}, x{1, 0, 0};
};

Point3 add(Point3 a, Point3 b, double s = 1) { return {a.x + s * b.x, a.y + s * b.y, a.z + s * b.z}; }

std::string pt(Point3 p) {
  std::ostringstream os;
  os.precision(17);
  os << p.x << "," << p.y << "," << p.z;
  return os.str();
}

// A motion from its seed: origin within 20 m; axis uniform on the sphere, or
// (upright) turned about the vertical only, for parts that hang from above.
Motion motion(unsigned seed, bool upright) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  Motion m;
  m.seed = seed;
  m.origin = {u(rng) * 20000, u(rng) * 20000, u(rng) * 20000};
  Point3 z{u(rng), u(rng), u(rng)};
  if (upright) z.z = 0;
  double n = std::sqrt(z.x * z.x + z.y * z.y + z.z * z.z);
  if (n < 1e-3) z = {1, 0, 0}, n = 1;
  m.z = {z.x / n, z.y / n, z.z / n};
  // Any direction across the axis.
  const Point3 a = std::abs(m.z.z) < 0.9 ? Point3{0, 0, 1} : Point3{1, 0, 0};
  Point3 x{a.y * m.z.z - a.z * m.z.y, a.z * m.z.x - a.x * m.z.z, a.x * m.z.y - a.y * m.z.x};
  n = std::sqrt(x.x * x.x + x.y * x.y + x.z * x.z);
  m.x = {x.x / n, x.y / n, x.z / n};
  return m;
}

// Where each family is built first: at the origin along x. A part that
// hangs from above is picked across its axis horizontally, as under its
// motions (a turn about the vertical keeps that direction horizontal).
Motion home(bool upright) {
  Motion m;
  m.z = {1, 0, 0};
  m.x = upright ? Point3{0, 1, 0} : Point3{0, 0, 1};
  return m;
}

struct Family {
  const char* name;
  std::vector<std::string> modules;
  std::function<std::string(const Motion&)> journal;
  bool upright = false;  // hangs from above: turned about the vertical only
  const char* fault = nullptr;  // what still fails: the family's motions are skipped
  std::vector<std::string> kept;  // its parts a repeat of its sizes copies from the first build
  std::function<void(const Motion&)> check = {};  // where its part must stand under a motion
};

// Further sizes and forms of a family: its command with these inputs
// (before the placement) instead of the family's own.
struct Size {
  const char* family;
  const char* name;
  const char* command;  // the command and its size inputs
  std::function<std::string(const Motion&)> whole = {};  // or the whole journal, for parts built on a pipe
  std::function<void(const Motion&)> check = {};          // where its part must stand under a motion
};

std::string placed(const Motion& m) { return " :origin " + pt(m.origin) + " :zdir dir " + pt(m.z); }

// A DN50 (or DN100) straight of 1000 along the motion's axis, and a point on
// its outer surface at `along` from its start.
std::string straight(const Motion& m, const char* dia) {
  return std::string("fv_straight :normreihe \"DIN\" :dia1 \"") + dia + "\" :pipelen 1000" + placed(m) + "\ncomplete\n";
}
Point3 on_pipe(const Motion& m, double along, double radius) {
  return add(add(m.origin, m.z, along), m.x, radius);
}

const std::vector<std::string> kPumpModules{"fv_common", "fv_polygon_pipe", "fv_pump"};
const std::vector<std::string> kNozzleModules{"fv_common", "fv_polygon_pipe", "fv_straight", "fv_nozzle"};
const std::vector<std::string> kHangerModules{"fv_common", "fv_polygon_pipe", "fv_straight", "fv_pipe_hangers"};

// A pump of the table's row and base-plate column.
std::function<std::string(const Motion&)> pump(int row, int column) {
  return [row, column](const Motion& m) {
    return "fv_pump :pump_table table-select \"FV_PUMP_D\" " + std::to_string(row) + " " + std::to_string(column) +
           placed(m) + " :basedir dir " + pt(m.x) + "\ncomplete\n";
  };
}
// A nozzle of dia inserted into a straight of pipe (outside radius r) and punched.
std::function<std::string(const Motion&)> nozzle(const char* dia, const char* pipe, double r) {
  return [=](const Motion& m) {
    return straight(m, pipe) + "fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"" + dia +
           "\" :pipelen 200 :insert_to_part pick /Straight1 @ " + pt(on_pipe(m, 400, r)) + " :punch-hole\ncomplete\n";
  };
}
// A support command's support on a straight of pipe (outside radius r).
std::function<std::string(const Motion&)> support(const char* command, const char* pipe, double r) {
  return [=](const Motion& m) {
    return straight(m, pipe) + command + " :pipe pick /Straight1 @ " + pt(on_pipe(m, 400, r)) + "\ncomplete\n";
  };
}
// An anchor with all legs at the end of a straight of pipe (outside radius r).
std::function<std::string(const Motion&)> anchor(const char* pipe, double r) {
  return [=](const Motion& m) {
    return straight(m, pipe) + "fv_put_anchor :anchoredge pick /Straight1 @ " + pt(on_pipe(m, 1000, r)) +
           " :all-fix :on\ncomplete\n";
  };
}

// A run of DN50 bent five times along and across the motion's axis, and its insulation.
std::string insulated_bends(const Motion& m) {
  const Point3 y{m.z.y * m.x.z - m.z.z * m.x.y, m.z.z * m.x.x - m.z.x * m.x.z, m.z.x * m.x.y - m.z.y * m.x.x};
  std::string run = "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :eb_rad 150 :pnt1 " + pt(m.origin) + " :pntx";
  Point3 at = m.origin;
  for (const Point3& leg : {m.z, m.x, y, m.z, m.x, y}) run += " " + pt(at = add(at, leg, 1000));
  return run + "\ncomplete\nfv_add_isolation :all-p\ncomplete\n";
}

// A designer's cone (radius 20 to 5 over 60, built at the origin) positioned
// as a thermo element on a straight of pipe (outside radius r) through the
// construction line nearest the pick across the pipe.
std::function<std::string(const Motion&)> thermo(const char* pipe, double r) {
  return [=](const Motion& m) {
    return straight(m, pipe) +
           "op elan_ui::create_part :owner / :name \"Thermo\"\n"
           "op elan_ui::create_workplane :new :name \"Cone_wp\" :pt_dir :origin 0,0,0 :normal 0,1,0\n"
           "op ppg_ui::polygon 0,0 60,0 60,5 0,20 0,0\n"
           "op elan::turn :keep_wp :no :keep_profile :no :sel_part /Thermo :axis :u :rotation_angle "
           "6.283185307179586\n"
           "fv_position_thermo_element :thermopart pick /Thermo :pipe pick /Straight1 @ " +
           pt(on_pipe(m, 400, r)) + " :toposline pick / @ " + pt(on_pipe(m, 400, 1.3 * r)) + "\ncomplete\n";
  };
}

// The thermo element stands where its command puts it: the wide end's centre
// on the pipe's surface at 400 along the straight, the narrow end 60 from it
// towards the pipe's axis.
std::function<void(const Motion&)> thermo_on_pipe(double r) {
  return [=](const Motion& m) {
    const host::Value part = oli::sd_pathname_to_obj("/Thermo");
    std::optional<Point3> wide, narrow;
    for (const auto& e : oli::get_selection_in_part(host::SelType::Circle3d, part)) {
      const auto g = oli::sd_inq_geo_props(e, host::Space::global());
      ASSERT_TRUE(g.has_value());
      (g->radius > 10 ? wide : narrow) = g->center;
    }
    ASSERT_TRUE(wide && narrow);
    const Point3 rel = add(*wide, m.origin, -1);
    const double along = rel.x * m.z.x + rel.y * m.z.y + rel.z * m.z.z;
    const Point3 across = add(rel, m.z, -along);
    const double off = std::sqrt(across.x * across.x + across.y * across.y + across.z * across.z);
    EXPECT_NEAR(along, 400, 1e-6);
    EXPECT_NEAR(off, r, 1e-6);
    const Point3 expected_narrow = add(*wide, across, -60 / off);
    EXPECT_NEAR(narrow->x, expected_narrow.x, 1e-6);
    EXPECT_NEAR(narrow->y, expected_narrow.y, 1e-6);
    EXPECT_NEAR(narrow->z, expected_narrow.z, 1e-6);
  };
}

const std::vector<std::string> kValveModules{"fv_common", "fv_polygon_pipe", "fv_straight", "fv_welding_valves"};
const std::vector<std::string> kFlangeValveModules{"fv_common", "fv_polygon_pipe", "fv_straight", "fv_flange",
                                                   "fv_flange_valves"};

const std::vector<Family>& families() {
  static const std::vector<Family> all{
      {"welded handwheel valve", kValveModules,
       [](const Motion& m) {
         return "fv_welding_valve_handwheel :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pipelen 300 :wheel_at_h 300 "
                ":wheel_dia 300" + placed(m) + "\ncomplete\n";
       }},
      {"welded handle valve", kValveModules,
       [](const Motion& m) {
         return "fv_welding_valve_handle :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pipelen 300 :wheel_at_h 150 "
                ":wheel_rad 200" + placed(m) + "\ncomplete\n";
       }},
      {"welded long-form gearbox valve", kValveModules,
       [](const Motion& m) {
         return "fv_welding_valve_gearbox :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pipelen 300 :wheel_at_h 150 "
                ":wheel_dia 200 :wheel_at_x 100" + placed(m) + "\ncomplete\n";
       }},
      {"flanged handwheel valve", kFlangeValveModules,
       [](const Motion& m) {
         return "fv_flange_valve_handwheel :pclass \"PN25\" :pipelen 300 :wheel_at_h 300 :wheel_dia 300" + placed(m) +
                "\ncomplete\n";
       },
       false, nullptr, {"/FValve1"}},
      {"flanged handle valve", kFlangeValveModules,
       [](const Motion& m) {
         return "fv_flange_valve_handle :pclass \"PN25\" :pipelen 300 :wheel_at_h 150 :wheel_rad 200" + placed(m) +
                "\ncomplete\n";
       },
       false, nullptr, {"/FValve1"}},
      {"flanged gearbox valve", kFlangeValveModules,
       [](const Motion& m) {
         return "fv_flange_valve_gearbox :pclass \"PN64\" :pipelen 300 :wheel_at_h 150 :wheel_dia 200 :wheel_at_x 100" +
                placed(m) + "\ncomplete\n";
       },
       false, nullptr, {"/FValve1"}},
      {"pump", kPumpModules, pump(5, 9), false, nullptr, {"/Pump1"}},
      {"equal tee", {"fv_common", "fv_polygon_pipe", "fv_straight", "fv_tee"},
       [](const Motion& m) {
         return "fv_tee :normreihe \"DIN\" :dia1 \"DN50\" :dia2 \"DN50\"" + placed(m) + "\ncomplete\n";
       }},
      {"reducer", {"fv_common", "fv_polygon_pipe", "fv_straight", "fv_reduction"},
       [](const Motion& m) {
         return "fv_reducer :normreihe \"DIN\" :dia1 \"DN80\" :dia2 \"DN50\"" + placed(m) + "\ncomplete\n";
       }},
      {"cap", {"fv_common", "fv_polygon_pipe", "fv_straight", "fv_cap"},
       [](const Motion& m) { return "fv_cap :normreihe \"DIN 2617\"" + placed(m) + "\ncomplete\n"; }},
      {"flange with bolt holes", {"fv_common", "fv_polygon_pipe", "fv_straight", "fv_flange"},
       [](const Motion& m) {
         return "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN25\" :dia1 \"DN50\"" + placed(m) + "\ncomplete\n";
       }},
      {"nozzle with its punched hole", kNozzleModules, nozzle("DN50", "DN100", 57.15), false, nullptr, {"/Straight2"}},
      {"hanger", kHangerModules, support("fv_pipe_hanger_horizontal", "DN50", 30.15), true, nullptr,
       {"/Support1/Clamp1", "/Support1/Clamp1_1"}},
      {"anchor", kHangerModules, anchor("DN50", 30.15), true, nullptr, {"/Anchors_and_guides/Anchor_1"}},
      {"guide", kHangerModules, support("fv_put_guide", "DN50", 30.15), false, nullptr,
       {"/Anchors_and_guides/Guide_1"}},
      {"thermo element", kHangerModules, thermo("DN50", 30.15), false, nullptr, {}, thermo_on_pipe(30.15)},
      {"insulation shell", {"fv_common", "fv_polygon_pipe", "fv_straight", "fv_labeling"},
       [](const Motion& m) { return straight(m, "DN50") + "fv_add_isolation :all-p\ncomplete\n"; }},
  };
  return all;
}

// A tube's seam follows the workplane's u axis, so the intersections of
// other sizes could depend on the place where one size does not.
const std::vector<Size>& sizes() {
  static const std::vector<Size> all{
      {"equal tee", "DN25", "fv_tee :normreihe \"DIN\" :dia1 \"DN25\" :dia2 \"DN25\""},
      {"equal tee", "DN150 to DN80", "fv_tee :normreihe \"DIN\" :reducep :on :dia1 \"DN150\" :dia2 \"DN80\""},
      {"equal tee", "DN80 horizontal", "fv_tee :normreihe \"DIN\" :dia1 \"DN80\" :dia2 \"DN80\" :horp"},
      {"equal tee", "DN50 of two walls", "fv_tee :normreihe \"DIN\" :dia1 \"DN50\" :dia2 \"DN50\" :editp :on :t1 2.9 :t2 3.2"},
      {"equal tee", "DN50 to DN40 of nearly one bore",
       "fv_tee :normreihe \"DIN\" :reducep :on :dia1 \"DN50\" :dia2 \"DN40\" :editp :on :t1 6.3 :t2 0.5"},
      {"reducer", "DN150 to DN100", "fv_reducer :normreihe \"DIN\" :dia1 \"DN150\" :dia2 \"DN100\""},
      {"reducer", "eccentric DN100 to DN65", "fv_reducer :normreihe \"DIN\" :excenp :on :dia1 \"DN100\" :dia2 \"DN65\""},
      {"reducer", "eccentric DN25 to DN20", "fv_reducer :normreihe \"DIN\" :excenp :on :dia1 \"DN25\" :dia2 \"DN20\""},
      {"cap", "DN150", "fv_cap :normreihe \"DIN 2617\" :dia1 \"DN150\""},
      {"cap", "flat", "fv_cap :normreihe \"Flat SMS 484\" :dia1 \"100\""},
      {"cap", "kalott", "fv_cap :normreihe \"Cap(Kalott)\" :dia1 \"100\""},
      {"flange with bolt holes", "PN16 DN100", "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN16\" :dia1 \"DN100\""},
      {"flange with bolt holes", "PN40 DN200", "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN40\" :dia1 \"DN200\""},
      {"flange with bolt holes", "ANSI welding neck", "fv_flange :normreihe \"ANSI Welding Neck\" :pclass \"150\" :dia1 \"2\""},
      {"pump", "50-32-125", nullptr, pump(0, 3)},
      {"pump", "65-40-315", nullptr, pump(8, 12)},
      {"pump", "100-80-160", nullptr, pump(14, 9)},
      {"nozzle with its punched hole", "DN25 on DN80", nullptr, nozzle("DN25", "DN80", 44.45)},
      {"nozzle with its punched hole", "DN100 on DN150", nullptr, nozzle("DN100", "DN150", 84.15)},
      {"hanger", "on DN25", nullptr, support("fv_pipe_hanger_horizontal", "DN25", 16.85)},
      {"hanger", "on DN150", nullptr, support("fv_pipe_hanger_horizontal", "DN150", 84.15)},
      {"hanger", "vertical on DN100", nullptr, support("fv_pipe_hanger_vertical", "DN100", 57.15)},
      {"anchor", "on DN25", nullptr, anchor("DN25", 16.85)},
      {"anchor", "on DN150", nullptr, anchor("DN150", 84.15)},
      {"insulation shell", "on bends", nullptr, insulated_bends},
      {"guide", "on DN25", nullptr, support("fv_put_guide", "DN25", 16.85)},
      {"guide", "on DN150", nullptr, support("fv_put_guide", "DN150", 84.15)},
      {"thermo element", "on DN25", nullptr, thermo("DN25", 16.85), thermo_on_pipe(16.85)},
      {"thermo element", "on DN150", nullptr, thermo("DN150", 84.15), thermo_on_pipe(84.15)},
  };
  return all;
}

// One case: a family at its own size (size -1) or at one of its further sizes.
struct Case {
  int family = 0, size = -1;
};
void PrintTo(const Case& c, std::ostream* os) {
  *os << families()[static_cast<std::size_t>(c.family)].name;
  if (c.size >= 0) *os << " " << sizes()[static_cast<std::size_t>(c.size)].name;
}

std::vector<Case> cases() {
  std::vector<Case> out;
  for (int f = 0; f < static_cast<int>(families().size()); ++f) {
    out.push_back({f, -1});
    for (int z = 0; z < static_cast<int>(sizes().size()); ++z)
      if (std::string(sizes()[static_cast<std::size_t>(z)].family) == families()[static_cast<std::size_t>(f)].name)
        out.push_back({f, z});
  }
  return out;
}

// A family's own size is tried under 40 motions, each further size under 20.
constexpr int kMotions = 40, kSizeMotions = 20, kPerChunk = 4;
constexpr int kChunks = kMotions / kPerChunk, kSizeChunks = kSizeMotions / kPerChunk;
#ifdef FV_SANITIZED_BUILD
// A sample under the sanitizers: two motions of a family's own size, one of each further size.
constexpr int kSampleChunks = 1, kSampleMotions = 2, kSampleSizeMotions = 1;
#else
constexpr int kSampleChunks = kChunks, kSampleMotions = kPerChunk, kSampleSizeMotions = kPerChunk;
#endif

// What a built component is: every solid of the model's parts (in tree
// order, a part's solids in its body's order), its volume and its faces.
struct Solid {
  std::string path;
  double volume;
  int faces;
};

int face_count(const TopoDS_Shape& s) {
  int n = 0;
  for (TopExp_Explorer ex(s, TopAbs_FACE); ex.More(); ex.Next()) ++n;
  return n;
}

class ComponentPlacement : public ::testing::TestWithParam<std::tuple<Case, int>> {
protected:
  void SetUp() override {
    state_ = std::filesystem::temp_directory_path() /
             ("fluvane_placement_" + std::to_string(::getpid()) + ".state");
    host::HostOptions o;
    o.state_file = state_.string();
    o.load_modules = false;
    host::start_host(o);
    for (const auto& m : family().modules) host::load_module(host::default_module_dir(), m);
  }
  void TearDown() override {
    std::filesystem::remove(state_);
    std::filesystem::remove(state_.string() + ".lock");
  }

  const Case& at() const { return std::get<0>(GetParam()); }
  const Family& family() const { return families()[static_cast<std::size_t>(at().family)]; }
  // The family's own seeds are 1000 (f + 1) + k, a further size's 100000 + 1000 z + k.
  std::vector<Motion> chunk() const {
    std::vector<Motion> out;
    const int c = std::get<1>(GetParam());
    const int n = at().size < 0 ? kSampleMotions : kSampleSizeMotions;
    const unsigned base = at().size < 0 ? 1000u * static_cast<unsigned>(at().family + 1)
                                        : 100000u + 1000u * static_cast<unsigned>(at().size);
    for (int i = 0; i < n; ++i)
      out.push_back(motion(base + static_cast<unsigned>(c * kPerChunk + i), family().upright));
    return out;
  }

  // Where the built part must stand, for families that say.
  void check(const Motion& m) const {
    const auto& c = at().size < 0 ? family().check : sizes()[static_cast<std::size_t>(at().size)].check;
    if (c) c(m);
  }

  std::string journal(const Motion& m) const {
    if (at().size < 0) return family().journal(m);
    const Size& z = sizes()[static_cast<std::size_t>(at().size)];
    return z.whole ? z.whole(m) : std::string(z.command) + placed(m) + "\ncomplete\n";
  }

  // Builds the family under m in an empty model, afresh (a solid kept from
  // before would hide where it was built) unless told; its solids, or an error.
  std::vector<Solid> build(const Motion& m, bool afresh = true) {
    host::model().reset();
    host::ui_log().clear();
    if (afresh) fv::forget_kept_parts();
    host::JournalRunner r;
    r.set_stop_on_error(false);
    const int errors = r.run_text(journal(m), "placement.jou");
    EXPECT_EQ(errors, 0) << log();
    std::vector<Solid> out;
    const host::Model& model = host::model();
    for (const host::Handle& h : model.tree(model.root())) {
      const host::Object* o = model.get(h);
      if (o->kind != host::ObjKind::Part || o->wire || !o->contents || !o->contents->body) continue;
      const host::geom::Body& b = *o->contents->body;
      if (b.empty()) continue;
      for (TopExp_Explorer ex(b.shape(), TopAbs_SOLID); ex.More(); ex.Next())
        out.push_back({model.pathname(h), geomtest::volume_about_centre(ex.Current()), face_count(ex.Current())});
    }
    return out;
  }

  static std::string log() {
    std::string s;
    for (const auto& m : host::ui_log().messages) s += m + "\n";
    return s;
  }

  static std::string where(const Motion& m) {
    return "seed " + std::to_string(m.seed) + ": origin " + pt(m.origin) + ", axis " + pt(m.z);
  }

  // The model written to STEP and read back: a valid solid for each built,
  // in the order of the model's tree, of its volume.
  static void expect_step_reads_back(const std::vector<Solid>& built) {
    const std::filesystem::path step =
        std::filesystem::temp_directory_path() / ("fluvane_placement_" + std::to_string(::getpid()) + ".step");
    host::export_step(step.string(), true);
    STEPControl_Reader reader;
    ASSERT_EQ(reader.ReadFile(step.string().c_str()), IFSelect_RetDone);
    reader.TransferRoots();
    std::vector<double> read;
    int invalid = 0;
    for (TopExp_Explorer ex(reader.OneShape(), TopAbs_SOLID); ex.More(); ex.Next()) {
      if (!BRepCheck_Analyzer(ex.Current()).IsValid()) ++invalid;
      read.push_back(geomtest::volume_about_centre(ex.Current()));
    }
    std::filesystem::remove(step);
    EXPECT_EQ(invalid, 0);
    ASSERT_EQ(read.size(), built.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
      SCOPED_TRACE(built[i].path);
      EXPECT_NEAR(read[i], built[i].volume, 1e-6 * built[i].volume);
    }
  }

  std::filesystem::path state_;
};

TEST_P(ComponentPlacement, IsTheSameSolidWhereverBuilt) {
  if (std::get<1>(GetParam()) >= kSampleChunks) GTEST_SKIP() << "sampled out in the sanitizer build";
  if (family().fault) GTEST_SKIP() << "fails today: " << family().fault;
  const std::vector<Solid> at_home = build(home(family().upright));
  ASSERT_FALSE(at_home.empty()) << log();
  for (const Motion& m : chunk()) {
    SCOPED_TRACE(where(m));
    const std::vector<Solid> moved = build(m);
    check(m);
    ASSERT_EQ(moved.size(), at_home.size()) << log();
    for (std::size_t i = 0; i < moved.size(); ++i) {
      SCOPED_TRACE(moved[i].path);
      EXPECT_NEAR(moved[i].volume, at_home[i].volume, 1e-7 * at_home[i].volume);
      EXPECT_EQ(moved[i].faces, at_home[i].faces);
    }
  }
}

TEST_P(ComponentPlacement, ExportsValidSolidsOfItsVolumeWhereverBuilt) {
  if (std::get<1>(GetParam()) >= kSampleChunks) GTEST_SKIP() << "sampled out in the sanitizer build";
  // A family that still fails under its motions is read back where it is built first.
  const char* skipped = family().fault;
  std::vector<Motion> ms;
  if (!skipped) ms = chunk();
  if (std::get<1>(GetParam()) == 0) ms.insert(ms.begin(), home(family().upright));
  if (ms.empty()) GTEST_SKIP() << "fails today: " << skipped;
  if (skipped) RecordProperty("motions_skipped", skipped);
  for (const Motion& m : ms) {
    SCOPED_TRACE(where(m));
    const std::vector<Solid> built = build(m);
    ASSERT_FALSE(built.empty()) << log();
    expect_step_reads_back(built);
  }
}

// What a part is to the designer beside its solid: where it stands, its
// names, marks and colour.
struct PartState {
  std::string path;
  std::shared_ptr<const host::geom::Body> body;
  double volume = 0;
  int faces = 0;
  host::Placement placement;
  host::AttrMap attrs;
  std::map<std::uint64_t, host::AttrMap> elem_attrs;
  std::map<std::uint64_t, std::string> elem_names;
  std::optional<host::Color> color;
};

std::vector<PartState> parts_now() {
  std::vector<PartState> out;
  const host::Model& model = host::model();
  for (const host::Handle& h : model.tree(model.root())) {
    const host::Object* o = model.get(h);
    if (o->kind != host::ObjKind::Part || o->wire || !o->contents || !o->contents->body) continue;
    const auto& c = *o->contents;
    out.push_back({model.pathname(h), c.body, geomtest::volume_about_centre(c.body->shape()),
                   face_count(c.body->shape()), o->placement, c.attrs, c.elem_attrs.view(), c.elem_names.view(), o->color});
  }
  return out;
}

class BuiltBefore : public ComponentPlacement {};

// A part of sizes built before in the session is the first one's solid,
// moved: the same as a fresh build there in volume, faces, element names and
// marks, attributes and colour, and its STEP file reads back valid (parts
// built on a pipe; the fittings' own table is KeptFittingsTest).
TEST_P(BuiltBefore, IsWhatAFreshBuildGives) {
  const unsigned seed = 7000u + 100u * static_cast<unsigned>(at().family) + static_cast<unsigned>(at().size + 1);
  const Motion first = motion(seed, family().upright), there = motion(seed + 50, family().upright);
  ASSERT_FALSE(build(there).empty()) << log();
  const std::vector<PartState> fresh = parts_now();
  ASSERT_FALSE(build(first).empty()) << log();
  const std::vector<PartState> before = parts_now();
  const std::vector<Solid> solids = build(there, false);
  const std::vector<PartState> repeat = parts_now();
  ASSERT_EQ(repeat.size(), fresh.size()) << log();
  for (std::size_t i = 0; i < repeat.size(); ++i) {
    const PartState &a = fresh[i], &b = repeat[i];
    SCOPED_TRACE(b.path);
    EXPECT_EQ(b.path, a.path);
    EXPECT_EQ(b.volume, a.volume);
    EXPECT_EQ(b.faces, a.faces);
    EXPECT_TRUE(b.placement == a.placement);
    EXPECT_TRUE(b.attrs == a.attrs);
    EXPECT_TRUE(b.elem_attrs == a.elem_attrs);
    EXPECT_EQ(b.elem_names, a.elem_names);
    EXPECT_TRUE(b.color == a.color);
  }
  // The repeat holds the first build's solid itself, a fresh build its own.
  for (const std::string& path : family().kept) {
    SCOPED_TRACE(path);
    const auto find = [&](const std::vector<PartState>& ps) {
      const auto it = std::find_if(ps.begin(), ps.end(), [&](const PartState& p) { return p.path == path; });
      return it == ps.end() ? nullptr : it->body.get();
    };
    ASSERT_NE(find(before), nullptr);
    EXPECT_EQ(find(repeat), find(before));
    EXPECT_NE(find(fresh), find(before));
  }
  expect_step_reads_back(solids);
}

std::string case_name(const ::testing::TestParamInfo<std::tuple<Case, int>>& info) {
  const Case& c = std::get<0>(info.param);
  std::string n = families()[static_cast<std::size_t>(c.family)].name;
  if (c.size >= 0) n = n + " " + sizes()[static_cast<std::size_t>(c.size)].name;
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n + "_" + std::to_string(std::get<1>(info.param));
}

// Chunks of the family's own size and of each further size.
std::vector<std::tuple<Case, int>> params() {
  std::vector<std::tuple<Case, int>> out;
  for (const Case& c : cases())
    for (int k = 0; k < (c.size < 0 ? kChunks : kSizeChunks); ++k) out.emplace_back(c, k);
  return out;
}

INSTANTIATE_TEST_SUITE_P(Families, ComponentPlacement, ::testing::ValuesIn(params()), case_name);

// The families whose repeats are copies of parts they name, at each size.
std::vector<std::tuple<Case, int>> keeping() {
  std::vector<std::tuple<Case, int>> out;
  for (const Case& c : cases())
    if (!families()[static_cast<std::size_t>(c.family)].kept.empty()) out.emplace_back(c, 0);
  return out;
}

INSTANTIATE_TEST_SUITE_P(Families, BuiltBefore, ::testing::ValuesIn(keeping()), case_name);

}  // namespace
