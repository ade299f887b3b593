// The demo's page in a real browser, used as a designer uses it: the whole
// plant shown, Show all / Hide all, small parts picked at Fit all with the
// journal line of the pick, the drawing's share of narrow windows, zoom to
// the cursor, hover and the axis triad.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <string>

#include <gp_Pnt.hxx>

#include "app_test_util.hpp"
#include "browser_driver.hpp"
#include "host/geom/inquiry.hpp"
#include "host/model.hpp"
#include "host/modelfile.hpp"
#include "host/view.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using testing_browser::Browser;

namespace {

class ViewPageInBrowser : public testing_app::AppTest {
protected:
  void SetUp() override {
    AppTest::SetUp();
    FV_NEED_BROWSER();
    model_ = demo_model();
    page_ = dir_ / "out" / "demo.html";
    const auto scene = json::parse(testing_view::script(testing_view::read(page_), "fv-scene"));
    for (const auto& p : scene["parts"]) sysid_[p["path"].get<std::string>()] = p["sysid"].get<std::string>();
  }
  // The page at width x height, drawn.
  void open(Browser& b) {
    // The page shown before is marked, so that only the new one counts as drawn.
    b.eval("document.body && document.body.setAttribute('data-fv-state', 'replaced')");
    b.open(host::browser::file_url(page_.string()));
    ASSERT_TRUE(b.wait_for("document.body.dataset.fvState === 'ready' && document.querySelector('#fv-tree .fv-row')"))
        << b.state("error");
  }
  // The centre of an element of the page.
  static std::pair<double, double> centre(Browser& b, const std::string& selector) {
    const json r = b.eval("(() => { const r = document.querySelector('" + selector +
                          "').getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()");
    return {r[0].get<double>(), r[1].get<double>()};
  }
  static void press(Browser& b, const std::string& selector) {
    const auto [x, y] = centre(b, selector);
    b.click(x, y);
  }
  // Share of the window's width the drawing takes.
  static double drawing_share(Browser& b) {
    return b.eval("document.querySelector('#fv-viewport canvas').getBoundingClientRect().width / window.innerWidth")
        .get<double>();
  }
  fs::path model_, page_;
  std::map<std::string, std::string> sysid_;
};

TEST_F(ViewPageInBrowser, OpensOnTheWholePlantAndShowsOrHidesAll) {
  Browser b(1200, 800);
  open(b);
  const std::string all = std::to_string(sysid_.size());
  // The stress export hid the runs it walked; the demo draws them again.
  EXPECT_EQ(b.state("shown"), all);
  struct Case {
    const char* button;
    std::string shown;
    bool boxes;  // every tree checkbox ticked
  };
  for (const Case& c : {Case{"#fv-hide-all", "0", false}, Case{"#fv-show-all", all, true}, Case{"#fv-hide-all", "0", false},
                        Case{"#fv-show-all", all, true}}) {
    SCOPED_TRACE(c.button);
    press(b, c.button);
    EXPECT_TRUE(b.wait_for("document.body.dataset.fvShown === '" + c.shown + "'", 10)) << b.state("shown");
    EXPECT_EQ(b.eval("[...document.querySelectorAll('#fv-tree input')].every((i) => i.checked === " +
                     std::string(c.boxes ? "true" : "false") + ")"),
              json(true));
  }
}

// At Fit all the bolts and nuts are a few pixels wide: a click on one picks
// it, and so does a click on the background beside a nut; the
// journal line's point lies on the part's surface and the copy button puts
// that line on the clipboard.
TEST_F(ViewPageInBrowser, SmallPartsArePickedAtFitAllWithTheirJournalLine) {
  Browser b(1200, 800);
  open(b);
  b.browser_call("Browser.grantPermissions", {{"permissions", {"clipboardReadWrite", "clipboardSanitizedWrite"}}});
  host::load_model(model_.string());
  struct Case {
    std::string path;
    bool beside;  // click on the background next to the part
  };
  // (The gaskets lie wholly inside their flange pairs: hidden from every side.)
  const Case cases[] = {{"/Piping2/Stud_bolt1", false}, {"/Piping2/Nut1", false}, {"/Piping2/Nut1_1", false},
                        {"/Nut3_12_3", false},          {"/Nut3_12_3", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + (c.beside ? " beside" : " on it"));
    const std::string sysid = sysid_.at(c.path);
    // A pixel where the part is drawn, or one where nothing is drawn but
    // the part is r <= 4 pixels away and no other part within r + 1.
    const json at = b.eval(R"((() => {
      const v = fluvaneView, sysid = ')" + sysid + R"(', beside = )" + (c.beside ? "true" : "false") + R"(;
      for (const [x0, y0] of v.pixels(sysid)) {
        const x = Math.round(x0), y = Math.round(y0);
        const h = v.hitAt(x, y);
        if (!h || h.sysid !== sysid) continue;
        if (!beside) return [x, y];
        for (let r = 2; r <= 4; ++r)
          for (let k = 0; k < 16; ++k) {
            const q = [Math.round(x + r * Math.cos(k * Math.PI / 8)), Math.round(y + r * Math.sin(k * Math.PI / 8))];
            if (v.hitAt(q[0], q[1])) continue;
            let clear = true;
            for (let dx = -r - 1; dx <= r + 1 && clear; ++dx)
              for (let dy = -r - 1; dy <= r + 1 && clear; ++dy) {
                if (Math.hypot(dx, dy) > r + 1) continue;
                const o = v.hitAt(q[0] + dx, q[1] + dy);
                if (o && o.sysid !== sysid) clear = false;
              }
            if (clear) return q;
          }
      }
      return null;
    })())");
    ASSERT_TRUE(at.is_array()) << "no pixel found for " << c.path;
    // The last case's pick may be this part's too: only this click's counts.
    b.eval("delete document.body.dataset.fvPick; delete document.body.dataset.fvCopied");
    b.click(at[0].get<double>(), at[1].get<double>());
    ASSERT_TRUE(b.wait_for("(document.body.dataset.fvPick || '').startsWith('pick " + c.path + " @ ')", 10))
        << "picked: " << b.state("pick");
    const std::string line = b.state("pick");
    EXPECT_EQ(b.eval("document.getElementById('fv-pick-line').textContent"), json(line));
    // The point on the part's surface, within the drawing's chord height.
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, std::regex("pick (\\S+) @ (-?[0-9.]+),(-?[0-9.]+),(-?[0-9.]+)"))) << line;
    const host::Point3 p{std::stod(m[2]), std::stod(m[3]), std::stod(m[4])};
    const host::Object* part = host::model().get(host::model().pathname_to_obj(c.path));
    ASSERT_NE(part, nullptr);
    const host::Point3 local = part->placement.inverse().apply(p);
    const auto near = host::geom::nearest(*part->contents->body, host::SelType::Face, gp_Pnt(local.x, local.y, local.z));
    ASSERT_TRUE(near);
    EXPECT_LT(near->distance, 1.0) << line;
    // The copy button gives the same line.
    press(b, "#fv-copy");
    ASSERT_TRUE(b.wait_for("document.body.dataset.fvCopied === '" + line + "'", 10));
    EXPECT_EQ(b.eval("navigator.clipboard.readText()"), json(line));
  }
  // A click on the empty background far from any part picks nothing.
  const json corner = b.eval("(() => { const r = document.querySelector('#fv-viewport canvas').getBoundingClientRect(); return [r.left + 10, r.top + 10]; })()");
  ASSERT_EQ(b.eval("fluvaneView.pickAt(" + corner[0].dump() + "," + corner[1].dump() + ")"), json(nullptr));
  b.click(corner[0].get<double>(), corner[1].get<double>());
  EXPECT_TRUE(b.wait_for("document.getElementById('fv-pick').hidden", 10));
}

