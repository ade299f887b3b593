// The modify commands: split a straight at a point or at a distance from a
// reference workplane, unite and bridge-unite two straights, turn flanges,
// tees and valves about their axis, stretch a straight between two elbows.
//
// Each command is a declarative dialog (host/dialog/dialog.hpp); the cut and
// the marks of the pieces are shared by every command that reshapes a straight.
#pragma once

#include <optional>
#include <string>

#include "fv/plant_parts.hpp"
#include "host/dialog/dialog.hpp"
#include "host/value.hpp"

namespace fv_modify {

using host::dialog::Run;

// The two end centres of a part (nullopt unless it has exactly two).
struct Ends {
  host::Point3 e1, e2;
};
std::optional<Ends> ends_of(const host::Value& part);

// The FV_INFO "Typ" of a part as text ("" when absent or a command's own object).
using fv::kind_of;

// Cuts part square to the axis e1->e2 through the foot of at on that axis,
// inside the shown action guard, and the insulation shells round it with it.
// Answers the new pieces, or nullopt when the foot lies at an end (within the
// typed tolerance) or beyond it (refused with kNoPieceCut), the host refused
// the cut (its error text is shown) or the cut would run through a support or
// a nozzle's hole (refused naming it): the part then stays whole.
inline constexpr const char* kNoPieceCut =
    "The split point lies at an end of the straight pipe or beyond it - nothing is split !";
std::optional<host::List> cut_square(const host::Value& part, const Ends& ends, const host::Point3& at);

// After a cut, union or stretch: every piece carries the marks of the
// original part (copied where missing), a stored "Len" is set to the piece's
// own length, the supports and shells that named the original name the piece
// they stand on, and the pieces are reported modified.
void renew_marks(const host::Value& original, const host::List& pieces);

// Empties a persistently highlighted pick and refreshes its field.
void withdraw_pick(Run& r, const char* var, const host::List& keep_highlighted = {});
// The end of a dialog that keeps everything it made: no highlight stays.
host::Value clear_highlights(Run& r);

void register_split_with_ref();
void register_unite_pipe();
void register_bridge_unite();
void register_split_at_pos();
void register_stretch();
void register_object_rotate();


}  // namespace fv_modify

namespace fv_modify {
// The check of a part picked for deletion: only a part that may be changed.
host::dialog::CheckResult modifiable(Run& r, const host::Value& part);
// Empties the pick held in var and deletes its part at once (error text shown).
host::Value delete_part_now(Run& r, const char* var);
}  // namespace fv_modify
