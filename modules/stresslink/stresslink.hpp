// The stress-analysis export fv_export_to_stresslink: one dialog (file name,
// assembly, start face) that writes the batch input file of a pipe-stress
// program (".mbf"): a fixed head, one PIPE/LOADS/LAYOUT block per assembly
// entry, and the layout records of every start pick.
//
// Road of one export:
//   file name   -> start_file: the 25 head lines (records.cpp);
//   assembly    -> take_inventory: parts sorted by kind, sections and loads,
//                  support centres, open ends; the block head (inventory.cpp);
//   start pick  -> start_layout: the walk from the picked part, its branches,
//                  then walks from open ends (start.cpp, walker.cpp), each step
//                  asking next_connection (connection.cpp) for the part that
//                  begins where the walk has arrived.
// Every stage builds its lines in memory and appends them to the file in one
// atomic write once the file's layout passes its check (check.cpp), so a
// failed stage leaves the file as the previous one left it.
#pragma once

#include <cstdint>
#include <deque>
#include <tuple>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/dialog/dialog.hpp"
#include "host/value.hpp"

namespace stresslink {

using host::Point3;
using host::Value;

inline constexpr const char* kCommand = "fv_export_to_stresslink";

// A list of parts in the order the export's searches see it. Taking a part out
// turns the order of the rest over (the list is rebuilt by putting each kept
// part in front), which decides which of two equal candidates is found first.
class PartList {
public:
  void clear();
  void push_front(const Value& part);
  bool remove(const Value& part);  // the order turns over even when the part is absent
  bool contains(const Value& part) const;
  // Position in the current order (0 first), or -1.
  long position(const Value& part) const;
  std::size_t size() const { return alive_count_; }
  bool empty() const { return alive_count_ == 0; }
  std::vector<Value> items() const;  // in the current order

private:
  std::vector<Value> parts_;  // in insertion order (push_front appends)
  std::vector<bool> alive_;
  std::unordered_map<std::uint64_t, std::size_t> index_;
  std::size_t alive_count_ = 0;
  bool reversed_ = false;  // false: the last appended part comes first
};

// A circular edge of a part, global.
struct Circle {
  Value edge;
  Point3 center, normal;
  double radius = 0;
};

struct Section {
  std::string name;  // SE1, SE2 ...
  Value dy, t;       // numbers as read from the parts
};

struct Load {
  std::string name;  // V1, V2 ...
  Value temp, pres;
};

struct SupportCentre {
  Point3 centre;
  Value part;
};

struct StraightEnds {
  Point3 a, b;
  std::string secref;  // "PSE1"
  Value part;
  bool listed = true;  // false once taken out as a branch
};

struct Branch {
  Point3 start, end, dir;
  long long node = 0;
  std::string section;
  std::string load;  // the branch's load set by name, suffixed when the branch is written
  Value part;        // the part the branch's first element stands for
};

// The node a walk from a part opened at: the walk from the other side of the
// start goes on from it.
struct Opening {
  long long node = 0;
  Point3 rounded, at, dir;
  Value part;
};

// Where the straights' ends lie, by cells, for the searches along a pipe.
class PointGrid {
public:
  void build(const std::vector<std::pair<Point3, std::size_t>>& points, double cell);
  // Entries of the points inside the box (lo, hi), in entry order.
  std::vector<std::size_t> in_box(const Point3& lo, const Point3& hi) const;
  bool empty() const { return cells_.empty(); }

private:
  using Key = std::tuple<long long, long long, long long>;
  Key key(const Point3& p) const;
  double cell_ = 1;
  std::map<Key, std::vector<std::size_t>> cells_;
};

// The export state: fresh at every start of the command, reset by a new file.
struct ExportState {
  std::string filename;
  bool file_started = false;
  bool inventory_taken = false;
  // Parts the inventory found: every step of a walk and every branch pass
  // takes one of them, so no run is cut by a loop guard below this.
  std::size_t inventory_size = 0;

  PartList allparts, straights, flanges, valves, pumps, caps, gaskets;
  std::vector<Value> hhangers, vhangers, hrodhangers, vrodhangers, guides, anchors;  // newest first
  std::vector<SupportCentre> hhanger_centers, vhanger_centers, hrod_centers, vrod_centers, guide_centers,
      anchor_centers;
  std::vector<Point3> plist;

