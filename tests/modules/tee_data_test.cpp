// Every row of the shipped tee tables built by the tee command in both forms
// (a reducing row and its mirror give the vertical and the horizontal form, an
// equal row is built with each switch), and equal tees at random rigid
// placements: each body has the analytic tee volume, before blending, and
// every tee is blended.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "../../host/src/geom/ops_internal.hpp"
#include "fv/tables.hpp"
#include "host/dialog/engine.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/journal.hpp"
#include "host/kernel.hpp"
#include "host/module.hpp"
#include "host/seltype.hpp"
#include "host/session.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "module_journal_test.hpp"

namespace fs = std::filesystem;
using namespace host;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The volume common to a half cylinder of radius a and a full cylinder of
// radius R >= a crossing it at a right angle, by the midpoint rule.
double crossing(double a, double R) {
  const int n = 20000;
  double s = 0;
  for (int i = 0; i < n; ++i) {
    const double z = -a + (i + 0.5) * 2 * a / n;
    s += 2 * std::sqrt(a * a - z * z) * std::sqrt(R * R - z * z);
  }
  return s * 2 * a / n;
}

double tee_volume(double D, double T, double d, double t, double c, double m) {
  const double R = D / 2, r = R - T, a = d / 2, b = a - t;
  return kPi * (R * R - r * r) * 2 * c + kPi * (a * a - b * b) * m - crossing(a, R) + crossing(b, r);
}

// The rows a test builds: every row of its chunk, or under the sanitizers
// every 16th (the plain build builds every row).
#ifdef FV_SANITIZED_BUILD
constexpr std::size_t kRowStride = 16;
#else
constexpr std::size_t kRowStride = 1;
#endif

class TeeDataTest : public ModuleJournalTest {
protected:
  TeeDataTest() : ModuleJournalTest("teedata", {"fv_common", "fv_tee"}) {}

  // The one tee in the model (deleted after the check so that the model stays small).
  static Value the_tee() {
    for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/")))
      if (oli::sd_inq_item_attribute(c, "FV_INFO", "Typ") == Value("TEE")) return c;
    return {};
  }

  // The faces of a part that are neither planes nor cylinders: a tee's blends.
  static std::size_t blend_faces(const Value& part) {
    return oli::get_selection_in_part(SelType::Face, part, false).size() -
           oli::get_selection_in_part(SelType::Plane, part, false).size() -
           oli::get_selection_in_part(SelType::Cylinder, part, false).size();
  }

  // Builds every row of the type's table at the origin along +X, as read
  // (form 0) or mirrored, an equal row horizontal (form 1): the rows of one
  // chunk of chunks.
  void every_row(const char* type, int form, int chunk, int chunks) {
    ASSERT_EQ(run(format("fv_tee :normreihe \"~a\"", {Value(type)})), 0);
    std::vector<fv::tee_all> all, rows;
    for (const auto& row : fv::all_tees())
      if (row.rev1 == 0) all.push_back(row);
    const std::size_t stride = kRowStride * static_cast<std::size_t>(chunks);
    for (std::size_t i = 0; i < all.size(); ++i)
      if (static_cast<int>(i % stride) == chunk) rows.push_back(all[i]);
    ASSERT_FALSE(rows.empty());
    int built = 0;
    for (const auto& row : rows) {
      const bool equal = row.d1 == row.d2.str();
      {
        const std::string d1 = form == 0 || equal ? row.d1.str() : row.d2.str();
        const std::string d2 = form == 0 || equal ? row.d2.str() : row.d1.str();
        const std::string t1 = form == 0 || equal ? row.t1.str() : row.t2.str();
        const std::string t2 = form == 0 || equal ? row.t2.str() : row.t1.str();
        SCOPED_TRACE(d1 + " x " + d2 + " " + t1 + " - " + t2 + (equal && form ? " horizontal" : ""));
        // Typed sizes: the row's own walls whatever the table's standard is.
        const std::string in = format(
            ":reducep ~a :dia1 \"~a\" :dia2 \"~a\" :editp :on :dy ~a :dy2 ~a :t1 ~a :t2 ~a :c ~a :m ~a ~a "
            ":origin 0,0,0 :zdir dir 1,0,0 :editp :off",
            {Value(equal ? ":off" : ":on"), Value(d1), Value(d2),
             Value(form == 0 || equal ? row.dy.str() : row.dy2.str()),
             Value(form == 0 || equal ? row.dy2.str() : row.dy.str()), Value(t1), Value(t2), Value(row.c.str()),
             Value(row.m.str()), Value(equal ? (form ? ":horp" : ":verp") : "")});
        ui_log().clear();
        const std::size_t fillets = host::geom::detail::fillets_tried();
        run(in);
        const Value tee = the_tee();
        ASSERT_FALSE(tee.is_nil()) << (ui_log().messages.empty() ? "" : ui_log().messages.back());
        // Every tee is blended on its seams, outside and in the bore, without a
        // word, by the host's junction blend.
        EXPECT_EQ(ui_log().messages, std::vector<std::string>{});
        EXPECT_GE(blend_faces(tee), 2u);
        EXPECT_EQ(host::geom::detail::fillets_tried(), fillets) << "OpenCASCADE's fillet ran";
        const double dy = std::stod(form == 0 || equal ? row.dy.str() : row.dy2.str());
        const double dy2 = std::stod(form == 0 || equal ? row.dy2.str() : row.dy.str());
        const double w1 = std::stod(t1), w2 = std::stod(t2);
        const double want = dy >= dy2 ? tee_volume(dy, w1, dy2, w2, std::stod(row.c.str()), std::stod(row.m.str()))
                                      : tee_volume(dy2, w2, dy, w1, std::stod(row.c.str()), std::stod(row.m.str()));
        // Blends add well under one per cent.
        EXPECT_GT(oli::part_volume(tee), want * 0.999);
        EXPECT_LT(oli::part_volume(tee), want * 1.01);
        elan::delete_3d(tee);
        ++built;
      }
    }
    EXPECT_EQ(built, static_cast<int>(rows.size()));
  }
};

