// `fluvane view`, `fluvane render` and the journal verb `view`, run as a
// designer runs them: the page of the demo, and the errors for models that
// cannot be read, views and sizes that do not exist, and a missing browser.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>

#include "../host/view_test_util.hpp"
#include "app_test_util.hpp"
#include "browser_driver.hpp"
#include "host/view.hpp"

namespace fs = std::filesystem;
using testing_app::Result;

namespace {

class ViewCommand : public testing_app::AppTest {};

// Two drawings alike but for the last bits of their numbers, and the byte
// counts of their compressed triangles: a difference, or "".
std::string drawing_difference(const nlohmann::json& a, const nlohmann::json& b, const std::string& at = "") {
  if (a.is_number() && b.is_number()) {
    const double x = a.get<double>(), y = b.get<double>();
    return std::abs(x - y) <= 1e-9 * (1 + std::abs(x)) ? "" : at + ": " + a.dump() + " against " + b.dump();
  }
  if (a.type() != b.type() || (a.is_array() && a.size() != b.size()) || (a.is_object() && a.size() != b.size()))
    return at + ": " + a.dump().substr(0, 200) + " against " + b.dump().substr(0, 200);
  if (a.is_array())
    for (std::size_t i = 0; i < a.size(); ++i)
      if (std::string d = drawing_difference(a[i], b[i], at + "/" + std::to_string(i)); !d.empty()) return d;
  if (a.is_object())
    for (const auto& [key, value] : a.items()) {
      if (!b.contains(key)) return at + "/" + key + " missing";
      const bool compressed = at.find("/bufferViews") == 0 || at.find("/buffers") == 0;
      if (compressed && (key == "byteLength" || key == "byteOffset")) continue;
      if (std::string d = drawing_difference(value, b[key], at + "/" + key); !d.empty()) return d;
    }
  if (!a.is_structured() && !a.is_number() && a != b) return at + ": " + a.dump() + " against " + b.dump();
  return "";
}

TEST_F(ViewCommand, PageOfTheDemoFromTheCommandAndFromAJournal) {
  const fs::path model = demo_model();
  // Without -o the page goes beside the model.
  ASSERT_EQ(fluvane("view " + q(model)).status, 0);
  const std::string page = testing_view::read(dir_ / "demo.html");
  const auto gltf = testing_view::glb_json(testing_view::embedded_glb(page));
  // The demo journal draws the same parts itself (the live model's triangles
  // may differ from the saved one's in the last bits).
  EXPECT_EQ(drawing_difference(
                testing_view::glb_json(testing_view::embedded_glb(testing_view::read(dir_ / "out" / "demo.html"))), gltf),
            "");
  EXPECT_EQ(gltf["scenes"][0]["nodes"].size(), demo_solid_parts(model));
  // The stress export hides the parts it walks; the demo draws them again
  // before it writes its page, so the page opens on the whole plant.
  const auto demo_scene = nlohmann::json::parse(testing_view::script(testing_view::read(dir_ / "out" / "demo.html"), "fv-scene"));
  ASSERT_FALSE(demo_scene["parts"].empty());
  for (const auto& p : demo_scene["parts"]) EXPECT_TRUE(p["drawn"].get<bool>()) << p["path"];
  // The saved model keeps the pressure legend the journal's page shows.
  ASSERT_FALSE(demo_scene["windows"].empty());
  EXPECT_EQ(nlohmann::json::parse(testing_view::script(page, "fv-scene"))["windows"], demo_scene["windows"]);

  const fs::path journal = write("view.jou", "load \"" + model.string() + "\"\nview \"" + (dir_ / "j.html").string() +
                                                 "\"\nview\n");
  const Result r = fluvane("run --no-modules --keep-going " + q(journal) + " --state " + q(dir_ / "state.json"));
  EXPECT_EQ(r.status, 1);  // the bare `view`
  EXPECT_NE(r.out.find("view needs a quoted file name"), std::string::npos) << r.out;
  // The same model gives the same drawing whichever way it is asked for
  // (only the title, the page's name, differs).
  const std::string journal_page = testing_view::read(dir_ / "j.html");
  EXPECT_TRUE(testing_view::embedded_glb(journal_page) == testing_view::embedded_glb(page));
  auto scene = [](const std::string& html) {
    auto j = nlohmann::json::parse(testing_view::script(html, "fv-scene"));
    j.erase("title");
    return j;
  };
  EXPECT_TRUE(scene(journal_page) == scene(page));
}

TEST_F(ViewCommand, UnreadableModelGivesTheInspectErrorAndNoPage) {
  const std::string model = R"({"format": "fluvane-model", "version": 1, "objects": [)";
  struct Case {
    const char* what;
    fs::path file;
  };
  for (const Case& c : {Case{"missing", dir_ / "none.fvm"}, Case{"not a model", write("junk.fvm", "hello\n")},
                        Case{"truncated", write("cut.fvm", model)}}) {
    SCOPED_TRACE(c.what);
    const Result inspect = fluvane("inspect " + q(c.file));
    const Result view = fluvane("view " + q(c.file) + " -o " + q(dir_ / "page.html"));
    EXPECT_EQ(inspect.status, 1);
    EXPECT_EQ(view.status, 1);
    EXPECT_FALSE(view.err.empty());
    EXPECT_EQ(view.err, inspect.err);
    const Result render = fluvane("render " + q(c.file) + " -o " + q(dir_ / "picture.png"));
    EXPECT_EQ(render.status, 1);
    EXPECT_EQ(render.err, inspect.err);
    for (const auto& e : fs::directory_iterator(dir_)) {
      const std::string name = e.path().filename().string();
      EXPECT_TRUE(name.rfind("page", 0) != 0 && name.rfind("picture", 0) != 0) << "left behind: " << name;
    }
  }
}

TEST_F(ViewCommand, RenderRefusesBadViewsSizesAndAMissingBrowser) {
  const fs::path model = demo_model();
  const fs::path png = dir_ / "out.png";
  struct Case {
    std::string args, env, error;
    int status;  // 2 for the command line's mistakes, 1 for the machine's
  };
  for (const Case& c : {Case{"--view side", "", "unknown view 'side' (iso, top, front or right)", 2},
                        Case{"--size 800", "", "malformed size '800'", 2},
                        Case{"--size 0x600", "", "malformed size '0x600'", 2},
                        Case{"--size 10x10", "", "out of range", 2},
                        Case{"", "FLUVANE_CHROMIUM=/nonexistent", "no headless Chromium found", 1}}) {
    SCOPED_TRACE(c.args + c.env);
    const Result r = fluvane("render " + q(model) + " -o " + q(png) + " " + c.args, c.env);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(png));
  }
}

