// The model page: its scene record (parts, colours, tree, layers), the
// embedded binary glTF, and writing it atomically.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "host/doc3d.hpp"
#include "host/error.hpp"
#include "host/files.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/modelfile.hpp"
#include "host/shells.hpp"
#include "host/tree.hpp"
#include "host/view.hpp"
#include "block_test_util.hpp"
#include "view_test_util.hpp"

using namespace host;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

using testing_block::block;

const json* part_at(const json& scene, const std::string& path) {
  for (const auto& p : scene["parts"])
    if (p["path"] == path) return &p;
  return nullptr;
}

struct ViewPage : ::testing::Test {
  void SetUp() override {
    model().reset();
    // A legend an earlier test showed would be drawn over this one's page.
    shells().clear();
    ppg_ui::geometry_mode(Value::kw("real"));
  }
  fs::path temp(const std::string& name) {
    return fs::temp_directory_path() / ("fv_view_" + std::to_string(::getpid()) + "_" + name);
  }
};

// A small plant: an assembly with two blocks (one red, one with its colour
// switched off), a share copy of the first moved up, a hidden block at the
// top, a centre line and a distance dimension.
struct Plant {
  Value unit, a, b, copy, hidden, wire, dim;
  Plant() {
    unit = elan_ui::create_assembly("/", "Unit");
    a = block(unit, "A", 0, 10);
    b = block(unit, "B", 50, 10);
    elan_ui::set_part_inst_color(b, Value(Color{1, 0, 0}));
    copy = elan_ui::create_share(a, unit, "A_copy",
                                 {.kind = elan_ui::Placing::Kind::TranslateDirLen, .a = {0, 0, 1}, .value = 100});
    hidden = block("/", "Hidden", 200, 10);
    elan_ui::set_part_inst_color(hidden, Value(Color{0, 0, 1}));
    elan_ui::part_prop_color_off(hidden);
    elan_ui::remove_from_vp_drawlist(Value(), hidden);
    wire = elan_ui::create_part("/", "Centre");
    links_ui::create_straight(wire, {0, 0, 0}, {0, 0, 300});
    dim = doc3d::doc3d_create_distance(oli::get_selection_face_at({1, 2, 10}), {1, 2, 10},
                                       oli::get_selection_face_at({1, 2, 50}), {1, 2, 50}, {30, 0, 30});
  }
};

TEST_F(ViewPage, SceneListsEveryPartWithItsShownColourAndAttributes) {
  Plant plant;
  oli::sd_attach_item_attribute(plant.a, "FV_INFO", List{"Typ", "STRAIGHT", "Dy", 60.3});
  const json scene = view_scene("plant");
  EXPECT_EQ(scene["format"], "fluvane-view");
  EXPECT_EQ(scene["version"], 1);

  // The tree in depth-first creation order, assemblies and parts only.
  std::vector<std::string> paths;
  for (const auto& o : scene["objects"]) paths.push_back(o["path"].get<std::string>() + ":" + std::to_string(o["depth"].get<int>()));
  EXPECT_EQ(paths, (std::vector<std::string>{"/Unit:0", "/Unit/A:1", "/Unit/B:1", "/Unit/A_copy:1", "/Hidden:0",
                                             "/Centre:0"}));

  struct Case {
    std::string path;
    std::array<double, 3> color;
    bool drawn;
    bool lines;
  };
  const Color grey = elan::inquire_default_part_color();
  for (const Case& c : {Case{"/Unit/A", {grey.r, grey.g, grey.b}, true, false},
                        Case{"/Unit/B", {1, 0, 0}, true, false},
                        Case{"/Unit/A_copy", {grey.r, grey.g, grey.b}, true, false},
                        // instance colour switched off: the default shows
                        Case{"/Hidden", {grey.r, grey.g, grey.b}, false, false},
                        Case{"/Centre", {grey.r, grey.g, grey.b}, true, true}}) {
    SCOPED_TRACE(c.path);
    const json* p = part_at(scene, c.path);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ((*p)["color"], json(c.color));
    EXPECT_EQ((*p)["drawn"], c.drawn);
    EXPECT_EQ(p->contains("lines"), c.lines);
    EXPECT_EQ((*p)["sysid"], oli::sd_inq_obj_sysid(oli::sd_pathname_to_obj(c.path)).as_text());
  }
  const json& a = *part_at(scene, "/Unit/A");
  EXPECT_EQ(a["attributes"]["FV_INFO"]["Typ"], "STRAIGHT");
  EXPECT_DOUBLE_EQ(a["attributes"]["FV_INFO"]["Dy"].get<double>(), 60.3);
  EXPECT_EQ(a["facts"]["faces"], 6);
  // The share copy has its source's facts.
  EXPECT_EQ((*part_at(scene, "/Unit/A_copy"))["facts"], a["facts"]);
  // The page integrates no volume: it shows one once something measured it.
  EXPECT_FALSE(a["facts"].contains("volume"));
  (void)inspect_model();
  EXPECT_NEAR((*part_at(view_scene("plant"), "/Unit/A"))["facts"]["volume"].get<double>(), 4000, 1e-6);
  // The centre line as one polyline along z.
  const json& line = (*part_at(scene, "/Centre"))["lines"];
  ASSERT_EQ(line.size(), 1u);
  EXPECT_EQ(line[0].size(), 6u);
  EXPECT_DOUBLE_EQ(line[0][5].get<double>(), 300);

  // The dimension: two extension lines and the dimension line through its
  // location, along the faces' normal, labelled with the measured distance.
  const json& dims = scene["layers"][0];
  EXPECT_EQ(dims["name"], "dimensions");
  ASSERT_EQ(dims["lines"].size(), 3u);
  EXPECT_EQ(dims["lines"][2], json({30.0, 0.0, 10.0, 30.0, 0.0, 50.0}));
  ASSERT_EQ(dims["labels"].size(), 1u);
  EXPECT_EQ(dims["labels"][0]["text"], "40");
  doc3d::doc3d_edit_anno_text(plant.dim, "40 +/- 1");
  EXPECT_EQ(view_scene("plant")["layers"][0]["labels"][0]["text"], "40 +/- 1");
}

