// The main task menu "Fluvane" and its nine menus. Labels are fixed English
// texts. The fill order and the main buttons are handed to the host as they
// stand: "Profiles", "Data" and "Settings" have no main button and
// "Recognize" is not in the fill order; FV_PROFILES and FV_SETTINGS are built
// although no main button opens them (their commands start by name).
#include <vector>

#include "fv_common.hpp"
#include "host/appui.hpp"
#include "host/format.hpp"
#include "host/registry.hpp"

namespace fv_common {

namespace {

using host::Value;

struct MainButtonRow {
  const char* name;
  const char* label;
  const char* mapmenu;
  const char* image;
};

constexpr MainButtonRow kMainButtons[] = {
    {"Design", "Design", "FV_DESIGN", "main_menu_piping.bmp"},
    {"Modify", "Modify", "FV_MODIFY", "main_menu_modify.bmp"},
    {"Hangers", "Hangers", "FV_HANGERS", "main_menu_hangers.bmp"},
    {"Dimension", "Dimension", "FV_DIMENSION", "main_menu_dimension.bmp"},
    {"Labeling", "Labeling", "FV_LABELING", "main_menu_labeling.bmp"},
    {"Recognize", "Recognize", "FV_RECOGNIZE", "main_menu_recognize.bmp"},
    {"Inquiries", "Info", "FV_INQ", "main_menu_inquiry.bmp"},
};

const std::vector<std::string> kFillOrder = {"Design",    "Modify",   "Hangers", "Profiles", "Dimension",
                                             "Labeling",  "Inquiries", "Data",   "Settings"};

// One menu button, with its box; consecutive rows of the same box form one
// button box.
struct MenuRow {
  const char* box;
  const char* box_title;
  const char* command;
  const char* label;
  const char* image;
};

struct MenuDef {
  const char* id;
  std::vector<MenuRow> rows;
};

const std::vector<MenuDef>& menus() {
  static const std::vector<MenuDef> m = {
      {"FV_DESIGN",
       {
           {"Box1", "Automatic", "qel_create_polygon_pipe", "Polygon", "taskbar_polygon.bmp"},
           {"Box2", "Single Part", "fv_straight", "Straight", "taskbar_straight.bmp"},
           {"Box2", "Single Part", "fv_elbow", "Elbow", "taskbar_elbow.bmp"},
           {"Box2", "Single Part", "fv_reducer", "Reduction", "taskbar_reducer.bmp"},
           {"Box2", "Single Part", "fv_tee", "Tee", "taskbar_tee.bmp"},
           {"Box2", "Single Part", "fv_flange", "Flange", "taskbar_flange.bmp"},
           {"Box2", "Single Part", "fv_cap", "Cap", "taskbar_cap.bmp"},
           {"Box2", "Single Part", "fv_nozzle", "Nozzle", "taskbar_nozzle.bmp"},
           {"Box3", "Pumps", "fv_pump", "Pump", "taskbar_pump.bmp"},
           {"Box4", "Welding Valves", "fv_welding_valve_handwheel", "Handwheel", "hand_wheel.bmp"},
           {"Box4", "Welding Valves", "fv_welding_valve_handle", "Handle", "handle.bmp"},
           {"Box4", "Welding Valves", "fv_welding_valve_gearbox", "Gearbox", "gear_box.bmp"},
           {"Box5", "Flange Valves", "fv_flange_valve_handwheel", "Handwheel", "hand_wheel.bmp"},
           {"Box5", "Flange Valves", "fv_flange_valve_handle", "Handle", "handle.bmp"},
           {"Box5", "Flange Valves", "fv_flange_valve_gearbox", "Gearbox", "gear_box.bmp"},
           {"Box7", "Modify", "fv_change_part_color", "Color", "change_colors.bmp"},
           {"Box7", "Modify", "fv_modify_pressure", "Pressure", "change_pressure.bmp"},
           {"Box7", "Modify", "fv_modify_temperature", "Temperature", "change_temperature.bmp"},
           {"Box8", "Tools", "fv_add_suspension_foot", "Add Damper", "add_suspension.bmp"},
           {"Box8", "Tools", "fv_add_isolation", "Add Isolation", "add_isolation.bmp"},
           {"Box9", "Show Color Groups", "fv_show_normal_color", "Normal", "show_normal.bmp"},
           {"Box9", "Show Color Groups", "fv_show_pressure_color", "Pressure", "show_pressure.bmp"},
           {"Box9", "Show Color Groups", "fv_show_temp_color", "Temperature", "show_temperature.bmp"},
       }},
      {"FV_MODIFY",
       {
           {"Box1", "Rotate", "fv_object_rotate", "Rotate", "taskbar_rotate.bmp"},
           {"Box2", "Split", "fv_split_pipe_with_ref", "With reference", "taskbar_split_at_ref.bmp"},
           {"Box2", "Split", "fv_split_pipe_at_pos", "At sel Pnt", "taskbar_split_at_pnt.bmp"},
           {"Box3", "unite", "fv_unite_pipe", "Unite", "taskbar_unite.bmp"},
           {"Box3", "unite", "fv_bridge_unite_pipe", "Bridge & Unite", "taskbar_bride_unite.bmp"},
           {"Box4", "Stretch", "fv_stretch_simple_straight", "Straight", "taskbar_stretch.bmp"},
           {"Box5", "Flange Screws", "fv_flange_add_screws", "Add screw", "taskbar_flange_screw.bmp"},
       }},
      {"FV_HANGERS",
       {
           {"Box1", "Anchor", "fv_put_anchor", "Add Anchor", "taskbar_anchor.bmp"},
           {"Box1", "Anchor", "fv_put_guide", "Add Guide", "taskbar_guide.bmp"},
           {"Box2", "Rod", "fv_pipe_rod_horizontal", "Horizontal", "taskbar_rod_horizontal.bmp"},
           {"Box2", "Rod", "fv_pipe_rod_vertical", "Vertical", "taskbar_rod_vertical.bmp"},
           {"Box3", "Hanger", "fv_pipe_hanger_horizontal", "Horizontal", "taskbar_fv_hanger_horizontal.bmp"},
           {"Box3", "Hanger", "fv_pipe_hanger_vertical", "Vertical", "taskbar_fv_hanger_vertical.bmp"},
           {"Box5", "Position", "fv_move_clamp", "User Clamp", "taskbar_move_hanger.bmp"},
           {"Box5", "Position", "fv_position_thermo_element", "Thermo Element", "taskbar_move_thermo.bmp"},
       }},
      {"FV_PROFILES",
       {
           {"Box1", "Create", "fv_profile_head_plate", "Head Plate", "head_plate.bmp"},
       }},
      {"FV_RECOGNIZE",
       {
           {"Box6", "Recognize User parts", "fv_recognize_valve", "Valve", "recognize_valve.bmp"},
           {"Box6", "Recognize User parts", "fv_recognize_pump", "Pump", "recognize_pump.bmp"},
           {"Box6", "Recognize User parts", "fv_recognize_suspension", "Suspension", "recognize_suspension.bmp"},
           {"Box6", "Recognize User parts", "fv_recognize_clamp", "Clamp", "recognize_clamp.bmp"},
       }},
      {"FV_LABELING",
       {
           {"Box1", "Create", "fv_put_label_marker", "Put marker", "marker.bmp"},
           {"Box1", "Create", "fv_scale_label_marker", "Scale", "scale.bmp"},
           {"Box2", "KKS", "fv_rename_to_kks", "Rename", "rename_kks.bmp"},
           {"Box3", "Export", "fv_export_to_stresslink", "Stresslink", "export_stresslink.bmp"},
       }},
      {"FV_DIMENSION",
       {
           {"Box1", "Create", "fv_put_dimension_on_straight", "Straight", "dim_straight.bmp"},
           {"Box2", "Modify", "fv_del_3d_dim", "Delete", "dim_delete.bmp"},
       }},
      {"FV_SETTINGS",
       {
           {"Box1", "Settings", "qel_fv_set_language", "Language", "taskbar_language.bmp"},
       }},
      {"FV_INQ",
       {
           {"Box1", "Info", "fv_inquire_part", "Part Info", "part_info.bmp"},
           {"Box2", "Info", "fv_centerline_model", "Centerline Model", "centerline.bmp"},
       }},
  };
  return m;
}

// The image of a button: the file in the folder "bmp" of the installation
// folder, as a plain path text.
std::string image(const Value& fv_path, const char* file) { return host::format("~a/bmp/", {fv_path}) + file; }

}  // namespace

host::Value create_fluvane_main_menu() {
  const Value fv_path = host::settings().get("fv_path");
  std::vector<host::MainMenuButton> buttons;
  for (const auto& b : kMainButtons) buttons.push_back({b.name, b.label, b.mapmenu, image(fv_path, b.image), false});
  Value result = oli::sd_create_main_task_menu(kApplication, kApplication, kFillOrder, std::move(buttons));

  const std::string title = host::format("Fluvane ~a", {host::settings().get("fv_version")});
  for (const auto& m : menus()) {
    std::vector<host::ButtonBox> boxes;
    for (const auto& row : m.rows) {
      if (boxes.empty() || boxes.back().id != row.box)
        boxes.push_back({row.box, row.box_title, [] { return Value(); }, {}});
      boxes.back().buttons.push_back({row.command, row.label, image(fv_path, row.image), false});
    }
    result = oli::sd_create_menu(m.id, title, std::move(boxes));
  }
  return result;
}

}  // namespace fv_common