// Any signal that would end render while the browser draws: the browser is
// ended, its temporary folders go, and render ends at once with 128 + the
// signal, writing nothing (SIGHUP, SIGPIPE and the rest once left both).
// A stand-in browser that never finishes makes the moment certain.
TEST_F(ViewCommand, RenderEndedBySignalLeavesNothingBehind) {
  const fs::path model = demo_model();
  const fs::path browser = write("browser.sh", "#!/bin/sh\necho $$ > \"$FV_TEST_BROWSER_PID\"\nexec sleep 600\n");
  fs::permissions(browser, fs::perms::owner_all);
  const fs::path tmp = dir_ / "tmp", pid_file = dir_ / "browser.pid", png = dir_ / "picture.png";
  fs::create_directories(tmp);
  auto gone = [](pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    return !std::getline(stat, line) || line.find(") Z") != std::string::npos;
  };
  // Ctrl-C, kill, the terminal closing, a reader of its output gone, and signals sent by hand.
  for (const auto& [sig, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}, std::pair{SIGHUP, 129},
                                    std::pair{SIGPIPE, 141}, std::pair{SIGUSR1, 138}, std::pair{SIGQUIT, 131},
                                    std::pair{SIGALRM, 142}}) {
    SCOPED_TRACE(sig);
    fs::remove(pid_file);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::setenv("TMPDIR", tmp.c_str(), 1);
      ::setenv("FLUVANE_CHROMIUM", browser.c_str(), 1);
      ::setenv("FV_TEST_BROWSER_PID", pid_file.c_str(), 1);
      ::execl(FV_FLUVANE_EXE, FV_FLUVANE_EXE, "render", model.c_str(), "-o", png.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    pid_t drawing = 0;
    for (int tick = 0; tick < 1200 && drawing == 0; ++tick) {
      std::ifstream in(pid_file);
      if (!(in >> drawing)) drawing = 0;
      if (drawing == 0) ::usleep(50000);
    }
    ASSERT_GT(drawing, 0) << "the browser never started";
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp), fs::directory_iterator()), 3);  // page, picture, profile
    const auto sent = std::chrono::steady_clock::now();
    ::kill(pid, sig);
    int st = 0;
    ASSERT_EQ(::waitpid(pid, &st, 0), pid);
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(10));
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == status) << st;
    EXPECT_TRUE(fs::is_empty(tmp)) << fs::directory_iterator(tmp)->path();
    for (int tick = 0; tick < 100 && !gone(drawing); ++tick) ::usleep(50000);
    EXPECT_TRUE(gone(drawing)) << "the browser still runs";
    EXPECT_FALSE(fs::exists(png));
    if (!gone(drawing)) ::kill(drawing, SIGKILL);
  }
}