TEST_F(ViewPage, PageEmbedsOneGltfNodePerSolidPartAndNothingFromOutside) {
  Plant plant;
  const std::string html = view_html("plant <1>");
  EXPECT_NE(html.find("<title>plant &lt;1&gt;</title>"), std::string::npos);
  // Self-contained: no script, style or picture is fetched from anywhere.
  for (const char* outside : {"<script src", "<link", "<img", "@import"}) EXPECT_EQ(html.find(outside), std::string::npos) << outside;

  const std::string glb = testing_view::embedded_glb(html);
  ASSERT_GE(glb.size(), 20u);
  EXPECT_EQ(glb.substr(0, 4), "glTF");
  const json gltf = testing_view::glb_json(glb);
  // One top-level node per solid part, named by its sysid; the centre line
  // has no faces and is drawn from the scene record instead.
  std::set<std::string> roots;
  for (const auto& i : gltf["scenes"][0]["nodes"]) roots.insert(gltf["nodes"][i.get<int>()]["name"].get<std::string>());
  std::set<std::string> want;
  for (const Value& p : {plant.a, plant.b, plant.copy, plant.hidden}) want.insert(oli::sd_inq_obj_sysid(p).as_text());
  EXPECT_EQ(roots, want);
  // The share copy reuses its source's triangles.
  auto positions = [&](const Value& part) {
    for (const auto& n : gltf["nodes"])
      if (n.value("name", "") == oli::sd_inq_obj_sysid(part).as_text()) {
        const json& child = gltf["nodes"][n["children"][0].get<int>()];
        return gltf["meshes"][child["mesh"].get<int>()]["primitives"][0]["attributes"]["POSITION"].get<int>();
      }
    return -1;
  };
  EXPECT_NE(positions(plant.a), -1);
  EXPECT_EQ(positions(plant.copy), positions(plant.a));
  // So does B, a rigid copy in another colour: colours are the scene record's.
  EXPECT_EQ(positions(plant.b), positions(plant.a));
  // Model coordinates as they are: the share copy is moved 100 along z.
  bool moved = false;
  for (const auto& n : gltf["nodes"])
    if (n.contains("matrix") && n["matrix"][14].get<double>() == 100) moved = true;
  EXPECT_TRUE(moved);
  // The same model gives the same page.
  EXPECT_EQ(view_html("plant <1>"), html);
}

// The box of a glTF node's triangles in model coordinates: its meshes'
// position bounds through the node matrices (column-major) down the tree.
void node_box(const json& gltf, int index, const std::array<double, 16>& outer, std::array<double, 6>& box) {
  const json& node = gltf["nodes"][index];
  std::array<double, 16> m = outer;
  if (node.contains("matrix")) {
    std::array<double, 16> local{};
    for (int k = 0; k < 16; ++k) local[static_cast<std::size_t>(k)] = node["matrix"][k].get<double>();
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) {
        double v = 0;
        for (int k = 0; k < 4; ++k) v += outer[static_cast<std::size_t>(k * 4 + r)] * local[static_cast<std::size_t>(c * 4 + k)];
        m[static_cast<std::size_t>(c * 4 + r)] = v;
      }
  }
  if (node.contains("mesh"))
    for (const auto& prim : gltf["meshes"][node["mesh"].get<int>()]["primitives"]) {
      const json& acc = gltf["accessors"][prim["attributes"]["POSITION"].get<int>()];
      for (int corner = 0; corner < 8; ++corner) {
        std::array<double, 3> p{};
        for (int i = 0; i < 3; ++i) p[static_cast<std::size_t>(i)] = acc[(corner >> i & 1) ? "max" : "min"][i].get<double>();
        for (int r = 0; r < 3; ++r) {
          const double v = m[static_cast<std::size_t>(r)] * p[0] + m[static_cast<std::size_t>(4 + r)] * p[1] +
                           m[static_cast<std::size_t>(8 + r)] * p[2] + m[static_cast<std::size_t>(12 + r)];
          box[static_cast<std::size_t>(r)] = std::min(box[static_cast<std::size_t>(r)], v);
          box[static_cast<std::size_t>(3 + r)] = std::max(box[static_cast<std::size_t>(3 + r)], v);
        }
      }
    }
  for (const auto& child : node.value("children", json::array())) node_box(gltf, child.get<int>(), m, box);
}

