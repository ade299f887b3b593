// The part report: the temperature and pressure lines, then one block per
// known kind between two rules of 54 "=".
#include <string>
#include <string_view>

#include "fv/connection.hpp"
#include "fv/parts.hpp"
#include "fv/pipe_types.hpp"
#include "fv/plant_parts.hpp"
#include "host/format.hpp"
#include "host/number.hpp"
#include "host/text.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "inquire.hpp"

namespace fv_inquire {

using host::List;
using host::Point3;
using host::Value;

namespace {

// Turns one picked part into text lines in the output box. report_part first lets name_own_object
// answer for objects that commands made themselves, then reads the part's kind and its "Standard"
// and picks a block from them. The block functions share a Report, which reads the part's FV_INFO
// attribute on demand, and the Row tables, which translate the standard into a family and a table
// file name. Nothing is cached between picks, and the model is only read.
const char* const kOpening = "====================================================== ~%";
// Starts with a line break of its own, as kEdited does, so the rows before it need not end with
// one.
const char* const kClosing = "~%====================================================== ~%";
const char* const kEdited = "~%*** Warning : Dimensions are non-standard ! ***";

// One table row: the "Standard" text, the family shown, the table file.
struct Row {
  // The key of the row: row_of compares it as whole text, so it must match the recorded "Standard"
  // letter for letter.
  const char* standard;
  const char* family;
  // Only printed as the data file of the part; the report does not open it.
  const char* file;
};

// Keyed by family name, not by norm, because family_row first reduces a norm such as "DIN 2448" to
// its family "DIN".
constexpr Row kStraights[] = {{"DIN", "DIN", "pipdat11.dat"},
                              {"ANSI", "ANSI", "pipdat21.dat"},
                              {"Stainless Metric", "Stainless Metric", "pipdat102.dat"},
                              {"Stainless ISO", "Stainless ISO", "pipdat100.dat"},
                              {"Stainless ANSI", "Stainless ANSI", "pipdat101.dat"}};
constexpr Row kElbows[] = {{"DIN", "DIN", "pipdat12.dat"},
                           {"ANSI", "ANSI", "pipdat22.dat"},
                           {"Stainless Metric", "Stainless Metric", "pipdat104.dat"},
                           {"Stainless ISO", "Stainless ISO", "pipdat105.dat"},
                           {"Stainless ANSI", "Stainless ANSI", "pipdatxxx.dat"}};
// Keyed by the norm itself. "ANSI B 16-9-1978" and "ANSI xxx" are also keys of kTees, so for these
// two the standard alone does not tell a reducer from a tee; report_part then looks at the kind as
// well. A new key found in both tables must join that test.
constexpr Row kReducers[] = {{"DIN 2616", "DIN", "pipdat13.dat"},
                             {"ANSI B 16-9-1978", "ANSI", "pipdat23.dat"},
                             {"AVi 5173", "Stainless Metric", "pipdat106.dat"},
                             {"AVi 5173-I", "Stainless ISO", "pipdat109.dat"},
                             {"ANSI xxx", "Stainless ANSI", "pipdatxxx.dat"}};
// Shares two keys with kReducers, but with other files: "ANSI B 16-9-1978" gives pipdat26.dat here
// and pipdat23.dat there.
constexpr Row kTees[] = {{"DIN 2615", "DIN", "pipdat167.dat"},
                         {"ANSI B 16-9-1978", "ANSI", "pipdat26.dat"},
                         {"AVi 5162", "Stainless Metric", "pipdat111.dat"},
                         {"AVi 5162-I", "Stainless ISO", "pipdat112.dat"},
                         {"ANSI xxx", "Stainless ANSI", "pipdatxxx.dat"}};
// Caps: the family is the cap kind itself.
constexpr Row kCaps[] = {{"Semiphere", "Semiphere", "pipdat37.dat"},
                         {"SMS 482 (DIN)", "SMS 482 (DIN)", "pipdat31.dat"},
                         {"SMS 482 (ANSI)", "SMS 482 (ANSI)", "pipdat27.dat"},
                         {"SMS 483", "SMS 483", "pipdat38.dat"},
                         {"SMS 895", "SMS 895", "pipdat39.dat"},
                         {"Tank", "Tank", "pipdat40.dat"},
                         {"DIN 2617", "DIN 2617", "pipdat171.dat"},
                         {"Flat SMS 484", "Flat SMS 484", "pipdat42.dat"},
                         {"Plate(Tallriksgavel)", "Plate(Tallriksgavel)", "pipdat41.dat"},
                         {"Cap(Kalott)", "Cap(Kalott)", "pipdat43.dat"}};

// Answers a pointer into the table itself, which lives as long as the program, or nullptr when no
// key matches. The table size is deduced, so rows can be added without touching the callers.
template <std::size_t N>
const Row* row_of(const Row (&table)[N], const Value& standard) {
  // A part without a recorded standard gives nil here, which has no text to compare.
  if (!standard.is_text()) return nullptr;
  for (const Row& r : table)
    if (standard.as_text() == r.standard) return &r;
  return nullptr;
}

// Straights and elbows carry the family ("DIN") or a norm of it ("DIN 2448",
// "DIN 2605"); both name the same row.
template <std::size_t N>
const Row* family_row(const Row (&table)[N], const Value& standard) {
  if (!standard.is_text()) return nullptr;
  const fv::PipeType* t = fv::pipe_type_of_standard(standard.as_text());
  // A text that belongs to no known pipe type is still tried as a key. "DIN 2448" goes by its type
  // name "DIN" to pipdat11.dat in kStraights.
  return t ? row_of(table, Value(t->name)) : row_of(table, standard);
}

// No row gives nil instead of a crash, so a part with an unknown standard still gets its block,
// only without a family; file() does the same for the table file.
Value family(const Row* r) { return r ? Value(r->family) : Value(); }
Value file(const Row* r) { return r ? Value(r->file) : Value(); }

// One call is one report to the output box; further breaks come from the "~%" in the control text.
void line(std::string_view control, const List& args = {}) { host::display_report(host::format(control, args)); }

// Wraps the part under report. Values are read from the part at each call, so the blocks can ask
// for keys in any order, and a key that was never recorded comes back as nil.
class Report {
public:
  explicit Report(const Value& part) : part_(part) {}
  Value get(const char* key) const { return oli::sd_inq_item_attribute(part_, "FV_INFO", key); }
  // Reads a flag: a missing key and a recorded false both count as not set.
  bool set(const char* key) const { return !get(key).is_nil() && get(key) != Value(false); }
  void head() const {
    line(kOpening);
    line("Part : ~a~%", {oli::sd_inq_obj_pathname(part_)});
  }
  // Table-built parts record "Edited" 0; only typed sizes (1, or true) are non-standard.
  void edited() const {
    if (get("Edited") == Value(true) || fv::fv_info_number(part_, "Edited") == 1.0) line(kEdited);
  }
  const Value& part() const { return part_; }

private:
  Value part_;
};

// Diameter and wall come from the recorded FV_INFO values, but the length is measured on the model
// as the distance between the two end centres.
void straight_block(const Report& r, const Value& standard) {
  const Row* row = family_row(kStraights, standard);
  r.head();
  line("Straight Pipe - ~a - ~a~%", {family(row), standard});
  line("Data File : ~a~%", {file(row)});
  const Value ends = fv::get_both_midpnts(r.part());
  // Stays as the shown text when the end centres cannot be found; the rest of the block is printed
  // all the same.
  Value length("*** cannot determine ***");
  if (ends.is_list()) {
    const double l = oli::sd_vec_length(oli::sd_vec_subtract(ends.as_list()[0].as_point3(), ends.as_list()[1].as_point3()));
    // The measured distance is snapped and brought to a whole length first; the cast to an integer
    // then makes sure that L is printed without a fraction.
    length = Value(oli::sd_num_to_string(Value(static_cast<long long>(host::whole_typed_length(host::snap_measured(l))))));
  }
  line("Dia1 : ~a", {r.get("Dia1")});
  line("Dy   : ~f", {r.get("Dy")});
  line("t    : ~f", {r.get("t")});
  line("L    : ~a", {length});
  r.edited();
  line(kClosing);
}

void elbow_block(const Report& r, const Value& standard) {
  const Row* row = family_row(kElbows, standard);
  // Only a warning: the block still follows, with family and file nil. The straight block passes
  // over the same case without a message.
  if (!row) host::show_warning("Not defined !");
  r.head();
  line("Elbow Pipe - ~a - ~a~%", {family(row), standard});
  line("Data File : ~a~%", {file(row)});
  line("Dia1   : ~a", {r.get("Dia1")});
  line("Dy     : ~f", {r.get("Dy")});
  line("t      : ~f", {r.get("t")});
  // Radius and angle are left out when they were not recorded, unlike the diameter and wall rows,
  // which are printed in any case.
  if (!r.get("Rad").is_nil()) line("Rad    : ~f", {r.get("Rad")});
  // A numeric angle goes through measured_degrees before it is shown; any other recorded value is
  // printed as it is.
  if (const Value ang = r.get("Ang"); !ang.is_nil())
    line("Angle  : ~f", {ang.is_number() ? Value(host::measured_degrees(ang.as_number())) : ang});
  r.edited();
  line(kClosing);
}

// Prints both ends, 1 and 2, with diameter and wall. The standard is looked up directly, without
// family_row, because kReducers is keyed by norm.
void reducer_block(const Report& r, const Value& standard) {
  const Row* row = row_of(kReducers, standard);
  r.head();
  line("Reducer Pipe - ~a - ~a~%", {family(row), standard});
  line("Data File : ~a~%", {file(row)});
  line("Dia1   : ~a", {r.get("Dia1")});
  line("Dy1    : ~f", {r.get("Dy1")});
  line("t1     : ~f", {r.get("t1")});
  line("Dia2   : ~a", {r.get("Dia2")});
  line("Dy2    : ~f", {r.get("Dy2")});
  line("t2     : ~f", {r.get("t2")});
  line("L      : ~f~%", {r.get("L")});
  // A part without the "Concentric" key is reported as eccentric, just like one where it is false.
  line(r.set("Concentric") ? "Concentric" : "Eccentric");
  r.edited();
  line(kClosing);
}

// Handles straight and reduced tees in one block; the "Reduced" flag chooses the title and decides
// whether the rows of the second diameter appear.
void tee_block(const Report& r, const Value& standard) {
  const Row* row = row_of(kTees, standard);
  r.head();
  const bool din = standard == Value("DIN 2615");
  // Only DIN 2615 has a usage appended to the norm: a usage "A" gives "DIN 2615-A". For other
  // standards both texts are empty, so the four placeholders of the title are filled in either
  // case.
  const Value delimsign(din ? "-" : ""), ttype = din ? r.get("Usage") : Value("");
  const bool reduced = r.set("Reduced");
  line(reduced ? "Reducer Tee Pipe - ~a - ~a~a~a~%" : "Straight Tee Pipe - ~a - ~a~a~a~%",
       {family(row), standard, delimsign, ttype});
  line("Data File : ~a~%", {file(row)});
  line("Dia1   : ~a", {r.get("Dia1")});
  line("Dy1    : ~f", {r.get("Dy1")});
  line("t1     : ~f", {r.get("t1")});
  if (reduced) {
    line("Dia2   : ~a", {r.get("Dia2")});
    line("Dy2    : ~f", {r.get("Dy2")});
    line("t2     : ~f", {r.get("t2")});
  }
  line("C      : ~f~%", {r.get("C")});
  line("M      : ~f~%", {r.get("M")});
  r.edited();
  line(kClosing);
}

// Family and standard are the same text in kCaps, so a tank end reads "Cap - Tank - Tank".
void cap_block(const Report& r, const Value& standard) {
  const Row* row = row_of(kCaps, standard);
  r.head();
  line("Cap - ~a - ~a~%", {family(row), standard});
  line("Data File : ~a~%", {file(row)});
  line("Dia1   : ~a", {r.get("Dia1")});
  line("Dy     : ~f", {r.get("Dy")});
  line("t      : ~f", {r.get("t")});
  r.edited();
  line(kClosing);
}

// The short form for pumps and valves: a title between the rules, with no table file, sizes or
// warning about edited dimensions. args must supply one value for each placeholder in title.
void titled_block(const Report& r, const char* title, const List& args) {
  r.head();
  line(title, args);
  line(kClosing);
}

// Pairs a valve kind with its title line. Each title holds one "~a", filled by report_part with
// "Dia1".
struct ValveTitle {
  const char* kind;
  const char* title;
};
constexpr ValveTitle kValves[] = {{"W_VALVE_WHEEL", "Welding valve with hand wheel - ~a~%"},
                                  {"W_VALVE_HANDLE", "Welding valve with handle - ~a~%"},
                                  {"W_VALVE_GEARBOX", "Welding valve with gear box - ~a~%"},
                                  {"F_VALVE_WHEEL", "Flange valve with hand wheel - ~a~%"},
                                  {"F_VALVE_HANDLE", "Flange valve with handle - ~a~%"},
                                  {"F_VALVE_GEARBOX", "Flange valve with gear box - ~a~%"}};

Value path(const Value& obj) { return oli::sd_inq_obj_pathname(obj); }

// The piping part whose two end centres are those of obj (a centre-line rod
// stands between its part's end centres); nil when none is (the piping
// changed after the model was made).
Value part_between_ends_of(const Value& obj) {
  // Without two end centres of its own the object cannot be matched to anything.
  const Value ends = fv::get_both_midpnts(obj);
  if (!ends.is_list()) return {};
  const Point3 a = ends.as_list()[0].as_point3(), b = ends.as_list()[1].as_point3();
  for (const Value& p : fv::parts_below(oli::sd_pathname_to_obj("/"))) {
    const std::string k = fv::kind_of(p);
    // Tests the kind before the ends are measured, as this loop walks the whole model.
    if (k != "STRAIGHT" && k != "ELBOW") continue;
    const Value own = fv::get_both_midpnts(p);
    if (!own.is_list()) continue;
    const Point3 c = own.as_list()[0].as_point3(), d = own.as_list()[1].as_point3();
    // The two ends may be listed in either order: a rod from (0,0,0) to (100,0,0) also matches a
    // pipe listed from (100,0,0) to (0,0,0). The first match in the tree is taken.
    if ((oli::sd_vec_equal_p(a, c) && oli::sd_vec_equal_p(b, d)) || (oli::sd_vec_equal_p(a, d) && oli::sd_vec_equal_p(b, c)))
      return p;
  }
  return {};
}

// The part an insulation shell was built round, by the sysid it records.
Value insulated_part(const Value& id) {
  // Searches the whole model, since the shell stores only an id and no path. Nil means that no
  // part with this id is left.
  for (const Value& p : fv::parts_below(oli::sd_pathname_to_obj("/")))
    if (oli::sd_inq_obj_sysid(p) == id) return p;
  return {};
}

// A command's own object is no piping: a shell or a centre-line rod is named
// with the part it belongs to; false for any other object.
bool name_own_object(const Value& obj) {
  // Answers true when it has written its line, and report_part then stops.
  if (!oli::sd_inq_command_own_p(obj)) return false;
  // The shell's mark is tested before the kind, so that an insulation shell is not taken for a
  // rod.
  if (const Value id = oli::sd_inq_item_attribute(obj, "FV_ISO", "Id"); !id.is_nil()) {
    const Value pipe = insulated_part(id);
    if (pipe.is_nil())
      line("'~a' is an insulation shell of a part no longer in the model", {path(obj)});
    else
      line("'~a' is an insulation shell of '~a'", {path(obj), path(pipe)});
    return true;
  }
  // Everything is read here because obj is a command's own object. Own objects of other kinds,
  // such as a label marker, give false and go on in report_part.
  const std::string k = fv::kind_of(obj, fv::Reading::Everything);
  if (k != "STRAIGHT" && k != "ELBOW") return false;
  // When no part has the same ends, the rod is named with its parent object instead.
  const Value piece = part_between_ends_of(obj);
  line(piece.is_nil() ? "'~a' is a centre-line rod of the model '~a'" : "'~a' is a centre-line rod of '~a'",
       {path(obj), path(piece.is_nil() ? oli::sd_inq_parent_obj(obj) : piece)});
  return true;
}

}  // namespace

// Chooses the block in a fixed order: straights and elbows by kind, reducers, tees and caps by
// standard, then pumps, valves and flanges by kind. The order matters where a standard could fit
// more than one test. A kind that matches none, such as a marker, gets only the temperature and
// pressure lines.
void report_part(const Value& part) {
  const Report r(part);
  if (name_own_object(part)) return;
  // A label marker is a command's own object with a kind of its own: its lines, and no block.
  const std::string k = fv::kind_of(part, fv::Reading::Everything);
  // Own objects that name_own_object did not recognise are refused too, unless they are markers.
  if (k.empty() || (oli::sd_inq_command_own_p(part) && k != "Marker")) {
    host::show_refusal("Not a Fluvane object !");
    return;
  }
  const Value standard = r.get("Standard");
  // Temperature and pressure are kept in attributes of their own, not in FV_INFO, so Report::get
  // cannot reach them.
  const Value temp = oli::sd_inq_item_attribute(part, "FV_TEMP", "T");
  const Value press = oli::sd_inq_item_attribute(part, "FV_PRESSURE", "P");
  line(temp.is_nil() ? "Temperature not defined !" : "Temperature:~a", {Value(oli::sd_num_to_string(temp))});
  line(press.is_nil() ? "Pressure not defined !" : "Pressure:~a", {Value(oli::sd_num_to_string(press))});
  // True for the two norms found in both kReducers and kTees.
  const bool shared_norm = standard == Value("ANSI B 16-9-1978") || standard == Value("ANSI xxx");
  if (k == "STRAIGHT") return straight_block(r, standard);
  if (k == "ELBOW") return elbow_block(r, standard);
  // A TEE with "ANSI B 16-9-1978" must pass this line to reach the tee block; a REDUCER with the
  // same norm stops here. For the other reducer norms the standard alone decides.
  if (row_of(kReducers, standard) && !(shared_norm && k == "TEE")) return reducer_block(r, standard);
  if (row_of(kTees, standard)) return tee_block(r, standard);
  if (row_of(kCaps, standard)) return cap_block(r, standard);
  if (k == "PUMP") return titled_block(r, "Pump - ~a - ~a~%", {r.get("Dia1"), r.get("Dia2")});
  for (const ValveTitle& v : kValves)
    if (k == v.kind) return titled_block(r, v.title, {r.get("Dia1")});
  // Written out here and not through titled_block, because a flange has a second line for its
  // standard.
  if (k == "Flange") {
    r.head();
    line("Flange - ~a~%", {r.get("Dia1")});
    line("Standard - ~a~%", {standard});
    line(kClosing);
  }
}

}  // namespace fv_inquire