// The side panels fold away: the drawing takes what they leave, at least 70 %
// of a window 800 pixels wide and the whole of a phone's; opened on a phone
// the tree lies over the drawing instead of squeezing it.
TEST_F(ViewPageInBrowser, TheDrawingTakesWhatThePanelsLeave) {
  Browser b(1200, 800);
  open(b);
  struct Case {
    int width, height;
    double share;
  };
  for (const Case& c : {Case{1024, 700, 0.7}, Case{800, 600, 0.7}, Case{390, 800, 0.99}}) {
    SCOPED_TRACE(std::to_string(c.width));
    b.resize(c.width, c.height);
    open(b);  // panels open or folded by the window's width when the page opens
    EXPECT_GE(drawing_share(b), c.share);
    // The plant is drawn: something other than background in the drawing.
    EXPECT_TRUE(b.eval("JSON.parse(document.body.dataset.fvShown) > 0").get<bool>());
  }
  // On the phone the tree opens over the drawing and folds again.
  const double before = drawing_share(b);
  press(b, "#fv-toggle-tree");
  EXPECT_TRUE(b.wait_for("getComputedStyle(document.getElementById('fv-tree')).display !== 'none'", 10));
  EXPECT_EQ(drawing_share(b), before);
  press(b, "#fv-toggle-tree");
  EXPECT_TRUE(b.wait_for("getComputedStyle(document.getElementById('fv-tree')).display === 'none'", 10));
  // At 800 pixels the folded tree opens beside the drawing, which shrinks.
  b.resize(800, 600);
  open(b);
  const double folded = drawing_share(b);
  press(b, "#fv-toggle-tree");
  EXPECT_TRUE(b.wait_for("document.querySelector('#fv-viewport canvas').getBoundingClientRect().width < " +
                             std::to_string(folded * 800 - 100),
                         10));
  // Opening the details too folds the tree: the drawing keeps half the window.
  press(b, "#fv-toggle-info");
  EXPECT_TRUE(b.wait_for("getComputedStyle(document.getElementById('fv-info')).display !== 'none'", 10));
  EXPECT_TRUE(b.wait_for("getComputedStyle(document.getElementById('fv-tree')).display === 'none'", 10));
  EXPECT_TRUE(b.wait_for("document.querySelector('#fv-viewport canvas').getBoundingClientRect().width >= 400", 10))
      << drawing_share(b);
  // Both open on a wide window; made narrow, the details fold.
  b.resize(1500, 800);
  open(b);
  ASSERT_TRUE(b.wait_for("getComputedStyle(document.getElementById('fv-info')).display !== 'none' && "
                         "getComputedStyle(document.getElementById('fv-tree')).display !== 'none'", 10));
  b.resize(800, 600);
  EXPECT_TRUE(b.wait_for("getComputedStyle(document.getElementById('fv-info')).display === 'none'", 10));
  EXPECT_TRUE(b.wait_for("document.querySelector('#fv-viewport canvas').getBoundingClientRect().width >= 400", 10))
      << drawing_share(b);
}