// Parts whose contents carry a placement of their own (a moved part changed
// afterwards, several solids, a share copy of such a part) are drawn where
// the model has them: each root node's triangles span the part's box.
TEST_F(ViewPage, EveryPartIsDrawnWithinItsOwnBox) {
  // A 20 x 20 block from z 0 to 10, moved, then united with a tool block.
  struct Case {
    std::string name;
    Point3 move;
    double tool_z0, tool_h;  // no tool when tool_h is 0
    bool tool_moved;
    std::array<double, 6> box;  // xmin ymin zmin xmax ymax zmax
  };
  const std::vector<Case> cases{
      {"Plain", {0, 0, 0}, 0, 0, false, {-10, -10, 0, 10, 10, 10}},
      {"Moved", {300, 0, 0}, 0, 0, false, {290, -10, 0, 310, 10, 10}},
      // one solid made after the move: its contents carry their own placement
      {"MovedUnited", {0, 400, 0}, 5, 20, true, {-10, 390, 0, 10, 410, 25}},
      // two solids apart
      {"TwoSolids", {500, 500, 0}, 100, 10, false, {-10, -10, 0, 510, 510, 110}},
  };
  std::vector<std::pair<Value, std::array<double, 6>>> parts;
  for (const Case& c : cases) {
    const Value part = block("/", c.name, 0, 10);
    if (c.move.x != 0 || c.move.y != 0 || c.move.z != 0) elan::position_pa_translate_two_pt(part, {0, 0, 0}, c.move);
    if (c.tool_h > 0) {
      const Value tool = block("/", c.name + "Tool", c.tool_z0, c.tool_h);
      if (c.tool_moved) elan::position_pa_translate_two_pt(tool, {0, 0, 0}, c.move);
      elan::unite_3d(part, tool);
    }
    parts.emplace_back(part, c.box);
  }
  // A share copy of the united part, 200 up.
  parts.emplace_back(elan_ui::create_share(parts[2].first, "/", "UnitedCopy",
                                           {.kind = elan_ui::Placing::Kind::TranslateDirLen, .a = {0, 0, 1}, .value = 200}),
                     std::array<double, 6>{-10, 390, 200, 10, 410, 225});

  // A block built in place higher up, a rigid copy of the first: drawn with
  // the first one's triangles, placed.
  parts.emplace_back(block("/", "Above", 300, 10), std::array<double, 6>{-10, -10, 300, 10, 10, 310});

  const json gltf = testing_view::glb_json(testing_view::embedded_glb(view_html("boxes")));
  std::map<std::string, int> positions;
  for (const auto& n : gltf["nodes"])
    if (n.contains("name") && n.contains("children")) {
      const json& child = gltf["nodes"][n["children"][0].get<int>()];
      positions[n["name"].get<std::string>()] = gltf["meshes"][child["mesh"].get<int>()]["primitives"][0]["attributes"]["POSITION"].get<int>();
    }
  const std::string plain = oli::sd_inq_obj_sysid(parts.front().first).as_text(), above = oli::sd_inq_obj_sysid(parts.back().first).as_text();
  ASSERT_TRUE(positions.count(plain) && positions.count(above));
  EXPECT_EQ(positions[above], positions[plain]);
  std::map<std::string, std::array<double, 6>> drawn;
  constexpr double inf = std::numeric_limits<double>::infinity();
  for (const auto& i : gltf["scenes"][0]["nodes"]) {
    std::array<double, 6> box{inf, inf, inf, -inf, -inf, -inf};
    node_box(gltf, i.get<int>(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, box);
    drawn[gltf["nodes"][i.get<int>()]["name"].get<std::string>()] = box;
  }
  EXPECT_EQ(drawn.size(), parts.size());
  for (const auto& [part, box] : parts) {
    SCOPED_TRACE(oli::sd_inq_obj_pathname(part).as_text());
    const std::string sysid = oli::sd_inq_obj_sysid(part).as_text();
    ASSERT_TRUE(drawn.count(sysid));
    for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(drawn[sysid][k], box[k], 1e-3) << "bound " << k;
  }
}

// The page's triangles as its reader gets them: every view decodes, indices
// are 16-bit and within their mesh, and each node, dequantised by its node's
// matrix, lies on its block's surface with its normal pointing out of the
// block, its triangles wound counter-clockwise seen from outside.
TEST_F(ViewPage, CompressedTrianglesDecodeOntoTheirPartsFacingOut) {
  struct Case {
    std::string name;
    double z0;
  };
  const std::vector<Case> cases{{"Low", 0}, {"High", 1000}, {"Far", 25000}};
  std::map<std::string, double> z0_of;
  Value low;
  for (const Case& c : cases) {
    const Value part = block("/", c.name, c.z0, 10);
    if (c.z0 == 0) low = part;
    z0_of[oli::sd_inq_obj_sysid(part).as_text()] = c.z0;
  }
  // A moved share copy draws its source's triangles at its own place.
  z0_of[oli::sd_inq_obj_sysid(elan_ui::create_share(low, "/", "LowCopy",
                                                    {.kind = elan_ui::Placing::Kind::TranslateDirLen, .a = {0, 0, 1}, .value = 40}))
            .as_text()] = 40;

  const std::string glb = testing_view::embedded_glb(view_html("decoded"));
  const json gltf = testing_view::glb_json(glb);
  for (const char* ext : {"EXT_meshopt_compression", "KHR_mesh_quantization"})
    EXPECT_NE(std::find(gltf["extensionsRequired"].begin(), gltf["extensionsRequired"].end(), ext), gltf["extensionsRequired"].end()) << ext;
  for (std::size_t i = 0; i < gltf["bufferViews"].size(); ++i)
    EXPECT_FALSE(testing_view::view_bytes(glb, gltf, static_cast<int>(i)).empty()) << "view " << i << " does not decode";
  const auto drawn = testing_view::drawn_parts(glb);
  ASSERT_EQ(drawn.size(), z0_of.size());
  for (const auto& [sysid, d] : drawn) {
    SCOPED_TRACE(sysid);
    ASSERT_TRUE(z0_of.count(sysid));
    ASSERT_FALSE(d.indices.empty());
    EXPECT_TRUE(d.narrow);
    for (std::size_t i : d.indices) ASSERT_LT(i, d.nodes.size());
    // On the 20 x 20 x 10 block's surface, the normal pointing away from its centre.
    const std::array<double, 3> half{10, 10, 5}, centre{0, 0, z0_of[sysid] + 5};
    for (std::size_t v = 0; v < d.nodes.size(); ++v) {
      double out = 0;
      bool on_face = false;
      for (std::size_t r = 0; r < 3; ++r) {
        EXPECT_LE(std::abs(d.nodes[v][r] - centre[r]), half[r] + 1e-3) << "node " << v << " axis " << r;
        on_face = on_face || std::abs(std::abs(d.nodes[v][r] - centre[r]) - half[r]) < 1e-3;
        out += d.normals[v][r] * (d.nodes[v][r] - centre[r]);
      }
      EXPECT_TRUE(on_face) << "node " << v;
      EXPECT_GT(out, 0) << "node " << v;
    }
    EXPECT_NEAR(testing_view::enclosed_volume(d), 20 * 20 * 10, 1e-2);
  }
}

// Pipes, rods and bends (their walls gridded without the general mesher)
// and a part the mesher draws are drawn closed around their volume and
// facing out, wherever they stand, with round sections: the volume their
// triangles enclose is the solid's, less what 16 chords a turn cut off.
// Round parts side by side, away from the origin: tubes and rods extruded,
// bends turned 90 degrees, each in its own part.
struct RoundCase {
  std::string name;
  std::vector<double> radii;  // circles about (0, 0) or, for a bend, about (bend, 0)
  double bend;                // 0: extruded by length; else turned 90 degrees about the workplane's v axis
  double length;
  double volume;
};
const double kPi = std::acos(-1.0);
const double kRo = 30.15, kRi = 27.25;
const std::vector<RoundCase>& round_cases() {
  static const std::vector<RoundCase> cases{
      {"Tube", {kRo, kRi}, 0, 1000, kPi * (kRo * kRo - kRi * kRi) * 1000},
      {"Rod", {kRo}, 0, 500, kPi * kRo * kRo * 500},
      // Pappus: section area times the path of its centre.
      {"Bend", {kRo, kRi}, 120, 0, kPi * (kRo * kRo - kRi * kRi) * (kPi / 2 * 120)},
      {"FullBend", {kRo}, 90, 0, kPi * kRo * kRo * (kPi / 2 * 90)},
  };
  return cases;
}
std::map<std::string, const RoundCase*> build_round_parts() {
  std::map<std::string, const RoundCase*> by_sysid;
  double x = 0;
  for (const RoundCase& c : round_cases()) {
    const Value part = elan_ui::create_part("/", c.name);
    elan_ui::create_workplane_pt_dir({x, 0, 300}, {0, 0, 1});
    for (double r : c.radii) ppg_ui::circle({c.bend, 0}, r);
    if (c.bend == 0)
      elan::extrude({.part = part, .distance = c.length, .keep_wp = false});
    else
      elan::turn({.part = part, .axis = elan::TurnOpts::Axis::V, .angle = kPi / 2, .keep_wp = false});
    by_sysid[oli::sd_inq_obj_sysid(part).as_text()] = &c;
    x += 400;
  }
  return by_sysid;
}

TEST_F(ViewPage, RoundPartsAreDrawnClosedFacingOutAndRound) {
  const auto by_sysid = build_round_parts();
  const Value cut = block("/", "Block", -400, 10);
  const auto drawn = testing_view::drawn_parts(testing_view::embedded_glb(view_html("round")));
  ASSERT_EQ(drawn.size(), round_cases().size() + 1);
  for (const auto& [sysid, d] : drawn) {
    const double enclosed = testing_view::enclosed_volume(d);
    if (sysid == oli::sd_inq_obj_sysid(cut).as_text()) {
      EXPECT_NEAR(enclosed, 4000, 1e-2);
      continue;
    }
    ASSERT_TRUE(by_sysid.count(sysid));
    const RoundCase& c = *by_sysid.at(sysid);
    SCOPED_TRACE(c.name);
    // A 16-gon holds 97.45 % of its circle; bends lose a little more to their chords along the bend.
    EXPECT_LT(enclosed, c.volume);
    EXPECT_GT(enclosed, 0.94 * c.volume);
    for (const auto& n : d.normals) ASSERT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1, 1e-6);
  }
}

