// The demo journal builds the pump station its comments describe: the parts
// of each kind, where the pump and the lines stand, their process data, the
// stress file of the discharge line, and a STEP file of the saved model that
// reads back as one valid solid per part.
#include <gtest/gtest.h>

#include <BRepCheck_Analyzer.hxx>
#include <STEPControl_Reader.hxx>
#include <TopExp_Explorer.hxx>

#include <cctype>
#include <cmath>
#include <map>
#include <string>

#include "app_test_util.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

class Demo : public testing_app::AppTest {
protected:
  void SetUp() override {
    AppTest::SetUp();
    model_ = demo_model();
    const testing_app::Result r = fluvane("inspect " + q(model_) + " --json");
    ASSERT_EQ(r.status, 0) << r.err;
    const json inspected = json::parse(r.out);
    for (const auto& o : inspected["objects"]) objects_[o.value("path", "")] = o;
  }
  // A part's FV_INFO "Typ", or its name without the numbers the host adds.
  static std::string kind_of(const std::string& path, const json& o) {
    const json info = o.value("attributes", json::object()).value("FV_INFO", json::object());
    if (info.contains("Typ")) return info["Typ"].get<std::string>();
    std::string name = path.substr(path.rfind('/') + 1);
    while (!name.empty() && (std::isdigit(static_cast<unsigned char>(name.back())) || name.back() == '_')) name.pop_back();
    return name;
  }
  fs::path model_;
  std::map<std::string, json> objects_;
};

TEST_F(Demo, BuildsThePumpStationItDescribes) {
  std::map<std::string, int> kinds;
  for (const auto& [path, o] : objects_)
    if (o["kind"] == "part") ++kinds[kind_of(path, o)];
  // Straights and elbows count the suction line's centre-line rods (3 and 2).
  const std::map<std::string, int> expected = {
      {"PUMP", 1},           {"STRAIGHT", 16},       {"ELBOW", 5},          {"TEE", 2},
      {"REDUCER", 1},        {"CAP", 3},             {"Flange", 6},         {"Gasket", 6},
      {"Stud_bolt", 60},     {"Nut", 120},           {"F_VALVE_WHEEL", 1},  {"F_VALVE_GEARBOX", 1},
      {"W_VALVE_HANDLE", 1}, {"W_VALVE_WHEEL", 1},   {"HHanger", 2},        {"VHanger", 2},
      {"ClampBolt", 1},      {"Rod", 1},             {"Spring", 1},         {"Anchor", 1},
      {"Guide", 1},          {"Isolation", 9},       {"Marker", 1},         {"Dummy", 6}};
  EXPECT_EQ(kinds, expected);

  struct Box {
    const char* path;
    double low[3], high[3];
  };
  // The pump on its base plate at the origin, the suction line's first
  // straight from the counter flange at the suction nozzle, the header.
  for (const Box& b : {Box{"/Pump1", {-1000, -355, 0}, {1000, 355, 855}},
                       Box{"/Piping1/Straight1", {1082, -109.55, 370.45}, {1695.2, 109.55, 589.55}},
                       Box{"/Piping2/Straight4", {730.45, 4178, 2190.45}, {949.55, 5352, 2409.55}}}) {
    SCOPED_TRACE(b.path);
    ASSERT_TRUE(objects_.count(b.path));
    const json& box = objects_[b.path]["box"];
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(box[0][k].get<double>(), b.low[k], 0.1);
      EXPECT_NEAR(box[1][k].get<double>(), b.high[k], 0.1);
    }
  }
  auto mark = [&](const std::string& path, const char* attr, const char* key) {
    return objects_[path]["attributes"][attr][key];
  };
  EXPECT_EQ(mark("/Piping1/Straight1", "FV_INFO", "Dia1"), "DN200");
  EXPECT_EQ(mark("/Piping1/Straight1", "FV_PRESSURE", "P"), 16);
  EXPECT_EQ(mark("/Piping2/Straight1", "FV_INFO", "Dia1"), "DN150");
  EXPECT_EQ(mark("/Piping2/Straight1", "FV_PRESSURE", "P"), 25);
  EXPECT_EQ(mark("/Piping2/Straight1", "FV_TEMP", "T"), 87.5);

  // The discharge line's stress file starts at the pump's discharge flange;
  // the DN200 header after the reducer is read as DN200 (SE2), from its first
  // element (the hanger's node) on.
  const std::string mbf = testing_view::read(dir_ / "out" / "demo.mbf");
  for (const char* line : {"\nSE1,168.3,4.5,", "\nSE2,219.1,6.3,", "\nV1,87.5,25,", "\nF10,X840,Y0,Z932,PSE1",
                           "\nT80,JD,Y152,COD1=168.3,THK1=4.5,OD2=219.1,THK2=6.3\nT90,Y448,PSE2,CVS=2,HTYP=18,MLV=25\n"})
    EXPECT_NE(mbf.find(line), std::string::npos) << line << "\n" << mbf;
}

TEST_F(Demo, ItsStepFileReadsBackAsOneValidSolidPerPart) {
  const fs::path journal = write("step.jou", "load \"" + model_.string() + "\"\n");
  const fs::path step = dir_ / "demo.step";
  const testing_app::Result r = fluvane("run --no-modules " + q(journal) + " --export-step " + q(step) + " --state " +
                                        q(dir_ / "state.json"));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::size_t parts = 0;
  for (const auto& [path, o] : objects_) parts += o["kind"] == "part" && o.value("faces", 0) > 0;
  EXPECT_EQ(parts, 249u);
  STEPControl_Reader reader;
  ASSERT_EQ(reader.ReadFile(step.string().c_str()), IFSelect_RetDone);
  reader.TransferRoots();
  std::size_t solids = 0, invalid = 0;
  for (TopExp_Explorer ex(reader.OneShape(), TopAbs_SOLID); ex.More(); ex.Next(), ++solids)
    invalid += !BRepCheck_Analyzer(ex.Current()).IsValid();
  EXPECT_EQ(solids, parts);
  EXPECT_EQ(invalid, 0u);
}

}  // namespace
