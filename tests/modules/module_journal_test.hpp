// The fixture of the journal-driven command tests: a host started with the
// modules a command needs, journal text run as a designer types it, and the
// straights the pipe run would have built for the command to connect to.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/dialog/engine.hpp"
#include "host/journal.hpp"
#include "host/kernel.hpp"
#include "host/module.hpp"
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
  }

  // Runs journal text; answers the number of errors (inputs refused included).
  int run(const std::string& text) {
    host::JournalRunner r;
    r.set_stop_on_error(false);
    return r.run_text(text, name_ + ".jou");
  }

  // A straight as the pipe run builds it: a new part in its assembly, the
  // annulus extruded from origin along dir, marked STRAIGHT.
  static host::Value straight(const std::string& assy_name, const std::string& name, host::Point3 origin,
                              host::Point3 dir, double length, const std::string& standard = "DIN",
                              const std::string& dia = "DN50", double dy = 60.3, double t = 2.9) {
    using host::List;
    using host::Value;
    Value assy = oli::sd_pathname_to_obj("/" + assy_name);
    if (assy.is_nil()) assy = elan_ui::create_assembly(oli::sd_pathname_to_obj("/"), assy_name);
    Value part = elan_ui::create_part(assy, name);
    Value wp = elan_ui::create_workplane_pt_dir(origin, dir, {.name = "Test_wp", .owner = {}});
    ppg_ui::circle({0, 0}, dy / 2);
    ppg_ui::circle({0, 0}, (dy - 2 * t) / 2);
    elan::extrude({.part = part, .wp = wp, .distance = length, .keep_wp = false});
    oli::sd_attach_item_attribute(
        part, "FV_INFO",
        List{"Typ", "STRAIGHT", "Standard", Value(standard), "Dia1", Value(dia), "Dy", Value(dy), "t", Value(t)});
    oli::sd_attach_item_attribute(part, "FV_COLOR", List{"C", Value(-1)});
    return part;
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

  static bool messages_contain(const std::string& text) {
    for (const auto& m : host::ui_log().messages)
      if (m.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  std::string name_;
  std::vector<std::string> modules_;
};
