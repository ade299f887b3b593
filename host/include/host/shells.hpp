// Dialog shells: small windows a module builds from controls (areas, grid
// areas, labels, colour buttons), such as a colour legend. Headless, every
// shell is a tree of controls that tests read back and `fluvane shell` draws
// as text.
//
// Rules:
//  - Creating a shell named S also makes its host control "S-DS" (the
//    window's frame) and its top area "S-AA"; destroying "S-DS" (or S)
//    removes the window with every control below it.
//  - Control names are unique: creating a control under a taken name, or
//    under a parent that does not exist, is a HostError.
//  - Destroying a control that does not exist is no error (answers nil).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/enumeration.hpp"
#include "host/value.hpp"

namespace host {

enum class ControlKind : std::uint8_t { Frame, Shell, Area, GridArea, Label, ColorButton };

// The kinds as model files name them.
inline constexpr Enumeration kControlKinds{
    "control kind", std::array{Enumerated<ControlKind>{ControlKind::Frame, "frame"},
                               Enumerated<ControlKind>{ControlKind::Shell, "shell"},
                               Enumerated<ControlKind>{ControlKind::Area, "area"},
                               Enumerated<ControlKind>{ControlKind::GridArea, "grid-area"},
                               Enumerated<ControlKind>{ControlKind::Label, "label"},
                               Enumerated<ControlKind>{ControlKind::ColorButton, "colorbutton"}}};

struct Control {
  std::string id;
  ControlKind kind = ControlKind::Frame;
  std::string parent;  // "" for a window's frame
  std::string title;   // shell and area titles, label texts
  std::string color;   // colour buttons: "#RRGGBB"
  PList options;       // the remaining keyword options as given (:x :y :width :height :pin ...)
};

class Shells {
public:
  const Control* find(std::string_view id) const;
  // The controls below id (children first in creation order, depth first).
  std::vector<const Control*> below(std::string_view id) const;
  bool shown(std::string_view shell) const;
  const std::vector<Control>& controls() const { return controls_; }
  // Every shown shell drawn as text lines (title, areas, rows of labels and colours).
  std::string render() const;

  // The operations behind the oli:: calls.
  Control& add(Control c);
  Control* get(std::string_view id);
  bool destroy(std::string_view id);
  void show(std::string_view shell, bool on);
  void clear();

private:
  std::vector<Control> controls_;
  std::vector<std::string> shown_;
};

Shells& shells();

}  // namespace host

namespace oli {
// options: keyword/value pairs as the module passes them (:title "Color Table" :pin t ...).
host::Value sd_create_dialog_shell(std::string_view id, const host::PList& options = {});
host::Value sd_append_area(std::string_view id, std::string_view parent, const host::PList& options = {});
host::Value sd_append_grid_area(std::string_view id, std::string_view parent, const host::PList& options = {});
host::Value sd_create_label_control(std::string_view id, std::string_view parent, const host::PList& options = {});
host::Value sd_set_control_title(std::string_view id, std::string_view title);
host::Value sd_create_colorbutton_control(std::string_view id, std::string_view parent,
                                          const host::PList& options = {});
// color: "#RRGGBB".
host::Value sd_set_colorbutton_color(std::string_view id, std::string_view color);
host::Value sd_show_dialog_shell(std::string_view id);
host::Value sd_destroy_control(std::string_view id);
}  // namespace oli
