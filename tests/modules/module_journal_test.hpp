// The fixture of the journal-driven command tests: a host started with the
// modules a command needs, journal text run as a designer types it, and the
// straights the pipe run would have built for the command to connect to.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/dialog/engine.hpp"
#include "host/journal.hpp"
#include "host/kernel.hpp"
#include "host/module.hpp"
#include "host/registry.hpp"
#include "host/session.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"

class ModuleJournalTest : public ::testing::Test {
 protected:
  // name: the state file's tag; modules: loaded in order, the last one must load.
  ModuleJournalTest(std::string name, std::vector<std::string> modules)
      : name_(std::move(name)), modules_(std::move(modules)) {}

  std::filesystem::path state;

  void SetUp() override {
    state = std::filesystem::temp_directory_path() / ("fluvane_" + name_ + "_" + std::to_string(::getpid()) + ".state");
    std::filesystem::remove(state);
    host::HostOptions o;
    o.state_file = state.string();
    o.load_modules = false;
    host::start_host(o);
    for (const auto& m : modules_) {
      try {
        host::load_module(host::default_module_dir(), m);
      } catch (const std::exception&) {
        ASSERT_NE(m, modules_.back()) << "the module under test must load";
        ASSERT_NE(m, "fv_common") << "the application module must load";
      }
    }
    host::ui_log().clear();
  }
  void TearDown() override {
    for (int i = 0; i < 10 && host::dialog::running(); ++i) {
      host::Input cancel;
      cancel.kind = host::InputKind::Cancel;
      host::dialog::feed(cancel);
    }
    std::filesystem::remove(state);
    std::filesystem::remove(state.string() + ".lock");
  }

  // Runs journal text; answers the number of errors (inputs refused included).
  int run(const std::string& text) {
    host::JournalRunner r;
    r.set_stop_on_error(false);
    return r.run_text(text, name_ + ".jou");
  }

  // How a test straight is marked: the pipe run's keys, and what only some
  // commands read (the length, the instance colour).
  struct PipeMarks {
    std::string standard = "DIN";
    std::string dia = "DN50";
    double dy = 60.3;
    double t = 2.9;
    std::string typ = "STRAIGHT";
    bool len = false;         // "Len" in FV_INFO
    bool color_mark = true;   // FV_COLOR C: the colour of its own, else -1
    std::optional<host::Point3> inst_color;  // the colour of its own, shown
    std::optional<std::pair<double, double>> radii;  // outside and bore of the solid, when not those marked
  };

  // A straight as the pipe run builds it: a new part in its assembly, the
  // annulus extruded from origin along dir, marked STRAIGHT.
  static host::Value straight(const std::string& assy_name, const std::string& name, host::Point3 origin,
                              host::Point3 dir, double length, const PipeMarks& m) {
    using host::List;
    using host::Value;
    Value assy = oli::sd_pathname_to_obj("/" + assy_name);
    if (assy.is_nil()) assy = elan_ui::create_assembly(oli::sd_pathname_to_obj("/"), assy_name);
    Value part = elan_ui::create_part(assy, name);
    Value wp = elan_ui::create_workplane_pt_dir(origin, dir, {.name = "Test_wp", .owner = {}});
    const auto [ro, ri] = m.radii.value_or(std::pair{m.dy / 2, (m.dy - 2 * m.t) / 2});
    ppg_ui::circle({0, 0}, ro);
    ppg_ui::circle({0, 0}, ri);
    elan::extrude({.part = part, .wp = wp, .distance = length, .keep_wp = false});
    List info{"Typ", Value(m.typ), "Standard", Value(m.standard), "Dia1", Value(m.dia), "Dy", Value(m.dy),
              "t", Value(m.t)};
    if (m.len) {
      info.push_back(Value("Len"));
      info.push_back(Value(length));
    }
    oli::sd_attach_item_attribute(part, "FV_INFO", info);
    if (m.color_mark)
      oli::sd_attach_item_attribute(part, "FV_COLOR",
                                    List{"C", m.inst_color ? oli::sd_rgb_to_color(*m.inst_color) : Value(-1)});
    if (m.inst_color) elan_ui::set_part_inst_color(part, Value(*m.inst_color));
    return part;
  }
  static host::Value straight(const std::string& assy_name, const std::string& name, host::Point3 origin,
                              host::Point3 dir, double length, const std::string& standard = "DIN",
                              const std::string& dia = "DN50", double dy = 60.3, double t = 2.9) {
    return straight(assy_name, name, origin, dir, length, PipeMarks{.standard = standard, .dia = dia, .dy = dy, .t = t});
  }

  static host::Value fv(const host::Value& part, const char* key) {
    return oli::sd_inq_item_attribute(part, "FV_INFO", key);
  }

  // The workplanes at the top level of the model.
  static int top_workplanes() {
    int n = 0;
    for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/")))
      if (oli::sd_inq_workplane_p(c)) ++n;
    return n;
  }

  // Every message shown, one a line (what a failed expectation prints).
  static std::string messages() {
    std::string s;
    for (const auto& m : host::ui_log().messages) s += m + "\n";
    return s;
  }
  static bool messages_contain(const std::string& text) {
    for (const auto& m : host::ui_log().messages)
      if (m.find(text) != std::string::npos) return true;
    return false;
  }
  // The data folder in use copied to `to`, one text of one table file in it
  // replaced, and taken as the data folder; false when the file lacks the text.
  static bool use_data_with(const std::filesystem::path& to, const std::string& file, const std::string& text,
                            const std::string& instead) {
    std::filesystem::remove_all(to);
    std::filesystem::copy(host::settings().text("fv_data_path"), to);
    std::ifstream in(to / file);
    std::string t((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t at = t.find(text);
    if (at == std::string::npos) return false;
    t.replace(at, text.size(), instead);
    std::ofstream(to / file) << t;
    host::settings().set("fv_data_path", host::Value(to.string()));
    return true;
  }
  static bool output_contains(const std::string& text) {
    for (const auto& m : host::ui_log().output_box)
      if (m.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  std::string name_;
  std::vector<std::string> modules_;
};