  std::vector<Section> sec_list;  // creation order
  int secsay = 0;
  std::vector<Load> load_list;  // creation order
  std::string last_secname, last_loadname;
  std::set<std::uint64_t> unsectioned;  // parts already reported for a size without a section

  long long node_nr = 10;
  double last_x = 0, last_y = 0, last_z = 0;
  // The point the last node stands for before rounding: the supports and
  // branches along the next straight are looked up from it, since a node
  // rounded to whole millimetres lies off the pipe's axis where the plant
  // does not stand on the millimetre grid.
  Point3 last_at;
  // The last node written: its rounded coordinates and the point it stands for.
  void set_last_node(const Point3& rounded, const Point3& at) {
    last_x = rounded.x;
    last_y = rounded.y;
    last_z = rounded.z;
    last_at = at;
  }
  Point3 last_zdir, contpnt, contzdir;
  bool lastobj_bendp = false;
  Point3 bendendpnt;
  std::deque<Branch> to_process_list;
  std::vector<std::pair<Point3, Point3>> suspension_data;
  double gasketdia = 0;

  std::vector<StraightEnds> straight_ends_list;
  std::vector<Point3> nozzle_ends;
  PointGrid straight_end_grid;  // the ends of straight_ends_list by cells

  // Circular edges per part, read once per inventory (the export changes no part).
  std::unordered_map<std::uint64_t, std::vector<Circle>> circles;
  // End centres of the parts of allparts by cells of 2 mm.
  std::map<std::tuple<long long, long long, long long>, std::vector<std::pair<Value, std::size_t>>> end_index;

  // Mirror faces per part, read once: (centre, diameter of the largest circle);
  // nullopt when a mirror face has no circle.
  std::unordered_map<std::uint64_t, std::optional<std::vector<std::pair<Point3, double>>>> mirrors;