// The round parts and a block at Fit all look as they did when the whole
// model went through the general mesher at 1 % of each part's size and the
// glTF carried plain floats (the picture beside the fixtures, made then):
// every drawn pixel has its like within a pixel in the other picture, but
// for a few along the outlines.
TEST_F(ViewPage, PictureAtFitAllIsTheOneTheMesherDrew) {
  if (browser::find().empty()) GTEST_SKIP() << "no headless Chromium installed: no picture";
  build_round_parts();
  block("/", "Block", -400, 10);
  const fs::path shot = temp("round.png");
  render_view(shot.string(), {.view = "iso", .width = 600, .height = 400});
  const auto now = testing_view::load_png(shot);
  fs::remove(shot);
  const auto then = testing_view::load_png(fs::path(FV_TEST_FIXTURES) / "pictures" / "round_parts_iso.png");
  ASSERT_EQ(now.width, then.width);
  ASSERT_EQ(now.height, then.height);
  // The share of a's drawn pixels with no pixel of b within one pixel and 40 levels.
  auto unmatched = [](const testing_view::Picture& a, const testing_view::Picture& b) {
    std::size_t drawn = 0, alone = 0;
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) {
        const auto& c = a.at(x, y);
        if (c[0] > 247 && c[1] > 247 && c[2] > 247) continue;
        ++drawn;
        bool like = false;
        for (int dy = -1; dy <= 1 && !like; ++dy)
          for (int dx = -1; dx <= 1 && !like; ++dx) {
            if (x + dx < 0 || y + dy < 0 || x + dx >= b.width || y + dy >= b.height) continue;
            const auto& d = b.at(x + dx, y + dy);
            like = std::abs(c[0] - d[0]) <= 40 && std::abs(c[1] - d[1]) <= 40 && std::abs(c[2] - d[2]) <= 40;
          }
        alone += !like;
      }
    return drawn ? static_cast<double>(alone) / static_cast<double>(drawn) : 1.0;
  };
  EXPECT_GT(now.share_unlike({255, 255, 255}), 0.01);
  EXPECT_LT(unmatched(now, then), 0.01);
  EXPECT_LT(unmatched(then, now), 0.01);
}

