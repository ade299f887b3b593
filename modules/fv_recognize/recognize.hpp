// The recognition module fv_recognize: four commands that mark parts a
// designer modelled by hand as the application's own valves, clamps, pumps and
// pump suspensions, and two that work with such parts afterwards: damper feet
// from part packages united into a pump body, and a recognised clamp moved or
// share-copied onto a straight pipe.
//
// Every command is a declarative dialog (host/dialog/dialog.hpp). The
// recognition commands write nothing before OK ("Next" for the clamp), check
// every pick first and then replace the part's earlier marks of their kind.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "host/dialog/dialog.hpp"
#include "host/seltype.hpp"
#include "host/value.hpp"

namespace fv_recognize {

using host::dialog::Run;

inline constexpr const char* kModule = "fv_recognize";
// The global setting of the damper-part folder and the site setting it starts from.
inline constexpr const char* kDamperDirSetting = "*damper_parts_directory*";
inline constexpr const char* kDamperDirSite = "damper_parts_directory";

// Registrations, in the order of the module's start-up (module.cpp).
void register_valve_dialog();
void register_clamp_dialog();
void register_pump_dialog();
void register_suspension_dialog();
void register_pkgfiles_list();
void register_damper_feet_dialog();
void register_move_clamp_dialog();

// ---- checks and marks every recognition command shares (marks.cpp) ----

// Shows text as an error and answers false, so that a refusing check reads
// `return refuse("...")`.
bool refuse(const std::string& text);

// The part that owns a face or edge (nil for nil).
host::Value owner_part(const host::Value& item);

// The message for picks that are not distinct items of one part, or nullopt.
// part: the chosen part, or nil to take the part of the first pick.
std::optional<std::string> picks_problem(std::initializer_list<host::Value> picks, const host::Value& part,
                                         const std::string& same_item_text, const std::string& other_part_text);

// The check at OK (and "Next") of two picks that must be two items of one
// part: false after showing why.
bool two_picks_on_one_part(Run& r, const char* a, const char* b, const std::string& same_item_text,
                           const std::string& other_part_text);

// Removes the record name from every item of the part of kind t.
void detach_from_all(const host::Value& part, host::SelType t, std::string_view name);

// A part whose contents may be changed (the filter of part picks).
host::dialog::CheckResult modifiable(Run& r, const host::Value& candidate);

}  // namespace fv_recognize
