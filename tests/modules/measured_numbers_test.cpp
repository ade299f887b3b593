// Numbers measured from geometry do not depend on where the plant stands: one
// small plant, built at the origin and under ten rigid motions, gives the same
// part reports, dimension texts and stress-export file; lengths halfway
// between two millimetres round to the even one wherever the part stands.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/dialog/engine.hpp"
#include "host/doc3d.hpp"
#include "host/model.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "module_journal_test.hpp"

namespace fs = std::filesystem;
using namespace host;

namespace {

// A rigid motion: a turn about an axis through the origin, then a shift.
// On the millimetre grid: quarter turns about a coordinate axis and shifts by
// even millimetres, which map the plant's whole and half millimetres onto
// whole and half millimetres again.
struct Motion {
  const char* name;
  Point3 axis;
  double degrees;
  Point3 shift;
  bool grid;
};

const Motion kOrigin{"origin", {0, 0, 1}, 0, {0, 0, 0}, true};
const Motion kMotions[] = {
    {"shifted to 3000,-2000,1500", {0, 0, 1}, 0, {3000, -2000, 1500}, true},
    {"shifted to 10000,10000,10000", {0, 0, 1}, 0, {10000, 10000, 10000}, true},
    {"a quarter turn about z", {0, 0, 1}, 90, {-4000, 2000, 0}, true},
    {"a half turn about x", {1, 0, 0}, 180, {0, 0, 5000}, true},
    {"a quarter turn about y", {0, 1, 0}, 90, {2000, 2000, -2000}, true},
    {"30 degrees about z", {0, 0, 1}, 30, {0, 0, 0}, false},
    {"37 degrees about 1,2,3", {1, 2, 3}, 37, {3000, -2000, 1500}, false},
    {"123 degrees about -2,1,0.5", {-2, 1, 0.5}, 123, {10000, 10000, 10000}, false},
    {"45 degrees about x", {1, 0, 0}, 45, {0.1, 0.2, 0.3}, false},
    {"200 degrees about 1,1,1", {1, 1, 1}, 200, {-7777.7, 1234.5, 42}, false},
};

// The motion's matrix by rows; on the grid its entries are whole numbers.
std::array<std::array<double, 3>, 3> matrix(const Motion& m) {
  const double n = std::sqrt(m.axis.x * m.axis.x + m.axis.y * m.axis.y + m.axis.z * m.axis.z);
  const double x = m.axis.x / n, y = m.axis.y / n, z = m.axis.z / n;
  const double a = m.degrees * std::acos(-1.0) / 180, c = std::cos(a), s = std::sin(a), t = 1 - c;
  std::array<std::array<double, 3>, 3> r{{{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
                                          {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
                                          {t * x * z - s * y, t * y * z + s * x, t * z * z + c}}};
  if (m.grid)
    for (auto& row : r)
      for (double& e : row) e = std::round(e);
  return r;
}
Point3 turned(const Motion& m, Point3 p) {
  const auto r = matrix(m);
  return {r[0][0] * p.x + r[0][1] * p.y + r[0][2] * p.z, r[1][0] * p.x + r[1][1] * p.y + r[1][2] * p.z,
          r[2][0] * p.x + r[2][1] * p.y + r[2][2] * p.z};
}
Point3 moved(const Motion& m, Point3 p) {
  const Point3 q = turned(m, p);
  return {q.x + m.shift.x, q.y + m.shift.y, q.z + m.shift.z};
}
std::string pt(const Motion& m, Point3 p) {
  const Point3 q = moved(m, p);
  std::ostringstream os;
  os.precision(17);
  os << q.x << "," << q.y << "," << q.z;
  return os.str();
}

// The plant: a DN100 run with a bend of radius 152.4 whose first leg is
// 1235.5 to the corner and a hanger 600 beyond it, a DN50 run with its table
// bend whose first leg is 1234.5, and two DN50 straights of 1000.5 and 1001.5.
std::string plant(const Motion& m) {
  auto p = [&](double x, double y) { return pt(m, {x, y, 0}); };
  return "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :filrad 152.4 :pnt1 " + p(0, 0) + " :pntx " +
         p(1235.5, 0) + " " + p(1235.5, 1000) + "\n  :next :pipe_dia1 \"DN50\" :pnt1 " + p(0, 3000) + " :pntx " +
         p(1234.5, 3000) + " " + p(1234.5, 4000) + "\n  :next :pnt1 " + p(0, 6000) + " :pntx " + p(1000.5, 6000) +
         "\n  :next :pnt1 " + p(0, 8000) + " :pntx " + p(1001.5, 8000) + "\ncomplete\n" +
         "fv_pipe_hanger_horizontal :pipe pick /Piping1/Straight2 @ " + pt(m, {1235.5, 600, 57.15}) + "\ncomplete\n";
}

std::string whole(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  std::istringstream in(s);
  while (std::getline(in, cur, sep)) out.push_back(cur);
  return out;
}

bool coordinate(const std::string& field) {
  static const std::regex c(R"([XYZ]-?\d+)");
  return std::regex_match(field, c);
}

// Each record's run of coordinate fields given to f (absolute: the X,Y,Z of a
// from-node record; else a difference), the record rebuilt around its answer.
template <class F>
std::string each_coordinate_run(const std::string& file, F f) {
  std::string out;
  for (const std::string& line : split(file, '\n')) {
    const auto fields = split(line, ',');
    std::string rebuilt;
    for (std::size_t i = 0; i < fields.size();) {
      if (!coordinate(fields[i])) {
        rebuilt += (rebuilt.empty() ? "" : ",") + fields[i++];
        continue;
      }
      Point3 v{0, 0, 0};
      const bool absolute = i == 1 && line[0] == 'F';
      for (; i < fields.size() && coordinate(fields[i]); ++i) {
        const double d = std::stod(fields[i].substr(1));
        (fields[i][0] == 'X' ? v.x : fields[i][0] == 'Y' ? v.y : v.z) = d;
      }
      const std::string run = f(v, absolute);
      if (!run.empty()) rebuilt += (rebuilt.empty() ? "" : ",") + run;
    }
    out += rebuilt + "\n";
  }
  return out;
}

// The file with every run of coordinates replaced by one mark.
std::string without_coordinates(const std::string& file) {
  return each_coordinate_run(file, [](Point3, bool) { return std::string("<xyz>"); });
}

// The file the plant at the origin predicts for a motion on the grid.
std::string moved_file(const std::string& file, const Motion& m) {
  return each_coordinate_run(file, [&](Point3 v, bool absolute) {
    const Point3 w = absolute ? moved(m, v) : turned(m, v);
    const double c[3] = {w.x, w.y, w.z};
    std::string s;
    for (int k = 0; k < 3; ++k) {
      const long long n = std::llround(c[k]);
      if (n == 0 && !absolute) continue;
      s += (s.empty() ? "" : ",") + std::string(1, "XYZ"[k]) + std::to_string(n);
    }
    return s;
  });
}

class MeasuredNumbers : public ModuleJournalTest {
 protected:
  MeasuredNumbers()
      : ModuleJournalTest("measured", {"fv_common", "fv_polygon_pipe", "fv_straight", "fv_pipe_hangers",
                                       "fv_centerline_model", "fv_dimension", "fv_inquire", "stresslink"}) {}
  void SetUp() override {
    ModuleJournalTest::SetUp();
    dir_ = fs::temp_directory_path() / ("fluvane_measured_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    ModuleJournalTest::TearDown();
    fs::remove_all(dir_);
  }

  // What the plant under the motion gives: the report of every straight and
  // bend, the dimension texts of the assembly, the stress-export file.
  struct Outputs {
    std::string reports, dimensions, stress;
  };
  Outputs outputs(const Motion& m) {
    Outputs o;
    if (const Value old = oli::sd_pathname_to_obj("/Piping1"); !old.is_nil()) elan::delete_3d(old);
    EXPECT_EQ(run(plant(m)), 0);
    std::vector<std::string> parts;
    for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/Piping1")))
      if (oli::sd_inq_part_p(c)) parts.push_back(oli::sd_inq_obj_pathname(c).as_text());
    for (const auto& p : parts) {
      ui_log().clear();
      EXPECT_EQ(run("fv_inquire_part\n:part\npick " + p + "\ncomplete"), 0);
      for (const auto& l : ui_log().output_box) o.reports += l + "\n";
    }
    const fs::path file = dir_ / "plant.mbf";
    fs::remove(file);
    EXPECT_EQ(run("fv_export_to_stresslink :fname \"" + file.string() + "\" :a_assy pick /Piping1 :start_part pick "
                  "/Piping1 @ " + pt(m, {10, 57.15, 0}) + "\ncomplete"),
              0);
    o.stress = whole(file);
    // Two straights stand beside no elbow: each is refused, wherever the plant stands.
    EXPECT_EQ(run("fv_put_dimension_on_straight\n:assy\npick /Piping1\ncomplete"), 2);
    for (const auto& a : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/Piping1/Dummy")))
      if (const Object* obj = model().get(handle_of(a)); obj && obj->kind == ObjKind::Annotation)
        o.dimensions += to_display(plist_get(obj->annotation, Value::kw("text"))) + "\n";
    return o;
  }

  fs::path dir_;
};

TEST_F(MeasuredNumbers, ThePlantGivesTheSameFiguresWhereverItStands) {
  const Outputs home = outputs(kOrigin);
  // Halves to the even millimetre: 1235.5 and 1234.5 to the corners (the
  // loose straights get no dimension), the straights of 1000.5 and 1001.5 and
  // the legs beside the bends (1083.1, 847.6, 1158.5, 924).
  EXPECT_EQ(home.dimensions, "1236\n1000\n1234\n1000\n");
  for (const char* l : {"L    : 1083\n", "L    : 848\n", "L    : 1158\n", "L    : 924\n", "L    : 1000\n",
                        "L    : 1002\n"})
    EXPECT_NE(home.reports.find(l), std::string::npos) << l << home.reports;
  // The bends' radii as the file writes them, and the hanger on its node.
  EXPECT_NE(home.stress.find(",KI,B152.4,"), std::string::npos) << home.stress;
  EXPECT_NE(home.stress.find(",Y600,CVS=2,HTYP=18,MLV=25\n"), std::string::npos) << home.stress;
  EXPECT_NE(home.stress.find(",KI,B76.0,"), std::string::npos) << home.stress;
#ifdef FV_SANITIZED_BUILD
  const std::size_t count = 3;  // a sample under the sanitizers
#else
  const std::size_t count = std::size(kMotions);
#endif
  for (std::size_t k = 0; k < count; ++k) {
    const Motion& m = kMotions[k];
    SCOPED_TRACE(m.name);
    const Outputs there = outputs(m);
    EXPECT_EQ(there.reports, home.reports);
    EXPECT_EQ(there.dimensions, home.dimensions);
    EXPECT_EQ(without_coordinates(there.stress), without_coordinates(home.stress));
    if (m.grid) {
      EXPECT_EQ(there.stress, moved_file(home.stress, m));
    }
  }
}

}  // namespace
