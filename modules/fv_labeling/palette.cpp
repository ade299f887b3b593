// The ten-colour palette by which distinct pressures are told apart, and the
// legend window that lists colour groups.
#include <array>
#include <cmath>

#include "host/format.hpp"
#include "host/registry.hpp"
#include "host/shells.hpp"
#include "labeling.hpp"

namespace fv_labeling {

using host::List;
using host::PList;
using host::Point3;
using host::Value;

namespace {

// Position 3 is orange, not red again, so that the first and fourth groups differ.
constexpr std::array<Point3, kPaletteSize> kPalette{{
    {1.0, 0.0, 0.0},
    {0.0, 1.0, 0.0},
    {0.0, 0.0, 1.0},
    {1.0, 128.0 / 255.0, 0.0},
    {1.0, 1.0, 0.0},
    {0.0, 1.0, 1.0},
    {1.0, 0.0, 1.0},
    {0.26666, 0.7333, 0.556862},
    {0.411, 0.3764, 0.1411},
    {0.741176, 0.54901, 0.2588},
}};
// One colour for every value past the palette (dark grey).
constexpr Point3 kOverflow{0.25, 0.25, 0.25};

Value kw(const char* k) { return Value::kw(k); }

}  // namespace

// The range test runs before the cast, so a negative position takes the overflow colour instead of
// becoming a huge index. Position 9 is the last palette entry and 10 is already grey.
Point3 palette_color(int position) {
  return position >= 0 && position < kPaletteSize ? kPalette[static_cast<std::size_t>(position)] : kOverflow;
}

// Positions count from 0, so the eleventh distinct value, at position 10, is the first one marked.
bool is_overflow(int position) { return position >= kPaletteSize; }

List make_10_colors() {
  List colors;
  // The list keeps palette order, so element n of the global equals palette_color(n) for n from 0
  // to 9.
  for (const auto& c : kPalette) colors.push_back(Value(c));
  host::settings().set("colors", colors);
  return colors;
}

std::string color_text(const Point3& rgb) {
  // The small allowance keeps 128/255 at 128; 67.998 still gives 67.
  auto byte = [](double f) { return static_cast<int>(std::trunc(255.0 * f + 1e-9)); };
  // Eight bytes hold the hash sign, six hex digits and the terminator. The masks keep each
  // component to two digits, so the text always fits; palette position 3 gives "#FF8000" and the
  // overflow grey "#3F3F3F".
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", byte(rgb.x) & 0xff, byte(rgb.y) & 0xff, byte(rgb.z) & 0xff);
  return buf;
}

Value legend_height(std::size_t rows) {
  // The height grows in steps of two rows: 3 rows give 130, 4 and 5 give 170, 9 give 250.
  if (rows < 4) return Value(130);
  if (rows < 6) return Value(170);
  if (rows < 8) return Value(210);
  if (rows < 10) return Value(250);
  return {};
}

Value create_color_table(const std::vector<LegendEntry>& entries, std::string_view title) {
  // The old window goes first because the new one reuses the same shell, area and control names.
  // These names are literals that do not follow kLegendShell, so a change to the constant has to
  // be repeated in each of them.
  oli::sd_destroy_control("FV_TCOLOR_TABLE-DS");
  oli::sd_create_dialog_shell(kLegendShell, PList{{kw("title"), Value("Color Table")},
                                                  {kw("pin"), Value(true)},
                                                  {kw("bottomline"), Value()},
                                                  {kw("areabackground"), kw("command")}});
  oli::sd_append_area("FV_TCOLOR_TABLE_1-AA", "FV_TCOLOR_TABLE-AA",
                      PList{{kw("titleforeground"), Value("#ffff00")}, {kw("background"), kw("option")}});
  oli::sd_append_grid_area("FV_TCOLOR_TABLE-11-GA", "FV_TCOLOR_TABLE_1-AA",
                           PList{{kw("frame"), Value(true)},
                                 {kw("width"), Value(120)},
                                 {kw("height"), legend_height(entries.size())},
                                 {kw("title"), Value(std::string(title))},
                                 {kw("cellsize"), Value(host::Point2{10.0, 10.0})},
                                 {kw("titleforeground"), Value("#ffff00")},
                                 {kw("background"), kw("command")}});
  // y is the grid position of the row and say the number in its control names. say is raised
  // before use, so the first row gets FV_TCOLOR_TABLE-11-LB and FV_TCOLOR_TABLE-11-CB.
  int y = 0;
  int say = 10;
  for (const auto& e : entries) {
    ++say;
    const std::string label = host::format("FV_TCOLOR_TABLE-~a-LB", {Value(say)});
    const std::string button = host::format("FV_TCOLOR_TABLE-~a-CB", {Value(say)});
    // The label spans x 1 to 6, where the colour button begins. Its title "Bar" is only a
    // placeholder, replaced below by the entry's text.
    oli::sd_create_label_control(label, "FV_TCOLOR_TABLE-11-GA",
                                 PList{{kw("title"), Value("Bar")},
                                       {kw("x"), Value(1)},
                                       {kw("y"), Value(y)},
                                       {kw("width"), Value(5)},
                                       {kw("height"), Value(2)},
                                       {kw("alignment"), kw("left")}});
    std::string text = host::format("~a", {e.label});
    // Overflow rows all share one grey, so the suffix tells the user that the colour does not
    // identify the value.
    if (e.overflow) text += " (overflow)";
    oli::sd_set_control_title(label, text);
    oli::sd_create_colorbutton_control(button, "FV_TCOLOR_TABLE-11-GA",
                                       PList{{kw("x"), Value(6)},
                                             {kw("y"), Value(y)},
                                             {kw("width"), Value(4)},
                                             {kw("height"), Value(2)},
                                             {kw("displayonly"), Value(true)}});
    oli::sd_set_colorbutton_color(button, color_text(e.color));
    // Each row is 2 high with a gap of 1, which puts the third entry at y 6.
    y += 3;
  }
  // Leaves the last number used in the global: 10 plus the number of entries, so 10 for an empty
  // legend.
  host::settings().set("say", Value(say));
  return oli::sd_show_dialog_shell(kLegendShell);
}

}  // namespace fv_labeling
