// The layout walker: from a start point, the part that begins there becomes
// its records (straights with their supports and branches, bends, reducers and
// caps, tees, valves, flanged joints with pumps and flanged valves), and the
// walk goes on at its far side until no part follows.
#include <algorithm>
#include <cmath>

#include "fv/parts.hpp"
#include "host/format.hpp"
#include "host/nearest.hpp"
#include "host/registry.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "stresslink.hpp"

namespace stresslink {

namespace {

constexpr int kStepLimit = 500;
constexpr double kWindow = 100;    // the nodes before and after a branch point, along the pipe
constexpr double kNodeReach = 1;   // a point within 1 mm of a node stands at it (nodes are whole millimetres)

double dist(const Point3& a, const Point3& b) { return oli::sd_vec_length(oli::sd_vec_subtract(a, b)); }
Point3 rounded(const Point3& p) {
  return {static_cast<double>(round_even(p.x)), static_cast<double>(round_even(p.y)), static_cast<double>(round_even(p.z))};
}
std::string n(long long v) { return std::to_string(v); }
std::string n(double v) { return std::to_string(static_cast<long long>(v)); }
std::string no_comma(const std::string& t) { return !t.empty() && t[0] == ',' ? t.substr(1) : t; }
bool is_flanged_valve(const std::string& k) { return k == "F_VALVE_WHEEL" || k == "F_VALVE_HANDLE" || k == "F_VALVE_GEARBOX"; }

// A data record on a node: a non-empty load suffix or anchor text.
void data_record(ExportState& s, long long node, const std::string& text) {
  if (!text.empty()) line(s, "L" + n(node) + text);
}

struct Item {
  double distance;
  int position;  // 1 at the start, 2 at the end, 3 between
  Point3 point;
  int support;   // 1..5 supports, 6 branch
  Point3 far;
  std::string section, load;
  Value part;    // the branch straight
};

std::vector<Item> is_there_a_hanger_on_pipe(const ExportState& s, const Point3& a, const Point3& e) {
  std::vector<Item> out;
  const double l = dist(a, e);
  const std::vector<SupportCentre>* lists[5] = {&s.hhanger_centers, &s.vhanger_centers, &s.hrod_centers,
                                                &s.vrod_centers, &s.guide_centers};
  for (int k = 0; k < 5; ++k)
    for (const auto& c : *lists[k]) {
      if (at_node(c.centre, a))
        out.push_back({0.0, 1, a, k + 1, {}, {}, {}, {}});
      else if (at_node(c.centre, e))
        out.push_back({l, 2, e, k + 1, {}, {}, {}, {}});
      else if (on_segment(a, e, c.centre))
        out.push_back({dist(c.centre, a), 3, c.centre, k + 1, {}, {}, {}, {}});
    }
  return out;
}

std::vector<Item> is_there_a_nozzle_on_pipe(ExportState& s, const Point3& a, const Point3& e, const Value& walked) {
  std::vector<Item> out;
  long last = -1;
  for (std::size_t gi : straights_near_segment(s, a, e)) {
    const auto& g = s.straight_ends_list[gi];
    if (!g.listed || g.part == walked) continue;
    if (at_node(g.a, a) || at_node(g.a, e) || at_node(g.b, a) || at_node(g.b, e)) continue;
    Point3 on, other;
    if (on_segment(a, e, g.a)) {
      on = g.a;
      other = g.b;
    } else if (on_segment(a, e, g.b)) {
      on = g.b;
      other = g.a;
    } else {
      continue;
    }
    out.push_back({dist(on, a), 3, on, 6, other, g.secref, load_name_of(s, g.part), g.part});
    s.allparts.remove(g.part);
    last = static_cast<long>(gi);
  }
  if (last >= 0) s.straight_ends_list[static_cast<std::size_t>(last)].listed = false;
  return out;
}

// How a walk begins: at a new node (a run from a part), at the node a walk
// from a part opened at (the other side of its start), or after the first
// element of a branch its caller has written.
enum class Open { kNewNode, kAtNode, kNone };

class Walker {
public:
  explicit Walker(ExportState& s) : s_(s) {}

