// What stands on a part of the plant, and what every edit that moves or
// rebuilds a part does with it. Standing on a part:
// - a support round a straight (a hanger, rod or recognised clamp: a part of
//   kind HHanger, VHanger, HRod or VRod whose marked faces' centre lies on
//   the straight's axis), or an anchor or guide at a part (its FV_ANCHOR or
//   FV_GUIDE "Id"), read as the stress export reads them;
// - a nozzle on a straight's wall (a straight with an end centre on its axis
//   between its ends), with the hole it is punched into;
// - an insulation shell (its FV_ISO "Id");
// - the part on a branch: met at an end that the edit moves (a tee's branch,
//   a carried nozzle's outer end);
// - the bolts and nuts through a part's holes (a flange pair's), which stand
//   on every part they go through;
// - a thermo element (a designer's part with a cone whose wide end's centre
//   lies on a straight's outside, its axis towards the straight's axis);
// - a label marker (FV_INFO "Typ" "Marker") whose tip lies on a straight's
//   outside;
// - a 3D dimension of a straight: a dimension between the reference blocks
//   of the dimension command that lie on the straight's axis, at its ends'
//   corners.
// Every edit carries each along, keeps it on the part (or the piece) under
// it, divides or reshapes it with the part, punches it again, or refuses
// naming what cannot follow before it changes anything: `follow` is the one
// table of what each edit does with each kind.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/value.hpp"