// The tests below need headless Chromium (scripts/install-deps.sh installs it).

TEST_F(ViewCommand, RenderGivesTheSamePictureTwicePerView) {
  FV_NEED_BROWSER();
  const fs::path model = demo_model();
  auto render = [&](const std::string& name, const std::string& args) {
    const Result r = fluvane("render " + q(model) + " -o " + q(dir_ / name) + " " + args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("wrote " + (dir_ / name).string() + ": "), std::string::npos) << r.out;
    return testing_view::read(dir_ / name);
  };
  const std::string iso = render("iso.png", "--size 400x300");
  // Into a folder that does not exist yet: it is made.
  const std::string again = render("pictures/again.png", "--view iso --size 400x300");
  const std::string top = render("top.png", "--view top --size 400x300");
  EXPECT_TRUE(iso == again);
  EXPECT_FALSE(iso == top);
  for (const char* name : {"iso.png", "top.png"}) {
    SCOPED_TRACE(name);
    const auto pic = testing_view::load_png(dir_ / name);
    EXPECT_EQ(pic.width, 400);
    EXPECT_EQ(pic.height, 300);
    // The pipes on the white background: not blank, not filled.
    const double drawn = pic.share_unlike({255, 255, 255});
    EXPECT_GT(drawn, 0.005);
    EXPECT_LT(drawn, 0.5);
  }
  // Only the pictures asked for are left.
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().filename().string().find("tmp."), std::string::npos) << e.path();
}