// Texts of the model are data of the page, whatever they hold: the scene
// embedded in the page holds no "<", ">", "&" or line separator as such
// (a name "<!--<script>" once kept the page's script from running), reads
// back as the same scene, and in a browser the page is drawn with every text
// shown as text: names in the tree, attribute values, the legend and
// dimension texts.
TEST_F(ViewPage, HostileTextsAreShownAsTextsAndThePageIsDrawn) {
  // Names hold no "/"; the texts beside them may.
  const std::string hostile[] = {"<!--<script>", "<script>alert(1)<\\script>", "a&amp;b", "x\u2028y\u2029z",
                                 "]]><![CDATA[", "\"'>"};
  const std::string closing = "</script><script>alert(2)</script>";
  Value owner = elan_ui::create_assembly("/", hostile[0]);
  int i = 0;
  for (const std::string& name : hostile) {
    const Value part = block(owner, name, 20.0 * i, 10);
    oli::sd_attach_item_attribute(part, "FV_INFO", List{"Typ", name, name, closing});
    ++i;
  }
  const Value dim = doc3d::doc3d_create_distance(oli::get_selection_face_at({1, 2, 10}), {1, 2, 10},
                                                 oli::get_selection_face_at({1, 2, 0}), {1, 2, 0}, {30, 0, 30});
  doc3d::doc3d_edit_anno_text(dim, closing);
  oli::sd_create_dialog_shell("Legend", {});
  oli::sd_set_control_title("Legend", hostile[0]);
  oli::sd_append_grid_area("Legend-G", "Legend-AA", {});
  oli::sd_set_control_title("Legend-G", hostile[2]);
  const std::string colours[] = {"red;background-image:url(http://example.invalid/x)", "#FF0000"};
  for (int k = 0; k < 2; ++k) {
    oli::sd_create_label_control("Legend-L" + std::to_string(k), "Legend-G", {});
    oli::sd_set_control_title("Legend-L" + std::to_string(k), hostile[3 + k]);
    oli::sd_create_colorbutton_control("Legend-C" + std::to_string(k), "Legend-G", {});
    oli::sd_set_colorbutton_color("Legend-C" + std::to_string(k), colours[k]);
  }
  oli::sd_show_dialog_shell("Legend");

  const json scene = view_scene("page");
  const std::string html = view_html("page");
  const std::string embedded = testing_view::script(html, "fv-scene");
  for (const char* raw : {"<", ">", "&", "\u2028", "\u2029"}) EXPECT_EQ(embedded.find(raw), std::string::npos) << raw;
  json back = json::parse(embedded);
  back["title"] = scene["title"];
  EXPECT_EQ(back, scene);
  EXPECT_EQ(scene["windows"][0]["title"], hostile[0]);
  EXPECT_EQ(scene["windows"][0]["heading"], hostile[2]);
  EXPECT_EQ(scene["windows"][0]["rows"][0]["color"], "");  // no style of its own reaches the page
  EXPECT_EQ(scene["windows"][0]["rows"][1]["color"], "#FF0000");
  EXPECT_EQ(scene["layers"][0]["labels"][0]["text"], closing);
  ASSERT_EQ(scene["parts"].size(), std::size(hostile));
  for (std::size_t k = 0; k < std::size(hostile); ++k) {
    EXPECT_EQ(scene["parts"][k]["name"], hostile[k]);
    EXPECT_EQ(scene["parts"][k]["attributes"]["FV_INFO"]["Typ"], hostile[k]);
    EXPECT_EQ(scene["parts"][k]["attributes"]["FV_INFO"][hostile[k]], closing);
  }

  if (browser::find().empty()) GTEST_SKIP() << "no headless Chromium installed: the page was not opened";
  const fs::path page = temp("hostile.html");
  write_view(page.string());
  const std::string dom = browser::dump_dom(browser::file_url(page.string()), 800, 600);
  fs::remove(page);
  EXPECT_EQ(testing_view::body_data(dom)["state"], "ready") << testing_view::body_data(dom)["error"];
  // Each name is in the tree as text; no element came of one.
  EXPECT_NE(dom.find("&lt;!--&lt;script&gt;"), std::string::npos);
  EXPECT_EQ(dom.find("<script>alert"), std::string::npos);
}