// One test per table, form and chunk of the rows, so that they run side by side.
struct Shard {
  const char* type;
  int form;   // 0 as read, 1 mirrored (equal rows: horizontal)
  int chunk;   // rows chunk, chunk + chunks, ...
  int chunks;  // the table's tests per form
};

void PrintTo(const Shard& s, std::ostream* os) {
  *os << s.type << " form " << s.form << " chunk " << s.chunk << " of " << s.chunks;
}

class TeeRows : public TeeDataTest, public ::testing::WithParamInterface<Shard> {};

TEST_P(TeeRows, EveryRowHasTheTeeVolume) {
  every_row(GetParam().type, GetParam().form, GetParam().chunk, GetParam().chunks);
}

// Each table's rows in tests of under 30 s on a busy machine (eight to nine
// rows; ANSI's larger sizes take longer per row). Under the sanitizers a tee
// takes a second or more: one test per table and form builds a sample of its
// rows spread over its sizes.
std::vector<Shard> shards() {
  struct Table {
    const char* type;
    int chunks;
  };
  std::vector<Shard> out;
  for (Table t : {Table{"DIN", 12}, Table{"ANSI", 16}, Table{"Stainless Metric", 12}, Table{"Stainless ISO", 12}}) {
#ifdef FV_SANITIZED_BUILD
    t.chunks = 1;
#endif
    for (int form = 0; form < 2; ++form)
      for (int chunk = 0; chunk < t.chunks; ++chunk) out.push_back({t.type, form, chunk, t.chunks});
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(ShippedTables, TeeRows, ::testing::ValuesIn(shards()),
                         [](const ::testing::TestParamInfo<Shard>& i) {
                           std::string name = i.param.type;
                           name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
                           return name + (i.param.form ? "Mirrored" : "AsRead") + std::to_string(i.param.chunk);
                         });

TEST_F(TeeDataTest, EqualTeesAtRandomRigidPlacements) {
  std::mt19937 gen(16);  // fixed seed: the same placements every run
  std::uniform_real_distribution<double> pos(-2000, 2000), dir(-1, 1);
  ASSERT_EQ(run("fv_tee :normreihe \"DIN\" :dia1 \"DN50\""), 0);
  const double want = tee_volume(60.3, 2.9, 60.3, 2.9, 64, 64);
  std::vector<std::string> wrong;
  for (int i = 0; i < 20; ++i) {
    const Point3 o{pos(gen), pos(gen), pos(gen)};
    Point3 d{dir(gen), dir(gen), dir(gen)};
    if (std::hypot(d.x, d.y, d.z) < 0.1) d = {0, 0, 1};
    ui_log().clear();
    run(format(":~a :origin ~a,~a,~a :zdir dir ~a,~a,~a",
               {Value(i % 2 ? "horp" : "verp"), Value(o.x), Value(o.y), Value(o.z), Value(d.x), Value(d.y),
                Value(d.z)}));
    const Value tee = the_tee();
    const double got = tee.is_nil() ? 0 : oli::part_volume(tee);
    if (std::abs(got - want) > want * 1e-3) wrong.push_back(to_display(Value(o)) + " " + std::to_string(got));
    if (!tee.is_nil()) elan::delete_3d(tee);
  }
  std::string all;
  for (const auto& w : wrong) all += "\n  " + w;
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " of 20 tees refused or off the tee volume:" << all;
}

}  // namespace