  bool walk(const Point3& start, Open open, const Opening& from = {});

private:
  // The to-node record "T<n>,<head><diff><tail>" to the rounded point p, which
  // becomes the last node; answers the node its data belongs to. A step of
  // zero length writes no element: its node data goes on the last node, and
  // an element's own data is lost (refused) unless it may be dropped.
  long long to_node(const Point3& p, const std::string& head, const std::string& tail,
                    const std::string& node_data = {}, bool may_drop = false) {
    const Point3 q = rounded(p);
    const std::string diff = get_next_line(q.x, q.y, q.z, s_.last_x, s_.last_y, s_.last_z);
    if (diff.empty()) {
      const long long last = s_.node_nr - inc_;
      std::string rest = tail;  // what the record carried besides its section
      if (const std::size_t end = tail.find(',', 2);
          tail.rfind(",P", 0) == 0 && is_section_name(s_, tail.substr(2, end - 2))) {
        s_.last_secname = "fsdf5656546";  // not written: the next element names it
        rest = end == std::string::npos ? std::string() : tail.substr(end);
      }
      zero_length(!may_drop && node_data.empty() && (!head.empty() || !rest.empty()));
      if (!node_data.empty()) line(s_, "L" + n(last) + "," + node_data);
      return last;
    }
    line(s_, "T" + n(s_.node_nr) + "," + head + diff + tail);
    const long long node = s_.node_nr;
    s_.node_nr += inc_;
    s_.set_last_node(q, p);
    return node;
  }

  // "F<node><section><load>": the walk goes on from a node already written.
  void from_node(const Opening& at, const std::string& section, const std::string& load) {
    line(s_, "F" + n(at.node) + section + load);
    s_.set_last_node(at.rounded, at.at);
    s_.last_zdir = at.dir;
  }
  // The data of the flange bolted to a flanged valve's face, on the valve's node.
  void flange_data(long long node) {
    line(s_, "L" + n(node) + ",CFLANGE=WN,WGT=24,GDIA=" + n(round_even(s_.gasketdia)) + ",AP=25.0");
  }

  void straight(const Connection& c);
  int elbow(const Connection& c);  // -1: a bend that cannot be exported, 0: the walk ends, 1: it goes on
  void reducer(const Connection& c);
  void tee(const Connection& c);
  bool valve(const Connection& c);  // false: the walk ends
  bool joint(const Connection& c);  // false: the walk ends
  bool pump(const Connection& c);
  bool flanged_valve(const Connection& c);
  bool far_side(const char* of_what, bool pump_node);
  // The straight whose axis a walk ending at `at` stands on, between its ends
  // and not walked yet: this half of it, the other half kept for later.
  std::optional<Connection> run_through(const Point3& at, long long node);
  // The walk across the part other bolted to a pump's or flanged valve's far face.
  bool across(const std::pair<Point3, Value>& other, bool pump_node);