// The page is drawn within its script's own task, whatever the headless
// browser schedules: on a busy machine a compile on its background threads,
// or its first animation frame, can come after the virtual time it gives the
// page has run out. A script run before the page's own stands in for such a
// browser; the page says it is drawn and its picture shows the part.
TEST_F(ViewPage, PageIsDrawnWhateverTheBrowserSchedules) {
  if (browser::find().empty()) GTEST_SKIP() << "no headless Chromium installed: the page was not opened";
  block("/", "A", 0, 10);
  struct Case {
    std::string name, script;
  };
  const Case cases[] = {
      // Every background compile waits for a large module's compile first.
      {"slow background compiles", R"(<script>{
const leb = (n, o) => { do { const b = n & 127; n >>>= 7; o.push(n ? b | 128 : b); } while (n); };
const sec = (id, s) => { const o = [id]; leb(s.length, o); return o.concat(s); };
const N = 60000, body = [0], code = [], kinds = [];
for (let i = 0; i < 200; ++i) body.push(0x20, 0, 0x41, i % 60 + 1, 0x6a, 0x21, 0);
body.push(0x20, 0, 0x0b);
leb(N, code);
leb(N, kinds);
for (let i = 0; i < N; ++i) {
  leb(body.length, code);
  for (const b of body) code.push(b);
  kinds.push(0);
}
const large = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, ...sec(1, [1, 0x60, 1, 0x7f, 1, 0x7f]), ...sec(3, kinds)].concat(sec(10, code)));
const instantiate = WebAssembly.instantiate;
WebAssembly.instantiate = (b, i) => WebAssembly.compile(large).then(() => instantiate.call(WebAssembly, b, i));
}</script>)"},
      // Animation frames come only after the browser's 30 s of virtual time.
      {"late animation frames",
       "<script>{const frame = requestAnimationFrame;"
       "window.requestAnimationFrame = (f) => setTimeout(() => frame(f), 60000);}</script>"},
  };
  const std::string html = view_html("scheduled");
  const auto own = html.find("<script>");
  ASSERT_NE(own, std::string::npos);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path page = temp("scheduled.html"), shot = temp("scheduled.png");
    write_file_atomic(page.string(), std::string(html).insert(own, c.script));
    auto data = testing_view::body_data(browser::dump_dom(browser::file_url(page.string()), 400, 300));
    EXPECT_EQ(data["state"], "ready") << data["error"];
    EXPECT_EQ(data["meshes"], "1");
    EXPECT_NO_THROW(browser::screenshot(browser::file_url(page.string(), "ui=0"), shot.string(), 400, 300));
    fs::remove(page);
    if (!fs::exists(shot)) continue;
    EXPECT_GT(testing_view::load_png(shot).share_unlike({255, 255, 255}), 0.01);
    fs::remove(shot);
  }
}