namespace fv {

enum class Dependant : std::uint8_t { Support, Nozzle, Shell, Branch, Bolting, Thermo, Marker, Dimension };
inline constexpr std::array kDependants{Dependant::Support, Dependant::Nozzle, Dependant::Shell,
                                        Dependant::Branch,  Dependant::Bolting, Dependant::Thermo,
                                        Dependant::Marker,  Dependant::Dimension};

// The edits of parts others stand on.
enum class Edit : std::uint8_t {
  Stretch,     // a straight and its elbows moved square to it
  StretchLeg,  // a straight beyond an elbow lengthened or shortened at the elbow
  Unite,       // a straight grown over the next, which goes
  Bridge,      // the same across a gap
  Split,       // a straight cut in two
  TeeInsert,   // a straight cut for a tee put into it
  TeeMove,     // that tee moved along, the pieces' cut ends with it
  Rotate,      // flanges, tees or valves turned about their axis
  TurnPlaced,  // a part a command is placing turned about its connection
  MoveClamp,   // a clamp (or its assembly) moved onto another straight
  Move,        // any other motion of placed parts: a component's own buttons, the host's moves
  Delete,      // placed parts deleted
  Rebuild,     // a part replaced by one its dialog built in its place (another size, length or direction)
  Reshape,     // a placed part's body changed in place: faces moved, scaled, mirrored, a boolean or section into it
  TakeOver,    // a straight a run took over lengthened or cut back at its end, and given its length back by Back
};
inline constexpr std::array kEdits{Edit::Stretch,    Edit::StretchLeg, Edit::Unite,  Edit::Bridge,     Edit::Split,
                                   Edit::TeeInsert,  Edit::TeeMove,    Edit::Rotate, Edit::TurnPlaced, Edit::MoveClamp,
                                   Edit::Move,       Edit::Delete,     Edit::Rebuild, Edit::Reshape, Edit::TakeOver};

// What an edit does with a kind of dependant.
enum class Follow : std::uint8_t {
  Carried,    // moved with what moves, when everything it stands on moves; refused otherwise
  Kept,       // stays, on the part or the piece under it; refused when none is left under it
  Divided,    // cut with the part, each piece standing on its piece
  Reshaped,   // its end moved with the part's end
  Repunched,  // its hole punched again into the part that takes the old one's place
  Remeasured, // measured again between the part's ends' corners as they are after the edit
  Refused,    // the edit is refused naming it
  None,       // never stands on what the edit changes
};
Follow follow(Edit e, Dependant d);
std::string_view edit_name(Edit e);          // "the stretch"
std::string_view dependant_name(Dependant d);  // "the support"

// A clamp's frame from its marked faces (FV_FACE "Dia"): for each its largest
// circular edge; the first marked face gives the first centre, every later
// one the second centre, the bore axis (the cylindrical face at that edge)
// and, for an arc short of a full circle (a strap clamp's half), the arc's
// middle; the bore's diameter, that of the smallest arc of a marked face
// about the centre of its largest (none for a clamp without one).
struct ClampFrame {
  std::optional<host::Point3> first, second, axis, arc_middle;
  std::optional<double> bore;
};
ClampFrame clamp_frame(const host::Value& part);

// The assembly a command made for the parts of one support that part is one
// of (a hanger's holder, a clamp assembly Move Clamp copied), or nil.
host::Value support_of(const host::Value& part);

// One dependant on one part.
struct Standing {
  Dependant kind = Dependant::Support;
  host::Value on;     // the part it stands on
  host::Value top;    // what moves as one: a support's own assembly, a dimension's annotation, else its part
  host::List parts;   // its parts (a dimension's: its two reference blocks)
  host::List also_on; // the other parts it stands on (the flange a bolt also goes through)
  host::Point3 at{};  // where it meets the part: a clamp's or ring's centre, a nozzle's foot, an end, a hole
  // On a straight: how far along its axis (from its first end centre) it reaches.
  double from = 0, to = 0;
  bool punched = false;  // a nozzle whose hole is punched into the part
  double on_radius = 0;  // a nozzle's pipe: its outside radius
};

// Everything that stands on any of the parts (one entry per dependant and
// part), in tree order; the part on a branch is listed by carried_with only.
std::vector<Standing> standing_on(const host::List& parts);
// The same with `besides` passed over: a part built to take another's place stands on nothing of it.
std::vector<Standing> standing_on(const host::List& parts, const host::List& besides);
// The dimension blocks standing_on has read the place of so far: its work,
// which tests hold flat however many dimensions the plant holds.
std::uint64_t& blocks_read();

// Whether what stood on a part stands on `part`, which takes its place, as
// the model stands now: among what stands on it (a nozzle punched where it
// was punched), or, for what names its part by "Id" (a guide, an anchor, a
// shell), lying along its axis between its ends. `now`: standing_on(part).
bool stands_on_instead(const Standing& s, const host::Value& part, const std::vector<Standing>& now);
// The plant parts placed on `part` at its ends (joined there and placed
// after it; none of `except`), each with the end it meets there.
std::vector<std::pair<host::Point3, host::Value>> joined_at_ends(const host::Value& part, const host::List& except);
// Whether an end of `part` lies at p as the end of `before` there does: of
// the same outside radius (as far as the two parts' levers allow).
bool has_end_like(const host::Value& part, const host::Value& before, const host::Point3& p, double lever);

// What a dependant stands on as the model stands now: its entry of that
// kind among what stands on the straights its parts touch (a nozzle's pipe,
// foot and hole; a support's pipe and clamp centre), or nullopt.
std::optional<Standing> straight_under(const host::Value& top, Dependant kind);
inline std::optional<Standing> nozzle_on(const host::Value& nozzle) { return straight_under(nozzle, Dependant::Nozzle); }

// The bolts and nuts through the holes of the parts alone, one entry per
// part they go through, also_on holding the others of the parts (never a
// part beyond them): what fills the holes of a pair.
std::vector<Standing> bolting_on(const host::List& parts);

// "the support '/Piping1/Support1' on '/Piping1/Straight2'" and the like.
std::string described(const Standing& s);
// The edit's refusal for the lines (one message, each what cannot follow):
// nothing when there are none. Answers whether it refused.
bool refuse_edit(Edit e, const std::vector<std::string>& lines);
// Its text: "The turn is refused: what stands on the parts cannot follow it !"
// and a line each, every line once.
std::string refusal_text(Edit e, const std::vector<std::string>& lines);

// ---- the host's rule ----

// Installs the table as the rule every host action that moves, reshapes or
// deletes placed parts asks (host/part_change.hpp): outside the edits above,
// a motion carries what follows a move and is refused naming what cannot; a
// reshape is judged by judge_reshape and measures the dimensions again; a
// deletion takes the shells of what it deletes along and is refused naming
// the supports, nozzles and bolts that would be left on nothing; the tools
// of a union leave what stood on them to the blank, their marks naming it.
void install_standing_rule();
// An edit of the table in progress: it has asked the table itself for what
// it moves, reshapes and deletes, and the host's rule leaves its actions to
// it while the scope lasts.
class EditScope {
public:
  EditScope();
  ~EditScope();
  EditScope(const EditScope&) = delete;
  EditScope& operator=(const EditScope&) = delete;
};

// What stands on the parts, read before their bodies change in place: the
// judge answers the lines of what no longer stands on them as they are then
// (its entry gone, a punched nozzle's hole filled, a straight's axis or
// outside changed under it, an end another part meets moved or resized); a
// nozzle not punched before may be punched by the change.
std::function<std::vector<std::string>()> judge_reshape(const host::List& parts);

// ---- rigid motions: what moves with the parts ----

// A rigid motion: whether it leaves a point where it is, and the host action
// making it (throws the host's error).
struct Motion {
  std::function<bool(const host::Point3&)> keeps;
  std::function<void(const host::Value&)> apply;
};
Motion translation(const host::Point3& dir, double length);
Motion rotation(const host::Point3& origin, const host::Point3& dir, double angle);

// What moves with parts in a rigid motion: the tops of every dependant that
// can follow (and of what stands on those in turn), or, for those that
// cannot, the lines naming them. `reshaped`: parts the edit changes itself
// at the ends the motion moves (a stretch's legs).
struct Carried {
  host::List tops;
  std::vector<std::string> refusals;
};
Carried carried_with(Edit e, const host::List& parts, const Motion& m, const host::List& reshaped = {});
// The parts and what is carried with them moved by m in one host action
// (the error shown); false when it failed, nothing then moved.
bool move_with(const host::List& parts, const Carried& c, const Motion& m);

// ---- edits of a straight along its own axis ----

// Those of deps (on a straight) that a cut at `s` along its axis runs through,
// as refusal lines: a support's clamp, a nozzle's hole.
std::vector<std::string> cut_through(Edit e, const std::vector<Standing>& deps, double s);
// Those of deps that no longer stand on the straight when it reaches only
// from lo to hi along its axis (or nothing is left of it between gap_lo and
// gap_hi), as refusal lines.
std::vector<std::string> left_without_pipe(Edit e, const std::vector<Standing>& deps, double lo, double hi);
std::vector<std::string> in_gap(Edit e, const std::vector<Standing>& deps, double gap_lo, double gap_hi);

// Cuts every shell of deps that reaches across the plane through foot with
// that normal, each piece carrying the shell's marks and look (the caller
// then names the pieces' pipes, refer_to_pieces); the host's error shown for
// one that cannot be cut, which stays whole. Answers the pieces made.
host::List divide_shells(const std::vector<Standing>& deps, const host::Point3& foot, const host::Point3& normal);
// The end face of each shell of deps whose end lies at the point: what moves
// with the pipe's end face there.
host::List shell_ends_at(const std::vector<Standing>& deps, const host::Point3& end);
// Takes what lies between a and b (points on the straight's axis) out of
// every shell of deps that reaches there: cut at both, the piece between
// deleted (a tee's gap).
void take_gap_out_of_shells(const std::vector<Standing>& deps, const host::Point3& a, const host::Point3& b);

// A straight grown at `inner` along dir over the straight it took up: the
// shell of `onto` (read before) whose end lies at `inner` grows over the gap
// and the shells of `taken` beyond it, which go, so that one shell runs
// along the united straight. Nothing changes unless both were insulated.
void join_shells(const std::vector<Standing>& onto, const std::vector<Standing>& taken, const host::Point3& inner,
                 const host::Point3& dir);

// A straight's end at `end` moved by shift along dir (a face move along its
// axis: the straight grows or shrinks there). What stands on it stays within
// what is left of it, an anchor at that end moves with the end, and its
// shells' end faces there move with its own.
struct EndMove {
  std::vector<std::string> refusals;  // what would be left without pipe
  host::List shell_faces;             // to move with the straight's end face
  host::List carried;                 // to translate with the end
};
EndMove end_moves(Edit e, const host::Value& straight, const host::Point3& end, const host::Point3& dir,
                  double shift);

// ---- after an edit ----

// The dimensions of deps (on straights) measured again: each reference
// block moved along its straight's axis to the corner at that end as the
// plant stands now (an elbow's corner, else the end's centre), the text the
// new length. Answers the dimensions measured again.
host::List remeasure(const std::vector<Standing>& deps);
// The same for every dimension standing on the straights.
host::List remeasure_on(const host::List& straights);

// The supports, nozzles and thermo elements of deps whose own assembly (or part) stands in
// `from` (a run's assembly) go into `to`, the assembly of the part they now
// stand on, with the branch placed on a nozzle's end in `from` and the
// supports on it: they belong to its run and are exported with it. Answers
// what went into `to`.
host::List follow_into(const std::vector<Standing>& deps, const host::Value& from, const host::Value& to);
// Points the Id marks (FV_GUIDE, FV_ANCHOR, a shell's FV_ISO) on the parts at the part they
// now stand on.
void stand_on(const host::List& parts, const host::Value& part);

}  // namespace fv