// The picture is filled by the plant (5 % margin on the tighter side) and
// shows the saved model's pressure legend in its upper right corner.
TEST_F(ViewCommand, RenderFitsThePlantToTheFrameAndDrawsTheLegend) {
  FV_NEED_BROWSER();
  const fs::path model = demo_model();
  const Result r = fluvane("render " + q(model) + " -o " + q(dir_ / "demo.png"));
  ASSERT_EQ(r.status, 0) << r.err;
  const auto pic = testing_view::load_png(dir_ / "demo.png");
  ASSERT_EQ(pic.width, 1200);
  // The legend: its swatches' pure colours, in the corner the plant leaves.
  constexpr int kLegendW = 140, kLegendH = 120;
  std::size_t green = 0, red = 0;
  for (int y = 0; y < kLegendH; ++y)
    for (int x = pic.width - kLegendW; x < pic.width; ++x) {
      const auto c = pic.at(x, y);
      green += c[0] < 10 && c[1] > 245 && c[2] < 10;
      red += c[0] > 245 && c[1] < 10 && c[2] < 10;
    }
  EXPECT_GT(green, 100u);
  EXPECT_GT(red, 100u);
  // The plant's extent, the legend's corner left out.
  int x0 = pic.width, x1 = -1, y0 = pic.height, y1 = -1;
  for (int y = 0; y < pic.height; ++y)
    for (int x = 0; x < pic.width; ++x) {
      if (x >= pic.width - kLegendW && y < kLegendH) continue;
      const auto c = pic.at(x, y);
      if (c[0] > 247 && c[1] > 247 && c[2] > 247) continue;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  const double wide = (x1 - x0 + 1) / static_cast<double>(pic.width), high = (y1 - y0 + 1) / static_cast<double>(pic.height);
  EXPECT_GT(std::max(wide, high), 0.88) << wide << " x " << high;
  // Centred: the margins on either side of the fitted direction match.
  if (wide > high) EXPECT_NEAR(x0, pic.width - 1 - x1, 0.03 * pic.width);
  else EXPECT_NEAR(y0, pic.height - 1 - y1, 0.03 * pic.height);
}

// The demo's page in a real browser, from disk with no server: it draws a
// mesh for every part, the picture is not blank, and a part coloured red in
// the model shows red where the page says that part is drawn.
TEST_F(ViewCommand, BrowserDrawsEveryPartOfTheDemoInItsColour) {
  FV_NEED_BROWSER();
  const fs::path model = demo_model();
  const std::string red = "/Piping1/Straight1";
  const fs::path journal = write("red.jou", "load \"" + model.string() + "\"\n" +
                                                "op elan_ui::set_part_inst_color :parts " + red + " :color :rgb 1,0,0\n" +
                                                "view \"" + (dir_ / "red.html").string() + "\"\n");
  ASSERT_EQ(fluvane("run --no-modules " + q(journal) + " --state " + q(dir_ / "state.json")).status, 0);
  const fs::path page = dir_ / "red.html";
  const auto scene = nlohmann::json::parse(testing_view::script(testing_view::read(page), "fv-scene"));
  std::string sysid;
  for (const auto& p : scene["parts"])
    if (p["path"] == red) sysid = p["sysid"];
  ASSERT_FALSE(sysid.empty());

  constexpr int kWidth = 1200, kHeight = 800;
  const auto data = testing_view::body_data(host::browser::dump_dom(host::browser::file_url(page.string(), "probe=" + sysid), kWidth, kHeight));
  ASSERT_EQ(data.count("state"), 1u);
  ASSERT_EQ(data.at("state"), "ready") << (data.count("error") ? data.at("error") : "");
  EXPECT_EQ(data.at("meshes"), std::to_string(scene["parts"].size()));
  EXPECT_EQ(data.at("parts"), std::to_string(demo_solid_parts(model)));
  // Parts of one colour are drawn together, whatever their shapes: two draw
  // calls per colour (the written triangles, those refined for the camera),
  // one per line and two for the thin parts' stand-ins (lines, dots).
  std::set<std::string> colours;
  std::size_t lines = 0;
  for (const auto& p : scene["parts"]) {
    if (p.contains("lines")) lines += p["lines"].size();
    else colours.insert(p["color"].dump() + p["transparent"].dump());
  }
  for (const auto& l : scene["layers"]) lines += l["lines"].size();
  ASSERT_EQ(data.count("draw-calls"), 1u);
  EXPECT_LE(std::stoul(data.at("draw-calls")), 2 * colours.size() + lines + 2) << colours.size() << " colours, " << lines << " lines";
  EXPECT_LT(2 * colours.size() + lines + 2, scene["parts"].size());
  const auto probe = nlohmann::json::parse(data.at("probe"));
  ASSERT_TRUE(probe[sysid].is_array()) << data.at("probe");
  const int x = probe[sysid][0], y = probe[sysid][1];
  std::cout << "first frame after " << data.at("first-frame-ms") << " ms; " << red << " drawn at " << x << "," << y << "\n";
  // A plant this small is drawn whole at once: its first frame is the whole model's.
  EXPECT_EQ(data.at("first-frame-ms"), data.at("full-frame-ms"));

  const fs::path shot = dir_ / "red.png";
  host::browser::screenshot(host::browser::file_url(page.string()), shot.string(), kWidth, kHeight);
  const auto pic = testing_view::load_png(shot);
  ASSERT_EQ(pic.width, kWidth);
  ASSERT_EQ(pic.height, kHeight);
  // Background of the drawing, side panels and bar included.
  EXPECT_GT(pic.share_unlike(pic.at(kWidth / 2, kHeight - 2)), 0.02);
  const auto c = pic.at(x, y);
  EXPECT_GT(c[0], 100) << c[0] << "," << c[1] << "," << c[2];
  EXPECT_LT(c[1], c[0] / 3) << c[0] << "," << c[1] << "," << c[2];
  EXPECT_LT(c[2], c[0] / 3) << c[0] << "," << c[1] << "," << c[2];
}

// A plant of more triangles than software draws at once shows its parts'
// boxes first, then the whole model: the page's first frame comes before the
// whole model's, the page is ready once every part is drawn, and render
// takes its picture then.
TEST_F(ViewCommand, ALargePlantsPageShowsItsPartsBoxesFirst) {
  FV_NEED_BROWSER();
  // A staircase run of 400 legs: 799 parts, about 180,000 triangles.
  std::string run = "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pnt1 0,0,0 :pntx\n";
  double at[3] = {0, 0, 0};
  for (int i = 0; i < 400; ++i) {
    at[i % 3] += 800;
    run += std::to_string(at[0]) + "," + std::to_string(at[1]) + "," + std::to_string(at[2]) + "\n";
  }
  const fs::path model = dir_ / "stairs.fvm", page = dir_ / "stairs.html", png = dir_ / "stairs.png";
  ASSERT_EQ(fluvane("run " + q(write("stairs.jou", run + "complete\n")) + " --state " + q(dir_ / "state.json") + " --save " +
                    q(model)).status,
            0);
  ASSERT_EQ(fluvane("view " + q(model) + " -o " + q(page)).status, 0);
  const auto data = testing_view::body_data(host::browser::dump_dom(host::browser::file_url(page.string()), 1200, 800));
  ASSERT_EQ(data.count("state"), 1u);
  ASSERT_EQ(data.at("state"), "ready") << (data.count("error") ? data.at("error") : "");
  EXPECT_EQ(data.at("meshes"), "799");
  ASSERT_EQ(data.count("first-frame-ms"), 1u);
  ASSERT_EQ(data.count("full-frame-ms"), 1u);
  EXPECT_LT(std::stod(data.at("first-frame-ms")), std::stod(data.at("full-frame-ms")));
  const Result r = fluvane("render " + q(model) + " -o " + q(png));
  ASSERT_EQ(r.status, 0) << r.err;
}

// Parts far thinner than a pixel at Fit all are drawn a pixel wide all the
// same: two DN 50 straights 2.5 km apart, 0.03 px across each, once gave a
// blank picture and a success.
TEST_F(ViewCommand, RenderDrawsPartsThinnerThanAPixel) {
  FV_NEED_BROWSER();
  const fs::path model = dir_ / "far.fvm", png = dir_ / "far.png";
  const fs::path j = write(
      "far.jou", "fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :pipelen 1000 :origin 0,0,0 :zdir dir 1,0,0\ncomplete\n"
                 "fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :pipelen 1000 :origin 2500000,0,0 :zdir dir 1,0,0\ncomplete\n");
  ASSERT_EQ(fluvane("run " + q(j) + " --state " + q(dir_ / "state.json") + " --save " + q(model)).status, 0);
  const Result r = fluvane("render " + q(model) + " -o " + q(png));
  ASSERT_EQ(r.status, 0) << r.err;
  // One straight at each end of the plant: drawn pixels in either half, in the part's grey.
  const auto pic = testing_view::load_png(png);
  int left = 0, right = 0;
  for (int y = 0; y < pic.height; ++y)
    for (int x = 0; x < pic.width; ++x)
      if (const auto& c = pic.at(x, y); std::max({c[0], c[1], c[2]}) < 200) ++(x < pic.width / 2 ? left : right);
  EXPECT_GT(left, 0);
  EXPECT_GT(right, 0);
}

// Round parts are drawn round: a DN150 straight with an equal tee, seen along
// the pipe, filling the picture and filling one four times as large (as the
// page zoomed in), has an outline whose largest corner, the spread of its
// radius from the circle through it, stays under a pixel.
TEST_F(ViewCommand, RenderDrawsTheOutlineOfRoundPartsWithoutCorners) {
  FV_NEED_BROWSER();
  const fs::path journal = write("tee.jou",
                                 "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN150\" :pnt1 0,0,0 :pntx 1000,0,0\n"
                                 "complete\n"
                                 "fv_tee :normreihe \"DIN\" :dia1 \"DN150\" :dia2 \"DN150\" :connection_part pick /Piping1/Straight1 @ 1000,84.15,0\n"
                                 "complete\n");
  ASSERT_EQ(fluvane("run " + q(journal) + " --state " + q(dir_ / "state.json") + " --save " + q(dir_ / "tee.fvm")).status, 0);
  for (const int size : {800, 3200}) {
    SCOPED_TRACE(size);
    const fs::path png = dir_ / ("tee" + std::to_string(size) + ".png");
    const std::string dims = std::to_string(size * 3 / 2) + "x" + std::to_string(size);
    const Result r = fluvane("render " + q(dir_ / "tee.fvm") + " -o " + q(png) + " --view right --size " + dims);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto pic = testing_view::load_png(png);
    ASSERT_EQ(pic.height, size);
    // The outline's left side (the tee's branch leaves to the right): per row
    // the first pixel off the white background, to a fraction of a pixel by
    // its coverage against the part's own grey two pixels in.
    auto grey = [&](int x, int y) { const auto& c = pic.at(x, y); return (c[0] + c[1] + c[2]) / 3.0; };
    std::vector<std::pair<double, double>> edge;
    for (int y = 0; y < pic.height; ++y)
      for (int x = 0; x + 3 < pic.width; ++x)
        if (grey(x, y) < 250) {
          const double inside = grey(x + 3, y), cover = std::clamp((255 - grey(x, y)) / std::max(1.0, 255 - inside), 0.0, 1.0);
          edge.emplace_back(x + 1 - cover, y + 0.5);
          break;
        }
    ASSERT_GT(edge.size(), static_cast<std::size_t>(size / 2));
    // The circle through them (least squares), then only where the outline
    // runs steeply across the rows: within 45 degrees of the leftmost point.
    auto fit = [](const std::vector<std::pair<double, double>>& pts) {
      double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0, sz = 0, sxz = 0, syz = 0;
      for (const auto& [x, y] : pts) {
        const double z = x * x + y * y;
        sx += x, sy += y, sxx += x * x, syy += y * y, sxy += x * y, sz += z, sxz += x * z, syz += y * z;
      }
      const double n = static_cast<double>(pts.size());
      // x^2 + y^2 + D x + E y + F = 0, by Cramer's rule.
      const double a[3][3] = {{sxx, sxy, sx}, {sxy, syy, sy}, {sx, sy, n}}, b[3] = {-sxz, -syz, -sz};
      auto det = [](const double m[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
      };
      double u[3];
      for (int k = 0; k < 3; ++k) {
        double m[3][3];
        for (int r = 0; r < 3; ++r)
          for (int c = 0; c < 3; ++c) m[r][c] = c == k ? b[r] : a[r][c];
        u[k] = det(m) / det(a);
      }
      const double cx = -u[0] / 2, cy = -u[1] / 2;
      return std::array<double, 3>{cx, cy, std::sqrt(cx * cx + cy * cy - u[2])};
    };
    auto circle = fit(edge);
    std::vector<std::pair<double, double>> steep;
    for (const auto& p : edge)
      if (std::abs(p.second - circle[1]) < 0.7 * circle[2] && p.first < circle[0]) steep.push_back(p);
    ASSERT_GT(steep.size(), static_cast<std::size_t>(size / 4));
    circle = fit(steep);
    // The pipe's end fills the picture's height, less the 5 % margin.
    EXPECT_NEAR(2 * circle[2], size / 1.05, size * 0.03);
    double lo = 1e9, hi = -1e9;
    for (const auto& [x, y] : steep) {
      const double rho = std::hypot(x - circle[0], y - circle[1]);
      lo = std::min(lo, rho);
      hi = std::max(hi, rho);
    }
    EXPECT_LT(hi - lo, 1.0) << "the outline's largest corner, pixels, of a circle of radius " << circle[2];
  }
}

}  // namespace
