// Plants of tests/fixtures/motion drawn along the world axes and typed again
// where a designer found them deciding otherwise, each moved by one fixed
// rigid motion (the motion test tries random ones): the two runs must decide
// alike.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/journal_motion.hpp"

namespace {

namespace fs = std::filesystem;
using journal_motion::Motion;
using journal_motion::Point3;

// A turn by degrees about the axis through the origin, then the shift.
Motion turned(const Point3& axis, double degrees, const Point3& shift) {
  const double n = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
  const double x = axis.x / n, y = axis.y / n, z = axis.z / n, a = degrees * M_PI / 180;
  const double c = std::cos(a), s = std::sin(a), k = 1 - c;
  Motion m;
  m.r = {c + x * x * k,     x * y * k - z * s, x * z * k + y * s, y * x * k + z * s, c + y * y * k,
         y * z * k - x * s, z * x * k - y * s, z * y * k + x * s, c + z * z * k};
  m.t = shift;
  m.text = "turned " + std::to_string(degrees) + " degrees";
  return m;
}

struct Case {
  const char* journal;  // in tests/fixtures/motion
  Motion motion;
  const char* fault;    // what the moved plant did
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.journal; }

const std::vector<Case> kCases{
    {"hanger_square_reference", turned({0, 0, 1}, -71.87094029384352, {96249.4562, -29396.4364, -52080.1426}),
     "a trial plane through the straight's end crossed it by float noise, and the section of the pipe on one "
     "square to it within float noise had no edge (\"Distance is too much !\")"},
};

class MovedPlants : public ::testing::TestWithParam<Case> {};

TEST_P(MovedPlants, DecideAsAlongTheAxes) {
  const Case& c = GetParam();
  std::ifstream in(fs::path(FV_TEST_FIXTURES) / "motion" / (std::string(c.journal) + ".jou"));
  std::ostringstream text;
  text << in.rdbuf();
  ASSERT_FALSE(text.str().empty()) << c.journal;
  const std::string moved = journal_motion::moved_journal(text.str(), c.motion);
  const auto along = journal_motion::run(text.str(), std::string(c.journal) + ".jou");
  std::string found;
  for (const std::string& d : journal_motion::differences(along, journal_motion::run(moved, c.journal), c.motion))
    found += "\n  " + d;
  EXPECT_TRUE(found.empty()) << c.fault << ":" << found << "\nthe moved journal:\n" << moved;
}

INSTANTIATE_TEST_SUITE_P(Cases, MovedPlants, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.journal); });

}  // namespace
