/*
 * Keeps a registry of dialog controls and prints the shown dialogs as text. Controls sit in one
 * flat list in creation order and form a tree through the parent name each one carries; a second
 * list holds the names of the shown shells. The oli functions create, change, show and destroy
 * controls through the single Shells object. A parent has to be added before its children, which
 * also keeps the tree free of cycles.
 */
#include "host/shells.hpp"

#include <algorithm>
#include <functional>
#include <sstream>

#include "host/error.hpp"
#include "host/ui.hpp"

namespace host {

namespace {

// A missing or non-text option gives an empty string rather than an error.
std::string text_option(const PList& o, const char* key) {
  const Value& v = plist_get(o, Value::kw(key));
  return v.is_text() ? v.as_text() : std::string();
}

}  // namespace

Shells& shells() {
  static Shells s;
  return s;
}

// The pointer leads into controls_, so do not hold it across add, destroy or clear.
const Control* Shells::find(std::string_view id) const {
  for (const auto& c : controls_)
    if (c.id == id) return &c;
  return nullptr;
}

Control* Shells::get(std::string_view id) {
  for (auto& c : controls_)
    if (c.id == id) return &c;
  return nullptr;
}

// Depth first: each control comes before its own children, and siblings keep creation order. The
// starting control is not included. The recursion ends because add refuses a parent that does not
// exist yet.
std::vector<const Control*> Shells::below(std::string_view id) const {
  std::vector<const Control*> out;
  std::function<void(std::string_view)> walk = [&](std::string_view parent) {
    for (const auto& c : controls_)
      if (c.parent == parent) {
        out.push_back(&c);
        walk(c.id);
      }
  };
  walk(id);
  return out;
}

bool Shells::shown(std::string_view shell) const {
  return std::find(shown_.begin(), shown_.end(), shell) != shown_.end();
}

// All checks run before the insertion, so a refused control leaves the registry unchanged. Names
// are unique across all kinds of control.
Control& Shells::add(Control c) {
  if (c.id.empty()) throw HostError("A control needs a name");
  if (find(c.id)) throw HostError("Control '" + c.id + "' exists already");
  if (!c.parent.empty() && !find(c.parent)) throw HostError("Control '" + c.parent + "' does not exist");
  controls_.push_back(std::move(c));
  return controls_.back();
}

bool Shells::destroy(std::string_view id) {
  const Control* c = find(id);
  if (!c) return false;
  // A shell goes with its frame.
  std::string root = c->kind == ControlKind::Shell && !c->parent.empty() ? c->parent : std::string(id);
  // Names are copied before anything is erased, since erasing disturbs the controls that the
  // pointers from below refer to. For a shell "A" inside "A-DS" the root is "A-DS", and the list
  // then holds the frame, "A" and everything under it.
  std::vector<std::string> gone{root};
  for (const Control* d : below(root)) gone.push_back(d->id);
  std::erase_if(controls_, [&](const Control& x) {
    return std::find(gone.begin(), gone.end(), x.id) != gone.end();
  });
  std::erase_if(shown_, [&](const std::string& s) { return std::find(gone.begin(), gone.end(), s) != gone.end(); });
  return true;
}

// Removing the name first keeps it in the list at most once. Showing a shell again moves it to the
// end, so it is rendered last.
void Shells::show(std::string_view shell, bool on) {
  std::erase(shown_, std::string(shell));
  if (on) shown_.emplace_back(shell);
}

void Shells::clear() {
  controls_.clear();
  shown_.clear();
}

std::string Shells::render() const {
  std::ostringstream out;
  for (const auto& s : shown_) {
    const Control* shell = find(s);
    if (!shell) continue;
    out << "[" << shell->title << "]\n";
    for (const Control* c : below(s)) {
      if (c->kind == ControlKind::GridArea || (c->kind == ControlKind::Area && !c->title.empty())) out << "  " << c->title << "\n";
      // A label ends without a line break so that a colour button after it finishes the line:
      // label "Pipe" and colour "red" give "    Pipe  red".
      if (c->kind == ControlKind::Label) out << "    " << c->title;
      if (c->kind == ControlKind::ColorButton) out << "  " << c->color << "\n";
    }
  }
  return out.str();
}

}  // namespace host

namespace oli {

using host::Control;
using host::ControlKind;
using host::PList;
using host::Value;

// Creates three controls: frame "<id>-DS", the shell itself inside it, and area "<id>-AA" inside
// the shell. The order matters because add insists on an existing parent. The shell alone receives
// the options and the title.
Value sd_create_dialog_shell(std::string_view id, const PList& options) {
  auto& s = host::shells();
  const std::string name(id);
  s.add({name + "-DS", ControlKind::Frame, "", "", "", {}});
  s.add({name, ControlKind::Shell, name + "-DS", host::text_option(options, "title"), "", options});
  s.add({name + "-AA", ControlKind::Area, name, "", "", {}});
  host::ui_log().record("oli::sd-create-dialog-shell", [&] { return host::List{Value(name)}; });
  return Value(name);
}

namespace {

// Shared by the four creating functions below, which differ in kind alone. An empty or used name
// or an unknown parent raises HostError in add.
Value append(ControlKind kind, std::string_view id, std::string_view parent, const PList& options) {
  host::shells().add({std::string(id), kind, std::string(parent), host::text_option(options, "title"),
                      "", options});
  return Value(std::string(id));
}

}  // namespace

Value sd_append_area(std::string_view id, std::string_view parent, const PList& options) {
  return append(ControlKind::Area, id, parent, options);
}

Value sd_append_grid_area(std::string_view id, std::string_view parent, const PList& options) {
  return append(ControlKind::GridArea, id, parent, options);
}

Value sd_create_label_control(std::string_view id, std::string_view parent, const PList& options) {
  return append(ControlKind::Label, id, parent, options);
}

Value sd_create_colorbutton_control(std::string_view id, std::string_view parent, const PList& options) {
  return append(ControlKind::ColorButton, id, parent, options);
}

Value sd_set_control_title(std::string_view id, std::string_view title) {
  Control* c = host::shells().get(id);
  if (!c) throw host::HostError("Control '" + std::string(id) + "' does not exist");
  c->title = std::string(title);
  return true;
}

// The colour is kept as plain text and rendered as given, without a check of its form.
Value sd_set_colorbutton_color(std::string_view id, std::string_view color) {
  Control* c = host::shells().get(id);
  if (!c || c->kind != ControlKind::ColorButton) throw host::HostError("No colour button '" + std::string(id) + "'");
  c->color = std::string(color);
  return true;
}

// The kind is checked here because Shells::show accepts any name.
Value sd_show_dialog_shell(std::string_view id) {
  const Control* c = host::shells().find(id);
  if (!c || c->kind != ControlKind::Shell) throw host::HostError("No dialog shell '" + std::string(id) + "'");
  host::shells().show(id, true);
  host::ui_log().record("oli::sd-show-dialog-shell", [&] { return host::List{Value(std::string(id))}; });
  return true;
}

// An unknown name gives an empty Value instead of the error raised by the setters above.
Value sd_destroy_control(std::string_view id) { return host::shells().destroy(id) ? Value(true) : Value(); }

}  // namespace oli
