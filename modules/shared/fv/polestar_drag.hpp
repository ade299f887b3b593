// The drag of a dialog's polestar pick (variable polestar_pick1): the two
// callbacks the host calls by name during the drag, `destroy-feedback`, the
// live preview the drag moves and the position read back from it. The pipe
// run and the stretch drag their anchor with this one code.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/dialog/dialog.hpp"
#include "host/value.hpp"

namespace fv {

// "pers::<command>-polestar_pick1-quickview-action" and "...-feedback-update".
std::string polestar_quickview_action(std::string_view command);
std::string polestar_feedback_update(std::string_view command);

// Defines the command's two drag callbacks and, when the host layer has none,
// `destroy-feedback` (ends every feedback handle it is given, at any depth).
void register_polestar_drag_callbacks(std::string_view command, std::string_view module);

// The quickview of the command's polestar pick (kind :qv_lisp, its action).
host::Value create_polestar_quickview(std::string_view command);
// The option :polestar_pick1: the preview made, the drag context entered.
host::Value prepare_polestar_pick(host::dialog::Run& r);
// The after-input of polestar_pick1: hands the drag context back (unless
// without_feedback) and answers the quickview when a drag result and its
// preview are both there, else nil.
host::Value finish_polestar_drag(host::dialog::Run& r, bool without_feedback);
// The dragged translation the quickview reports, or nullopt.
std::optional<host::Point3> quickview_translation(const host::Value& quickview);
// anchor1 plus the dragged translation, or nil.
host::Value get_quickview_position1(host::dialog::Run& r, const host::Value& quickview);

}  // namespace fv