  ExportState& s_;
  long long inc_ = 10;
  std::string section_;
  bool named_ = false;  // the record that opened this step named section_ already
  long long pump_other_end_ = 0;
  Point3 pump_other_end_at_, pump_other_end_point_;
  Value bend_part_;  // the elbow whose far end is pending
  // The other halves of straights entered between their ends: the node they
  // go on from and the straight's end they run to.
  struct OtherHalf {
    Opening from;
    const StraightEnds* straight;
    Point3 to;
  };
  std::vector<OtherHalf> other_halves_;
};

long long increment() {
  const Value v = host::settings().get("*node_increment*");
  return v.is_int() ? v.as_int() : 10;
}

// Where a node of a straight stands, by its distance from the straight's start.
struct Station {
  enum Kind { kSupport, kBranch, kWindow } kind;
  double distance;
  const Item* item;  // the support or branch; for a window, its branch
  Point3 point;
  bool shared = false;  // a branch at a support: it takes the support's node
};

// The nodes of a straight in order along it, by their distance from the last
// node: supports, branch points, and the window nodes 100 mm before and after
// each branch point, written only inside the straight and between the branch
// and its neighbours (a support, another branch or a pipe end inside the
// window takes the window node's place). The straight runs from its own start,
// which after a bend lies a tangent ahead of the corner's node, to its end;
// where its start is cut into the window and is no node yet, the start is
// written in the window node's place, as its end is where the walk runs the
// other way. A branch at a support shares the support's node. Nodes at one
// distance within the typed reach over the straight (a hanger and a guide at
// one point) keep the order they were found in: supports by kind, then
// branches.
std::vector<Station> stations(const std::vector<Item>& items, const Point3& last, const Point3& own_start,
                              const Point3& end, bool branch_at_start) {
  const double length = dist(last, end), begin = dist(last, own_start);
  std::vector<Station> out;
  for (const auto& it : items)
    if (it.support != 6) out.push_back({Station::kSupport, it.distance, &it, it.point});
  const std::size_t supports = out.size();
  const auto v = oli::sd_vec_normalize(oli::sd_vec_subtract(last, end));
  const Point3 along = v ? *v : Point3{};
  const Point3 step = oli::sd_vec_scale(along, kWindow);
  for (const auto& it : items) {
    if (it.support != 6) continue;
    Station b{Station::kBranch, it.distance, &it, it.point};
    for (std::size_t k = 0; k < supports; ++k)
      if (at_node(out[k].point, it.point)) {
        b.distance = out[k].distance;
        b.shared = true;
        break;
      }
    out.push_back(b);
  }
  // The neighbours of a branch: the supports and the other branches, within the straight's ends.
  const std::size_t real = out.size();
  for (std::size_t k = supports; k < real; ++k) {
    const Station b = out[k];
    double before = -1, after = length;
    for (std::size_t j = 0; j < real; ++j) {
      const double d = out[j].distance;
      if (d < b.distance - kNodeReach) before = std::max(before, d);
      if (d > b.distance + kNodeReach) after = std::min(after, d);
    }
    if (b.distance - kWindow > std::max(before, begin) + kNodeReach)
      out.push_back({Station::kWindow, b.distance - kWindow, b.item, oli::sd_vec_add(b.point, step)});
    else if (begin > kNodeReach && b.distance > begin + kNodeReach && before < begin - kNodeReach)
      out.push_back({Station::kWindow, begin, b.item, own_start});
    if (b.distance + kWindow < after - kNodeReach)
      out.push_back({Station::kWindow, b.distance + kWindow, b.item, oli::sd_vec_subtract(b.point, step)});
  }
  // A straight walked from a branch's foot has the window after it too.
  if (branch_at_start) {
    double after = length;
    for (std::size_t j = 0; j < real; ++j)
      if (out[j].distance > kNodeReach) after = std::min(after, out[j].distance);
    if (kWindow < after - kNodeReach)
      out.push_back({Station::kWindow, kWindow, nullptr, oli::sd_vec_subtract(last, step)});
  }
  host::sort_nearest_first(out, [](const Station& st) { return st.distance; }, length);
  // Two branches 200 mm apart share the window node between them.
  std::vector<Station> kept;
  for (const auto& st : out)
    if (st.kind != Station::kWindow || kept.empty() || kept.back().kind != Station::kWindow ||
        st.distance - kept.back().distance > kNodeReach)
      kept.push_back(st);
  return kept;
}

void Walker::straight(const Connection& c) {
  const std::string load = load_suffix_of(s_, c.contpart);
  const Point3 start = s_.last_at;
  std::vector<Item> items = is_there_a_nozzle_on_pipe(s_, start, s_.contpnt, c.contpart);
  const std::vector<Item> supports = is_there_a_hanger_on_pipe(s_, start, s_.contpnt);
  items.insert(items.begin(), supports.begin(), supports.end());
  bool end_written = false;
  std::string support;
  long long last = s_.node_nr - inc_;  // the node the straight has reached
  // The straight's first element names its section whatever node it runs to
  // (a window or branch node too): it may follow a part of another size.
  std::string unnamed = named_ ? std::string() : section_;
  const auto first_only = [&] { return std::exchange(unnamed, std::string()); };
  for (const auto& st : stations(items, start, c.usepnt, s_.contpnt, c.from_branch)) {
    if (st.kind == Station::kWindow) {
      last = to_node(st.point, "", first_only());
      continue;
    }
    const Item& it = *st.item;
    if (it.support <= 2) support = "CVS=2,HTYP=18,MLV=25";
    else if (it.support <= 4) support = "CRH=1";
    else if (it.support == 5) support = "CG,STIFF=Rigid";
    if (it.position == 1) {
      const std::string anchor = is_there_an_anchor_here(s_, start);
      last = s_.node_nr - inc_;
      line(s_, "L" + n(last) + "," + support);
      data_record(s_, last, load);
      data_record(s_, last, anchor);
    } else if (it.position == 2) {
      end_written = true;
      const std::string anchor = is_there_an_anchor_here(s_, s_.contpnt);
      last = to_node(s_.contpnt, "", section_ + "," + support, support);
      unnamed.clear();
      data_record(s_, last, load);
      data_record(s_, last, anchor);
      s_.last_zdir = c.usezdir;
    } else if (it.support == 6) {
      if (!st.shared) last = to_node(it.point, "", first_only());
      Branch b;
      b.start = it.point;
      b.end = it.far;
      const auto d = oli::sd_vec_normalize(oli::sd_vec_subtract(it.far, it.point));
      b.dir = d ? *d : Point3{};
      b.node = last;
      b.section = it.section;
      b.load = it.load;
      b.part = it.part;
      s_.to_process_list.push_front(b);
    } else {
      last = to_node(it.point, "", section_ + "," + support, support);
      unnamed.clear();
      data_record(s_, last, load);
      s_.last_zdir = c.usezdir;
    }
  }
  if (!end_written) {
    const std::string anchor = is_there_an_anchor_here(s_, s_.contpnt);
    const long long node = to_node(s_.contpnt, "", section_ + anchor, no_comma(anchor));
    data_record(s_, node, load);
    s_.last_zdir = c.usezdir;
  }
  s_.lastobj_bendp = false;
}

int Walker::elbow(const Connection& c) {
  const std::string load = load_suffix_of(s_, c.contpart);
  // The corner of the elbow's own arc; a bend of 180 degrees or more has none to write.
  const auto arc = fv::bend_arc(c.contpart);
  if (!arc) {
    host::display_refusal(host::format("*** Error: Cannot find the corner of bend '~a' !", {oli::sd_inq_obj_pathname(c.contpart)}));
    return 0;
  }
  if (!arc->has_corner()) {
    show_parallel("180 degree bends in one piece - not possible to export to STRESSLINK !",
                  {c.usepnt, s_.contpnt, s_.contzdir, s_.last_zdir});
    return -1;
  }
  const long long node = to_node(arc->corner(false), "KI,B" + num_text(c.itsrad) + ",", section_);
  data_record(s_, node, load);
  s_.last_zdir = s_.contzdir;
  const std::string anchor = is_there_an_anchor_here(s_, s_.contpnt);
  if (!anchor.empty()) {
    to_node(s_.contpnt, "", anchor, no_comma(anchor));
    s_.lastobj_bendp = false;
  } else {
    s_.lastobj_bendp = true;
    s_.bendendpnt = s_.contpnt;
    bend_part_ = c.contpart;
  }
  return 1;
}

void Walker::reducer(const Connection& c) {
  Value d1, t1, d2, t2;
  if (kind_of(c.contpart) == "REDUCER") {
    d1 = number_mark(c.contpart, "FV_INFO", "Dy1").value_or(Value(0));
    t1 = number_mark(c.contpart, "FV_INFO", "t1").value_or(Value(0));
    d2 = number_mark(c.contpart, "FV_INFO", "Dy2").value_or(Value(0));
    t2 = number_mark(c.contpart, "FV_INFO", "t2").value_or(Value(0));
  } else {
    d1 = number_mark(c.contpart, "FV_INFO", "Dy").value_or(Value(0));
    t1 = number_mark(c.contpart, "FV_INFO", "t").value_or(Value(0));
    d2 = host::settings().get("closing_dia");
    if (!d2.is_number()) d2 = Value(10);
    t2 = Value(1);
  }
  const bool entered_at_d1 = c.dia_at_usepnt && oli::sd_num_equal_p(*c.dia_at_usepnt, d1.as_number(), 0.1);
  if (!entered_at_d1) {
    std::swap(d1, d2);
    std::swap(t1, t2);
  }
  // A cap with no circle beyond its pipe end (a dished head) has no length to
  // write: the run ends at the pipe end, as one that begins at a cap does.
  const long long node = to_node(s_.contpnt, "JD,",
                                 ",COD1=" + num_text(d1) + ",THK1=" + num_text(t1) + ",OD2=" + num_text(d2) +
                                     ",THK2=" + num_text(t2),
                                 {}, kind_of(c.contpart) == "CAP");
  data_record(s_, node, is_there_an_anchor_here(s_, s_.contpnt));
  s_.last_zdir = c.usezdir;
  s_.lastobj_bendp = false;
  // The stress program reads on with the section named before the reducer:
  // the element after it names its own.
  s_.last_secname = "fsdf5656546";
}

void Walker::tee(const Connection& c) {
  const std::string load = load_suffix_of(s_, c.contpart);
  const auto sec = [](const std::string& name) { return name.empty() ? std::string() : ",P" + name; };
  const long long centre = to_node(c.tee_centre, "KT,", sec(c.tee_sec_start));
  data_record(s_, centre, load);
  s_.last_zdir = c.usezdir;
  // The third port hangs on the tee-centre node, queued once.
  if (c.tee_branch) {
    Branch b = *c.tee_branch;
    b.node = centre;
    s_.to_process_list.push_front(b);
  }
  to_node(s_.contpnt, "", sec(c.tee_sec_cont));
  s_.last_zdir = s_.contzdir;
  s_.lastobj_bendp = false;
}

bool Walker::valve(const Connection& c) {
  const double w = dist(c.usepnt, s_.contpnt);
  const std::string load = load_suffix_of(s_, c.contpart);
  const long long node = to_node(s_.contpnt, "", ",JV,CVWGT=" + num_text(w) + ",THKF=3,INSF=1.75");
  data_record(s_, node, load);
  s_.last_zdir = c.usezdir;
  s_.lastobj_bendp = false;
  // A flanged valve entered at an end goes on across the flange bolted to its
  // far face, as one entered through a flanged joint does.
  if (!is_flanged_valve(kind_of(c.contpart))) return true;
  const auto other = find_otherside_part_of_flange(s_, s_.contpnt, c.contpart);
  if (!other) return true;
  flange_data(node);
  return across(*other, false);
}

bool Walker::joint(const Connection& c) {
  const std::string load = load_suffix_of(s_, c.contpart);
  const std::string flange = "CFLANGE=WN,WGT=24,GDIA=" + n(round_even(s_.gasketdia)) + ",AP=25.0";
  const long long node = to_node(c.jointpnt, "", "," + flange, flange);
  data_record(s_, node, load);
  s_.last_zdir = c.usezdir;
  s_.lastobj_bendp = false;
  const std::string k = kind_of(c.contpart);
  if (k == "Flange") {
    to_node(s_.contpnt, "", "");
    s_.last_zdir = c.usezdir;
    return true;
  }
  if (k == "PUMP") return pump(c);
  if (is_flanged_valve(k)) return flanged_valve(c);
  return true;
}

bool Walker::pump(const Connection& c) {
  const auto axis = find_intersection_of_pump_axis(s_, c.contpart);
  if (!axis) return false;
  const Point3 a = rounded(*axis);
  const long long pump_node = to_node(a, "JR,", "");
  s_.last_zdir = c.usezdir;
  pump_other_end_ = to_node(s_.contpnt, "JR,", ",CFLANGE=WN,WGT=59,GDIA=515,AP=25.0", "CFLANGE=WN,WGT=59,GDIA=515,AP=25.0");
  pump_other_end_at_ = {s_.last_x, s_.last_y, s_.last_z};
  pump_other_end_point_ = s_.last_at;
  s_.last_zdir = c.usezdir;
  get_pump_suspension_data(s_, c.contpart);
  if (s_.suspension_data.empty()) host::show_warning("Warning: No elastic feet are defined for the pump !");
  for (const auto& [up, low] : s_.suspension_data) {
    line(s_, "F" + n(pump_node));
    s_.set_last_node(a, *axis);
    to_node(up, "JR,", "");
    const Point3 u = rounded(up), w = rounded(low);
    const std::string diff = get_next_line(w.x, w.y, w.z, u.x, u.y, u.z);
    if (diff.empty()) zero_length(true);
    if (!diff.empty()) {
      line(s_, "T" + n(s_.node_nr) + ",KA,JR," + diff +
                   ",CTRAK(1030,1698,1030),LXAX(1.0000,0.0000,0.0000),LYAX(0.0000,1.0000,0.0000)");
      s_.node_nr += inc_;
    }
  }
  return far_side("Pump", true);
}

bool Walker::flanged_valve(const Connection& c) {
  const double v = dist(c.jointpnt, s_.contpnt);
  flange_data(to_node(s_.contpnt, "", ",JV,CVWGT=" + num_text(v) + ",THKF=3,INSF=1.75"));
  s_.last_zdir = c.usezdir;
  return far_side("flange valve", false);
}

// The part bolted to the far side of a pump or flanged valve: a flange lets
// the walk go on beyond it; anything else ends the walk with a message.
bool Walker::far_side(const char* of_what, bool pump_node) {
  const auto other = find_otherside_part_of_flange(s_, s_.contpnt);
  if (!other) {
    host::display_warning(std::string("*** Warning: No flange attached to the 'otherside' of the ") + of_what + " !",
                          {"***        Cannot find mirrored flange on the other side but this will not influence the data !"});
    return false;
  }
  return across(*other, pump_node);
}

bool Walker::across(const std::pair<Point3, Value>& other, bool pump_node) {
  const auto& [othercen, otherpart] = other;
  const auto cont = find_cont_pnt(s_, otherpart, othercen);
  remove_part(s_, otherpart);
  const std::string k = kind_of(otherpart);
  if (k == "Flange") {
    if (!cont) {
      host::display_refusal(host::format("*** Error: No far side of '~a' !", {oli::sd_inq_obj_pathname(otherpart)}));
      return false;
    }
    s_.contpnt = *cont;
    if (pump_node) {
      // The next element starts at the node the record names, not at the counter flange's face.
      s_.set_last_node(pump_other_end_at_, pump_other_end_point_);
      line(s_, "F" + n(pump_other_end_));
    }
    return true;
  }
  if (is_flanged_valve(k))
    host::show_refusal(pump_node
                           ? "In this version it is not allowed to a flange valves a pump is directly connected r !"
                           : "In this version it is not allowed two flange valves are connected to eachother !");
  else if (k == "PUMP")
    host::show_refusal(pump_node
                           ? "In this version it is not allowed two pumps are connected to eachother !"
                           : "In this version it is not allowed to a flange valves a pump is directly connected r !");
  else
    host::show_refusal("(2) Unrecognized object on otherside !");
  return false;
}

// A half of straight g from the point at on its axis to its end `to`.
Connection half_of(ExportState& s, const StraightEnds& g, const Point3& at, const Point3& to) {
  Connection c;
  c.is_pipe = true;
  c.from_branch = true;
  c.itstype = 1;
  c.usepnt = at;
  c.contpnt = to;
  const auto d = oli::sd_vec_normalize(oli::sd_vec_subtract(to, at));
  c.usezdir = c.contzdir = d ? *d : Point3{};
  c.contpart = g.part;
  c.section_text = get_secname(s, number_mark(g.part, "FV_INFO", "Dy")->as_number(),
                               number_mark(g.part, "FV_INFO", "t")->as_number(), g.part);
  return c;
}

std::optional<Connection> Walker::run_through(const Point3& at, long long node) {
  for (const auto& g : s_.straight_ends_list) {
    if (s_.allparts.position(g.part) < 0 || at_node(g.a, at) || at_node(g.b, at) || !on_segment(g.a, g.b, at)) continue;
    s_.allparts.remove(g.part);
    hide_object(g.part);
    other_halves_.push_back({Opening{node, rounded(at), at, {}, g.part}, &g, g.b});
    return half_of(s_, g, at, g.a);
  }
  return std::nullopt;
}

bool Walker::walk(const Point3& start, Open open, const Opening& from) {
  inc_ = increment();
  s_.lastobj_bendp = false;  // no bend end of an earlier walk is pending
  if (open == Open::kNewNode) s_.opened.reset();
  remove_from_free_ends(s_, start);
  s_.contpnt = start;
  if (open == Open::kAtNode && is_flanged_valve(kind_of(from.part))) {
    // A flanged valve opened at its face: the walk goes on across the flange bolted there.
    if (const auto other = find_otherside_part_of_flange(s_, from.at, from.part)) {
      s_.writing = other->second;
      from_node(from, "", "");
      flange_data(from.node);
      if (!across(*other, false)) return true;
      open = Open::kNone;
    }
  }
  // Every step takes a part out of the inventory: a longer run is walked whole, never cut in two.
  const std::size_t limit = std::max<std::size_t>(kStepLimit, s_.inventory_size + 1);
  for (std::size_t step = 1;; ++step) {
    if (step > limit) {
      host::display_refusal("(1) Endless loop protector stopped looping at 500 steps. You may want to change this limit !");
      break;
    }
    remove_from_free_ends(s_, s_.contpnt);
    auto c = next_connection(s_, s_.contpnt, Value(), true);
    bool from_half = false;  // the other half of a straight, opened by a record naming its section
    // A branch walked towards its run (a walk begun on a nozzle) goes on along
    // the run both ways from the branch's node: the layout stays one structure.
    if (!c && (step > 1 || open != Open::kNewNode))
      c = run_through(s_.contpnt, step == 1 ? from.node : s_.node_nr - inc_);
    if (!c && !other_halves_.empty()) {
      if (s_.lastobj_bendp) {
        s_.writing = bend_part_;
        to_node(s_.bendendpnt, "", "");
        s_.lastobj_bendp = false;
      }
      const OtherHalf half = other_halves_.back();
      other_halves_.pop_back();
      s_.last_secname = "3165612fsfsd";  // equals no section name: the other half names its section
      c = half_of(s_, *half.straight, half.from.at, half.to);
      s_.writing = c->contpart;
      from_node({half.from.node, half.from.rounded, half.from.at, c->usezdir, c->contpart}, c->section_text,
                load_suffix_of(s_, c->contpart));
      from_half = true;
    }
    if (!c) break;
    named_ = from_half;
    s_.writing = c->contpart;
    s_.contpnt = c->contpnt;
    s_.contzdir = c->contzdir;
    if (c->is_pipe) section_ = c->section_text;
    if (step == 1 && open == Open::kNewNode) {
      const Point3 p = rounded(c->usepnt);
      const std::string anchor = is_there_an_anchor_here(s_, c->usepnt);
      const std::string load = load_suffix_of(s_, c->contpart);
      line(s_, "F" + n(s_.node_nr) + ",X" + n(p.x) + ",Y" + n(p.y) + ",Z" + n(p.z) + section_ + load);
      data_record(s_, s_.node_nr, anchor);
      s_.opened = Opening{s_.node_nr, p, c->usepnt, c->usezdir, c->contpart};
      s_.node_nr += inc_;
      s_.set_last_node(p, c->usepnt);
      s_.last_zdir = c->usezdir;
      s_.last_secname = section_;  // the next pipe names its section again
      named_ = true;
    }
    if (step == 1 && open == Open::kAtNode) {
      from_node(from, section_, load_suffix_of(s_, c->contpart));
      s_.last_zdir = c->usezdir;
      s_.last_secname = section_;
      named_ = true;
    }
    bool go_on = true;
    switch (c->itstype) {
      case 1: straight(*c); break;
      case 2: {
        const int e = elbow(*c);
        if (e < 0) return false;
        go_on = e > 0;
        break;
      }
      case 3: reducer(*c); break;
      case 4: tee(*c); break;
      case 5: go_on = joint(*c); break;
      case 6: go_on = valve(*c); break;
      default: break;
    }
    if (!go_on) {
      remove_from_free_ends(s_, s_.contpnt);  // the walk has reached the face it ends at
      break;
    }
  }
  if (s_.lastobj_bendp) {
    s_.writing = bend_part_;
    to_node(s_.bendendpnt, "", "");
    s_.lastobj_bendp = false;
  }
  return true;
}

}  // namespace

bool find_chained_objects(ExportState& s, const Point3& start, bool write_start) {
  return Walker(s).walk(start, write_start ? Open::kNewNode : Open::kNone);
}

bool walk_other_side(ExportState& s) {
  if (!s.opened) return true;
  const Opening from = *s.opened;
  s.opened.reset();
  const std::string section = s.last_secname;
  const std::size_t written = s.out.size();
  s.last_secname = "3165612fsfsd";  // equals no section name: the first record names its section
  const bool done = Walker(s).walk(from.at, Open::kAtNode, from);
  if (s.out.size() == written) s.last_secname = section;  // a free end: nothing follows on this side
  return done;
}

}  // namespace stresslink
