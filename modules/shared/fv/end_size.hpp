// The size a part was built with at one of its ends, as its FV_INFO records
// it, and the one rule for what a command builds against it: every command
// that connects a part to an open end, or takes a part's data over, reads the
// end's size here and builds it, or says why it cannot.
//
// The record: "Dia1" with "Dy" and "t" (straights, elbows, caps, valves;
// flanges record no wall), or with "Dy1" and "t1" (tees, reducers); a tee's or
// reducer's second end "Dia2", "Dy2", "t2". The key alone never tells the size:
// a straight typed 100 x 5 records "Dia1" "DN100" beside "Dy" 100.
//
// The rule (fit_size), against what the command builds now and what its table
// offers for the end's key:
//   - the same outside diameter and wall (or no wall where the part has none),
//     or sizes the designer typed of the end's outside diameter (their wall is
//     his choice): nothing changes;
//   - a table row of the key with the end's outside diameter and wall: that
//     row's wall choice (table sizes, "Edited" 0);
//   - else, where the command types sizes (Typing::Both), the end's sizes
//     typed; where it types the wall alone (Typing::Wall), the end's wall typed
//     on the table's outside diameter when that is the end's ("Edited" 1);
//   - else the connection is refused, naming the end and its size
//     (size_refusal); a take-over keeps what it has and says what it could not
//     take. Never is another outside diameter built at the weld.
// Outside diameters and walls are compared at the host's numeric tolerance.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fv/typed_sizes.hpp"
#include "host/dialog/dialog.hpp"
#include "host/value.hpp"

namespace fv {

struct EndSize {
  std::string key;              // nominal diameter ("DN100"); empty when none is recorded
  std::optional<double> dy, t;  // outside diameter and wall the end was built with
};

// The size of part at its end 1 ("Dia1", "Dy" or else "Dy1", "t" or else "t1")
// or its end 2 ("Dia2", "Dy2", "t2"). Numbers may be recorded as texts.
EndSize end_size(const host::Value& part, int end = 1);
// "100.0 x 5.0 (DN100)": without the wall when none is recorded, without the
// key when there is none.
std::string shown_size(const EndSize& size);

// What a command builds beyond its table rows.
enum class Typing { None, Wall, Both };

// What a command builds at the end it meets, once the end's key is its own.
struct BuiltSize {
  std::optional<double> dy, t;     // the outside diameter and wall it builds now
  std::optional<double> table_dy;  // the outside diameter of its table rows of the key
  std::vector<double> walls;       // their walls in choice order; empty for a part without wall
  Typing typing = Typing::None;
  bool typed = false;              // it builds sizes the designer typed (Edit on)
};

struct SizeFit {
  enum class Kind {
    Same,     // it builds the end's size already
    Table,    // its table sizes of the held wall choice (it leaves typed sizes)
    Choice,   // the wall choice at position
    Typed,    // the typed sizes dy and t
    Refused,  // it cannot build the end's size
  } kind = Kind::Same;
  std::size_t position = 0;
  double dy = 0, t = 0;
};
SizeFit fit_size(const EndSize& end, const BuiltSize& built);

// How a command builds a fit: its table mode with the held wall choice, a wall
// choice, typed sizes. Each runs through the dialog (its handlers run).
struct SizeTaking {
  BuiltSize built;
  std::function<void()> table;
  std::function<void(std::size_t position)> choose;
  std::function<void(double dy, double t)> type;
};
// Builds the fit of end through taking; answers the fit (Refused: nothing done).
SizeFit take_size(const EndSize& end, const SizeTaking& taking);

// The cells of a command whose sizes are a wall choice of its table or typed
// under Edit (straight, elbow, cap), by name.
struct EditCells {
  std::string dy = "dy", t = "t1", edit = "editp", choice = "t1_do";
  host::Value edit_off;                   // the value Edit takes when it is left (nil or false)
  std::vector<std::string> table_fields;  // hidden while sizes are typed ("dy_do", "t1_do")
  std::vector<std::string> kept_typed;    // typed fields shown with the value they hold ("rad")
};
// Its taking, typing both sizes: table mode by leaving Edit, a choice by its
// position, typed sizes by Edit on with the mark set.
SizeTaking edit_size_taking(host::dialog::Run& r, const EditCells& cells, EditedMark& mark,
                            std::optional<double> table_dy, std::vector<double> walls);

// "The end of Straight1 is 100.0 x 5.0 (DN100), a size the tee table does not
// have: no tee is placed there !" (table "tee table", tail "no tee is placed
// there").
std::string size_refusal(const host::Value& part, const EndSize& end, std::string_view table,
                         std::string_view tail);
// "Straight1 is 100.0 x 5.0 (DN100), a size the flange table does not have:
// its size is not taken over !"
std::string size_not_taken(const host::Value& part, const EndSize& end, std::string_view table);

}  // namespace fv
