// The export dialog "Export Stresslink": the file name (which writes the
// head), the assembly (which takes the inventory and writes the block head),
// the number of parts found, and the start face (which writes the layout).
#include "host/dialog/hostops.hpp"
#include "host/error.hpp"
#include "host/files.hpp"
#include "host/registry.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "stresslink.hpp"

namespace stresslink {

using host::List;
using namespace host::dialog;

ExportState& state(Run& r) { return r.locals<ExportState>(); }

namespace {

// A file the designer asked for that could not be written is refused, as
// any failed action is, so that a journal writing it fails.
void write_failed(Run& r, const char* var, const std::exception& e) {
  host::show_refusal(e.what());
  r.set(var, Value());
  r.value_to_gui(var);
}

// A new file starts a new export: the state is fresh, the start face waits
// for an assembly entered for this file.
Value on_fname(Run& r, bool) {
  const Value typed = r.get("fname");
  ExportState& s = state(r);
  s = ExportState{};
  s.filename = file_name_for(typed.is_text() ? typed.as_text() : std::string());
  const Value start = host::settings().get("*start_node_nr*");
  s.node_nr = start.is_int() ? start.as_int() : 10;
  r.set("fname", Value(s.filename));
  r.value_to_gui("fname");
  r.set("hmanyobj", Value());
  r.value_to_gui("hmanyobj");
  r.set("start_part", Value());
  r.set_enabled("start_part", false);
  try {
    start_file(s);
  } catch (const std::exception& e) {
    s.filename.clear();
    write_failed(r, "fname", e);
  }
  return {};
}

// A stage that cannot write reports the host's error; the file keeps the
// last good stage.
Value guarded(Run& r, void (*stage)(Run&), const char* var) {
  try {
    stage(r);
  } catch (const std::exception& e) {
    write_failed(r, var, e);
  }
  return {};
}

Value on_assembly(Run& r, bool) { return guarded(r, take_inventory, "a_assy"); }
Value on_start(Run& r, bool) { return guarded(r, start_layout, "start_part"); }

// The inventory read again (a command ran on top of the dialog, a load)
// before a walk was written: the file starts again with a fresh state and
// the assembly's parts, ends and supports are taken where they stand now;
// an assembly gone is asked for again.
Value reread_inventory(Run& r) {
  ExportState& s = state(r);
  if (!s.inventory_taken || !s.sec_list.empty()) return {};
  on_fname(r, true);
  if (!r.get("a_assy").is_nil() && !state(r).filename.empty()) on_assembly(r, true);
  return {};
}

Value file_browser_shown;  // the chooser's flag, created once at load

}  // namespace

void register_dialog() {
  host::functions().define(
      "pers::fv_export_to_stresslink-fname-show-input-tool",
      [](const List&) -> Value {
        if (file_browser_shown.truthy()) return {};
        file_browser_shown = Value(true);
        host::ui_log().record("frame2-ui::show-file-browser", [&] {
          return List{Value::kw("initialdirectory"), host::settings().get("fv_stresslink_export_dir"),
                      Value::kw("initialpattern"),   Value("*.mbf"),
                      Value::kw("direction"),        Value::kw("output"),
                      Value::kw("add-suffix"),       Value(true)};
        });
        return {};
      },
      "stresslink");
  host::functions().define(
      "pers::fv_export_to_stresslink-fname-hide-input-tool",
      [](const List&) -> Value {
        file_browser_shown = Value();
        host::ui_log().record("frame2-ui::hide-file-browser");
        return {};
      },
      "stresslink");

  DialogDef d;
  d.name = kCommand;
  d.title = "Export Stresslink";
  d.sensitivity = true;
  d.declare_locals<ExportState>();
  d.reread = reread_inventory;
  Var fname = text("fname", "Fname").types("filename", "filename").required().output_file(file_name_for).on_input(on_fname);
  fname.tool({"pers::fv_export_to_stresslink-fname-show-input-tool",
              "pers::fv_export_to_stresslink-fname-hide-input-tool", true});
  d.vars = {
      fname,
      select("a_assy", "Assembly", {host::SelType::Assembly}, "assembly")
          .required()
          .satisfies([](Run&, const Value& a) {
            return oli::sd_inq_obj_contents_read_only_p(a) ? CheckResult::refused() : CheckResult::ok();
          })
          .ask("Select assembly to export to STRESSLINK")
          // Only an accepted assembly opens the start part: a refused pick
          // leaves the prompt where it was.
          .then_queue([](Run& r) { return r.enabled("start_part", false) ? Value::kw("start_part") : Value(); })
          .on_input(on_assembly),
      display("hmanyobj", "Objects").types("display-only", "string"),
      select_position("start_part", "Start_Part", {host::SelType::Face}, "face")
          .types("face", "defundef")
          .required()
          .hilite()
          .on_input(on_start),
  };
  d.dependents["fname"] = {refresh("fname", "val sens")};
  d.dependents["a_assy"] = {refresh("a_assy", "val sens"), refresh("hmanyobj"), refresh("start_part", "sens")};
  d.dependents["start_part"] = {refresh("start_part", "val sens")};
  d.dependents["hmanyobj"] = {refresh("hmanyobj")};
  // A refused name shows the chooser again.
  d.gui_extra = {{"pers::fv_export_to_stresslink-check-fname->repeat", [] {
                    host::ui_log().record("pers::update-input-tool-ui", [&] {
                      return host::List{Value(kCommand), Value::kw("fname"), Value::kw("show")};
                    });
                    return Value();
                  }}};
  d.on_init = [](Run& r) -> Value {
    r.set_enabled("start_part", false);
    return {};
  };
  d.on_ok = [](Run& r) -> Value {
    const Value assy = r.get("a_assy");
    if (!assy.is_nil()) pers::set_path_modified(List{assy});
    return {};
  };
  register_dialog(std::move(d));
}

}  // namespace stresslink