// The wheel zooms about the point under the cursor, the part under the
// pointer is highlighted, and the axis triad is drawn in the corner.
TEST_F(ViewPageInBrowser, ZoomsToTheCursorHighlightsTheHoveredPartAndDrawsTheTriad) {
  Browser b(1200, 800);
  open(b);
  // A point of the first straight on screen.
  const std::string straight = sysid_.at("/Piping1/Straight1");
  const json at = b.eval("(() => { for (const [x, y] of fluvaneView.pixels('" + straight +
                         "')) { const h = fluvaneView.hitAt(x, y); if (h && h.sysid === '" + straight +
                         "') return [x, y]; } return null; })()");
  ASSERT_TRUE(at.is_array());
  const double x = at[0], y = at[1];
  b.move(x, y);
  EXPECT_TRUE(b.wait_for("document.body.dataset.fvHover === '" + straight + "'", 10));
  const json before = b.eval("fluvaneView.hitAt(" + std::to_string(x) + "," + std::to_string(y) + ").point");
  for (int i = 0; i < 3; ++i) b.wheel(x, y, -200);
  // Zoomed in: the part spans more pixels, and the same model point is still under the cursor.
  EXPECT_TRUE(b.wait_for("fluvaneView.hitAt(" + std::to_string(x) + "," + std::to_string(y) + ")?.sysid === '" +
                             straight + "'",
                         10));
  const json after = b.eval("fluvaneView.hitAt(" + std::to_string(x) + "," + std::to_string(y) + ").point");
  const double moved = std::hypot(after["x"].get<double>() - before["x"].get<double>(),
                                  after["y"].get<double>() - before["y"].get<double>(),
                                  after["z"].get<double>() - before["z"].get<double>());
  EXPECT_LT(moved, 20.0) << before.dump() << " -> " << after.dump();
  // Away from the plant nothing is hovered.
  b.move(1190, 790);
  EXPECT_TRUE(b.wait_for("document.body.dataset.fvHover === ''", 10));

  // The triad: red, green and blue axes in the drawing's lower left corner.
  const json shot = b.call("Page.captureScreenshot", {{"format", "png"}});
  const fs::path png = dir_ / "page.png";
  {
    const std::string bytes = testing_view::unbase64(shot["data"].get<std::string>());
    FILE* f = std::fopen(png.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  const auto pic = testing_view::load_png(png);
  const json rect = b.eval("(() => { const r = document.querySelector('#fv-viewport canvas').getBoundingClientRect(); return [r.left, r.bottom]; })()");
  bool red = false, green = false, blue = false;
  for (int py = rect[1].get<int>() - 84; py < rect[1].get<int>(); ++py)
    for (int px = rect[0].get<int>(); px < rect[0].get<int>() + 84; ++px) {
      const auto c = pic.at(px, py);
      red |= c[0] > 150 && c[1] < 100 && c[2] < 100;
      green |= c[1] > 120 && c[0] < 100 && c[2] < 100;
      blue |= c[2] > 150 && c[0] < 100 && c[1] < 100;
    }
  EXPECT_TRUE(red && green && blue) << red << green << blue;

  // Zoomed in as far as the page goes: a drawing 50 mm high, and the parts in
  // view refined for it once the camera rests.
  for (int i = 0; i < 40; ++i) b.wheel(x, y, -400);
  EXPECT_TRUE(b.wait_for("(() => { const c = fluvaneView.camera(); return (c.top - c.bottom) / c.zoom < 51; })()", 10))
      << b.eval("fluvaneView.camera()").dump();
  EXPECT_GT(b.eval("(() => { const c = fluvaneView.camera(); return (c.top - c.bottom) / c.zoom; })()").get<double>(), 49.9);
  EXPECT_TRUE(b.wait_for("fluvaneView.refinement().some((g) => g.level >= 8)", 10)) << b.eval("fluvaneView.refinement()").dump();
}

}  // namespace