  std::string out;  // the lines of the stage being written
  // The part each line stands for (nil for the head and the tables), of the
  // stage being written and of the file: a failed layout check names them.
  Value writing;
  std::vector<Value> out_parts, file_parts;
  std::optional<Opening> opened;  // set by the opening record of a walk from a part
};

ExportState& state(host::dialog::Run& r);

// ---- records.cpp: the file, its head, number texts ----
extern const char* const kHead[25];
std::string file_name_for(const std::string& typed);  // ".mbf" appended unless it ends so
std::string num_text(const Value& v);                  // the host's printed form
std::string num_text(double d);
long long round_even(double v);
// Empty for a step of no length, which its caller writes no element for and
// tells with zero_length: lost when the element carried data of its own.
std::string get_next_line(double x, double y, double z, double lx, double ly, double lz);
void zero_length(bool lost);
void start_file(ExportState& s);
void line(ExportState& s, const std::string& text);
// Appends s.out to the file at once when the layout of the whole file passes
// its check, then empties it; false (the faults shown, the file unchanged)
// when the check fails.
bool append_stage(ExportState& s);
std::string fmt(const std::string& control, const host::List& args);

// ---- tables.cpp: sections, loads, strict numbers ----
std::string part_name(const Value& part);
std::optional<Value> number_mark(const Value& part, const char* attr, const char* key);
std::string kind_of(const Value& part);
bool add_to_list(ExportState& s, const Value& dy, const Value& t);
void create_load_list(ExportState& s);
// part: the part asking, named (once) when no section has its size; the
// answer is then empty, never another size's section.
std::string get_secname(ExportState& s, double dy, double t, const Value& part);
std::string get_secname_dont_care_for_t(ExportState& s, double dy, const Value& part);
// The bare section name of a fitting's end of size dy x t: the section of that
// size, else of its diameter (prefer, a section name, where it has it).
std::string get_secname_of_end(ExportState& s, double dy, double t, const std::string& prefer, const Value& part);
std::string get_load_name(ExportState& s, const std::optional<Value>& temp, const std::optional<Value>& pres);
std::string load_suffix_of(ExportState& s, const Value& part);
// The load set of a part by name (empty when it has none); records nothing, so
// a branch found ahead of its walk keeps the load its own records must name.
std::string load_name_of(const ExportState& s, const Value& part);
// ",CL=<name>" when name differs from the load written last (it then is the
// last), else empty.
std::string load_suffix_for(ExportState& s, const std::string& name);
bool is_section_name(const ExportState& s, const std::string& name);
const Section* section_named(const ExportState& s, const std::string& name);  // nullptr for no section

// ---- probes.cpp: end points, support centres, anchors ----
const std::vector<Circle>& circles_of(ExportState& s, const Value& part);
bool has_mark(const Value& item, const char* attr, const char* key);
std::vector<Point3> end_points(ExportState& s, const Value& part);
std::vector<Point3> get_2_centers_on_obj(ExportState& s, const Value& part);
std::vector<SupportCentre> find_hanger_centers(const std::vector<Value>& parts);
std::vector<SupportCentre> find_guide_centers(const std::vector<Value>& parts);
std::string is_there_an_anchor_here(ExportState& s, const Point3& p);
std::string get_constraint_text(const Value& anchor);
void find_all_nozzle_points(ExportState& s);
bool on_segment(const Point3& s, const Point3& e, const Point3& c);
bool at_node(const Point3& a, const Point3& b);
std::vector<Point3> welded_valve_centers(const Value& part, bool message);
// Entries of straight_ends_list with an end near the segment a-b, in list order.
std::vector<std::size_t> straights_near_segment(const ExportState& s, const Point3& a, const Point3& b);

// ---- inventory.cpp ----
void take_inventory(host::dialog::Run& r);
void remove_from_free_ends(ExportState& s, const Point3& p);
void remove_part(ExportState& s, const Value& part);  // from allparts and its kind's list

// ---- connection.cpp ----
struct Connection {
  bool is_pipe = false;
  bool from_branch = false;  // a straight entered at a branch's foot between its ends
  Point3 usepnt;  // for a flanged joint the pipe end of the flange met first
  Point3 usezdir, contpnt, contzdir;
  int itstype = 0;
  double itsrad = 0;
  Point3 tee_centre;
  Value contpart;
  std::string section_text;
  std::optional<double> dia_at_usepnt, dia_at_contpnt;
  std::string tee_sec_start, tee_sec_cont;
  std::optional<Branch> tee_branch;  // the third port of a tee, queued by the walker
  Point3 jointpnt;
};
std::optional<Connection> next_connection(ExportState& s, const Point3& arrival, const Value& given, bool consume);
// Where the line through p along d2, projected into the plane through s, s + d1
// and p, meets the line through s along d1 (the plane's u axis).
struct Crossing {
  std::optional<Point3> point;
  bool parallel = false;  // the two lines are parallel or opposite
  bool no_plane = false;  // s, s + d1 and p lie on one line
};
Crossing cross_axes(const Point3& s, const Point3& d1, const Point3& p, const Point3& d2);
// The 180-degree message and its four lines.
void show_parallel(const char* message, const Point3 (&lines)[4]);
// cross_axes for a tee centre, with its messages.
std::optional<Point3> find_intersection(const Point3& s, const Point3& d1, const Point3& p, const Point3& d2);
std::optional<Point3> find_mirrorface_center(ExportState& s, const std::optional<Point3>& ref, const Value& part);
// The counterpart whose mirror face lies within 10 mm of r (exclude: the part
// the search starts from), as (its mirror-face centre, the part).
std::optional<std::pair<Point3, Value>> find_otherside_part_of_flange(ExportState& s, const Point3& r,
                                                                      const Value& exclude = {});
std::optional<Point3> find_intersection_of_pump_axis(ExportState& s, const Value& pump);
void get_pump_suspension_data(ExportState& s, const Value& pump);
std::optional<Point3> find_cont_pnt(ExportState& s, const Value& part, const Point3& r);
// Sealing faces bolted to a counterpart's (within 10 mm, as a counterpart is
// found) are no open ends, whatever gasket lies between them.
void drop_bolted_faces(ExportState& s);
void hide_object(const Value& part);
void build_end_index(ExportState& s);

// ---- check.cpp: the layout as the pipe-stress program reads it ----
// The faults of the layout records of a file's lines (each line with the part
// it stands for, or nil): nodes defined twice or never, two nodes at one
// point, elements without length or running back along their pipe, a run
// ending inside another's element. Empty when the layout holds together.
std::vector<std::string> check_layout(const std::vector<std::string>& lines, const std::vector<Value>& parts);

// ---- walker.cpp ----
bool find_chained_objects(ExportState& s, const Point3& start, bool write_start);
// The walk from the other side of the node the last walk from a part opened
// at; false when it stopped at a bend it cannot export.
bool walk_other_side(ExportState& s);

// ---- start.cpp ----
void start_layout(host::dialog::Run& r);

void register_dialog();

}  // namespace stresslink