TEST_F(ViewPage, EmptyModelGivesAPageWithoutGltf) {
  const std::string html = view_html("empty");
  EXPECT_TRUE(testing_view::embedded_glb(html).empty());
  EXPECT_TRUE(view_scene("empty")["parts"].empty());
}

TEST_F(ViewPage, WritingIsAtomic) {
  block("/", "A", 0, 10);
  const fs::path good = temp("good.html");
  write_view(good.string());
  EXPECT_TRUE(fs::is_regular_file(good));
  EXPECT_NE(testing_view::read(good).find("<title>" + good.stem().string() + "</title>"), std::string::npos);
  // A file in the place of the folder: an error naming the path, nothing written.
  const fs::path bad = good / "x.html";
  try {
    write_view(bad.string());
    FAIL() << "no error";
  } catch (const HostError& e) {
    EXPECT_NE(std::string(e.what()).find(bad.string()), std::string::npos) << e.what();
  }
  EXPECT_TRUE(fs::is_regular_file(good));
  fs::remove(good);
}

}  // namespace

// The shown colour legend is kept in the model file, so that a page or a
// picture of the saved model draws it as the live model's page does; a
// window that is not shown is not kept, and a file whose window controls are
// out of order is refused and changes nothing.
TEST_F(ViewPage, ShownLegendTravelsWithTheModelFile) {
  block("/", "A", 0, 10);
  auto legend = [](const std::string& shell, bool shown) {
    oli::sd_create_dialog_shell(shell, PList{{Value::kw("title"), Value("Color Table")}});
    oli::sd_append_grid_area(shell + "-GA", shell + "-AA", PList{{Value::kw("title"), Value("Pressure")}});
    oli::sd_create_label_control(shell + "-LB", shell + "-GA", PList{{Value::kw("title"), Value("25")}});
    oli::sd_create_colorbutton_control(shell + "-CB", shell + "-GA");
    oli::sd_set_colorbutton_color(shell + "-CB", "#00FF00");
    if (shown) oli::sd_show_dialog_shell(shell);
  };
  shells().clear();
  legend("LEGEND", true);
  legend("UNSHOWN", false);
  const json windows = view_scene("t")["windows"];
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0]["rows"], json::parse(R"([{"label": "25", "color": "#00FF00"}])"));
  const fs::path file = temp("legend.fvm");
  save_model(file.string());
  shells().clear();
  model().reset();
  load_model(file.string());
  EXPECT_EQ(view_scene("t")["windows"], windows);
  EXPECT_EQ(shells().find("UNSHOWN"), nullptr);
  // Loading again replaces the window of the same name instead of failing.
  load_model(file.string());
  EXPECT_EQ(view_scene("t")["windows"], windows);

  // A control before its parent: refused, the model and windows stay.
  auto doc = json::parse(testing_view::read(file));
  auto& controls = doc["windows"][0];
  std::swap(controls[0], controls[1]);
  const fs::path bad = temp("bad.fvm");
  std::ofstream(bad) << doc.dump();
  const Handle before = model().pathname_to_obj("/A");
  EXPECT_THROW(load_model(bad.string()), HostError);
  EXPECT_EQ(model().pathname_to_obj("/A"), before);
  EXPECT_EQ(view_scene("t")["windows"], windows);
  fs::remove(file);
  fs::remove(bad);
  shells().clear();
}

