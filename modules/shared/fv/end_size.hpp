// What a part is at one of its ends, read from its record, and the one rule for
// what a command builds against it: every command that connects a part to an
// open end, takes a part's data over or continues a run from it reads the end
// here (end_size: key, outside diameter, wall, pipe type, colour), finds its
// own key for it (table_key) and builds its size (fit_size), or says why it
// cannot. No command reads an end's sizes or key from the record itself.
//
// The record: "Dia1" with "Dy" and "t" (straights, elbows, caps, valves;
// flanges record no wall), or with "Dy1" and "t1" (tees, reducers); a tee's or
// reducer's second end "Dia2", "Dy2", "t2"; "Standard" names the part's norm.
// The key alone never tells the size: a straight typed 100 x 5 records "Dia1"
// "DN100" beside "Dy" 100. Nor does a recorded key alone name the size: an end
// is called by the key its pipe type's table gives its outside diameter (a
// DIN end of 88.9 is DN80, whatever dialog built it), and keeps the recorded
// key only where that table has no row of its outside diameter.
//
// Keys of two standards are never compared as numbers: a cap, whose table is
// of a norm of its own, takes the key of its rows of the end's outside
// diameter (an ANSI 10" end is no DN10), or refuses.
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

struct PipeType;

struct EndSize {
  std::string key;              // nominal diameter ("DN100"); empty when none is recorded
  std::optional<double> dy, t;  // outside diameter and wall the end was built with
  const PipeType* type = nullptr;  // the pipe type its "Standard" names; nullptr for a norm of its own
  host::Value color;            // the part's own colour, an RGB point (fv::own_color); nil for none
  host::Value unread_wall;      // the wall as recorded where it is no number (t stays empty); nil otherwise
};

// What part is at its end 1 ("Dia1", "Dy" or else "Dy1", "t" or else "t1") or
// its end 2 ("Dia2", "Dy2", "t2"), the key being size_key's. Numbers may be
// recorded as texts.
EndSize end_size(const host::Value& part, int end = 1);
// The end of a tee or reducer whose recorded outside diameter ("Dy1", else
// "Dy2") equals dy at the numeric tolerance; nullopt when neither does.
std::optional<EndSize> end_of_diameter(const host::Value& part, double dy);
// The key of a size in the straight-pipe table of a pipe type: recorded where
// its rows of that key have the outside diameter dy, else the first key whose
// rows have it, else recorded (a size the table lacks keeps the key it was
// typed under). Without a type or dy: recorded.
std::string size_key(const PipeType* type, std::optional<double> dy, const std::string& recorded);

// The key a part built to the outside diameter dy records at that end: the
// size_key of the pipe type a dialog's type choice names, the dialog's key
// where the table lacks the size (or the type is none).
host::Value key_of_built(const host::Value& type, double dy, const host::Value& key);

// The keys a command's table offers and what it knows of them.
struct KeyTable {
  const std::vector<std::string>* keys = nullptr;  // in table order
  // For a table of a norm of its own (caps): the outside diameter of its rows
  // of a key, by which it meets an end; unset where an end's key is its key.
  std::function<std::optional<double>(const std::string& key)> diameter;
  // Its outside diameters are the pipe's rounded to this step (whole
  // millimetres: 1); 0 where they are the pipe's own.
  double rounding = 0;
  // The table's own spelling of an end's key ("DN300" -> "300"); empty when it
  // has none. Unset: the key itself.
  std::function<std::string(const std::string& end_key)> spelled;
};
// Whether a table outside diameter stands for the outside diameter dy: equal
// at the numeric tolerance, or dy rounded to the table's step.
bool diameter_meets(double table_dy, double dy, double rounding = 0);
// The command's key for the end, of the keys its table lists: the end's key
// (as the table spells it); for a table that meets ends by their outside
// diameter, of its keys whose rows have the end's, the end's own, else the
// first, and the end's key only where none has it (a typed size); else
// nullopt (the command's "not available" message follows). Keys are never
// compared as numbers: an inch key "10" is no DN10.
std::optional<std::string> table_key(const EndSize& end, const KeyTable& table);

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
  double rounding = 0;             // its table rounds the pipe's outside diameter to this step (KeyTable)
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
  // Table, Choice: the table's rows round the end's outside diameter; the part
  // is built to dy, the end's, with the table's other sizes ("Edited" 0).
  bool rounded = false;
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