// The live view's page from one step to the next: the first update sends
// every part and the tree, an update after nothing changed sends nothing,
// and then each step only what it changed: the parts' records, the
// triangles of those drawn anew, the parts gone and the tree's rows
// replaced. The whole page, made from what the live page keeps, is the page
// view_html makes of the model then.
TEST_F(ViewPage, LivePageSendsOnlyWhatAStepChanged) {
  Plant plant;
  struct Change {
    json record;
    std::set<std::string> parts, meshed, drawn;  // paths sent, with triangles, with a mesh
  };
  std::map<std::string, std::string> paths;  // sysid -> path, of every part ever made
  auto note_paths = [&] {
    for (const Handle& h : model().tree(model().root())) paths[model().get(h)->sysid] = model().pathname(h);
  };
  auto decode = [&](const std::string& bytes) {
    Change c;
    std::uint32_t n = 0, g = 0;
    std::memcpy(&n, bytes.data(), 4);
    c.record = json::parse(bytes.substr(4, n));
    std::memcpy(&g, bytes.data() + 4 + n, 4);
    EXPECT_EQ(bytes.size(), 8u + n + g);
    for (const auto& p : c.record["parts"]) c.parts.insert(p["path"].get<std::string>());
    if (g) {
      const json gltf = testing_view::glb_json(bytes.substr(8 + n, g));
      for (const auto& i : gltf["scenes"][0]["nodes"]) {
        const json& node = gltf["nodes"][i.get<std::size_t>()];
        c.meshed.insert(paths[node["name"].get<std::string>()]);
        if (node.contains("children")) c.drawn.insert(paths[node["name"].get<std::string>()]);
      }
    }
    return c;
  };
  LivePage live("plant");
  int revision = 1;
  auto update = [&] {
    note_paths();
    return live.update(json{{"revision", revision}});
  };
  const auto first = update();
  ASSERT_TRUE(first);
  const Change all = decode(first->change);
  EXPECT_EQ(all.parts, (std::set<std::string>{"/Unit/A", "/Unit/B", "/Unit/A_copy", "/Hidden", "/Centre"}));
  EXPECT_EQ(all.meshed, (std::set<std::string>{"/Unit/A", "/Unit/B", "/Unit/A_copy", "/Hidden"}));
  EXPECT_EQ(all.record["objects"]["insert"].size(), 6u);
  EXPECT_EQ(first->page->text(), view_html("plant", json{{"revision", revision}}));
  EXPECT_FALSE(update());

  struct Step {
    const char* what;
    std::function<void()> act;
    std::set<std::string> parts, meshed;
    std::string removed;
    bool tree;
  };
  const std::string b_sysid = model().get(plant.b.as_handle())->sysid;
  const Step steps[] = {
      {"a colour", [&] { elan_ui::set_part_inst_color(plant.a, Value(Color{0, 1, 0})); }, {"/Unit/A"}, {}, "", false},
      {"a part moved", [&] { elan::position_pa_translate(plant.b, {1, 0, 0}, 10); }, {"/Unit/B"}, {"/Unit/B"}, "", false},
      {"a part added", [&] { block(plant.unit, "C", 20, 5); }, {"/Unit/C"}, {"/Unit/C"}, "", true},
      {"a part shown", [&] { model().add_to_drawlist(plant.hidden.as_handle()); }, {"/Hidden"}, {}, "", false},
      {"a part deleted", [&] { elan::delete_3d(plant.b); }, {}, {}, b_sysid, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    ++revision;
    const auto u = update();
    ASSERT_TRUE(u);
    const Change c = decode(u->change);
    EXPECT_EQ(c.record["revision"], revision);
    EXPECT_FALSE(c.record.contains("reset"));
    EXPECT_EQ(c.parts, s.parts);
    EXPECT_EQ(c.meshed, s.meshed);
    EXPECT_EQ(c.drawn, s.meshed);
    EXPECT_EQ(c.record["removed"], s.removed.empty() ? json::array() : json::array({s.removed}));
    EXPECT_EQ(c.record.contains("objects"), s.tree);
    EXPECT_EQ(u->page->text(), view_html("plant", json{{"revision", revision}}));
    ++revision;
    EXPECT_FALSE(update());
  }
  // A model far larger than the one meshed first is meshed again at its
  // size, and every part is sent again.
  block("/", "Far", 1e6, 10);
  ++revision;
  const auto far = update();
  ASSERT_TRUE(far);
  const Change reset = decode(far->change);
  EXPECT_EQ(reset.record["reset"], true);
  EXPECT_EQ(reset.parts, (std::set<std::string>{"/Unit/A", "/Unit/A_copy", "/Unit/C", "/Hidden", "/Centre", "/Far"}));
  EXPECT_EQ(far->page->text(), view_html("plant", json{{"revision", revision}}));
}
