// The working parts of the plant generator (generated_plants.hpp): vectors
// and journal texts, the shipped tables it sizes parts from, the plant as it
// grows (open ends, straights, the room parts take, free names) and the chains
// of parts it places on runs and their open ends.
#pragma once

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "host/vec.hpp"
#include "support/generated_plants.hpp"
#include "support/journal_motion.hpp"

namespace generated_plants::plan {

using journal_motion::Motions;
using journal_motion::Point3;

// ------------------------------------------------------------------ vectors

inline Point3 operator+(const Point3& a, const Point3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Point3 operator-(const Point3& a, const Point3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Point3 operator-(const Point3& a) { return {-a.x, -a.y, -a.z}; }
inline Point3 operator*(const Point3& a, double f) { return {a.x * f, a.y * f, a.z * f}; }
using host::cross;
using host::dot;
inline double norm(const Point3& a) { return std::sqrt(dot(a, a)); }
inline Point3 unit(const Point3& a) { return a * (1 / norm(a)); }

inline const Point3 kX{1, 0, 0}, kY{0, 1, 0}, kZ{0, 0, 1};
inline const std::vector<Point3> kAxes{kX, -kX, kY, -kY, kZ, -kZ};

inline bool horizontal(const Point3& d) { return std::abs(d.z) < 1e-9; }

// The four directions square to d along a frame of it (world axes for an axis).
inline std::vector<Point3> squares_to(const Point3& d) {
  Point3 a = std::abs(d.z) < 0.9 ? kZ : kX;
  const Point3 u = unit(cross(d, a)), v = cross(d, u);
  return {u, -u, v, -v};
}

// Distance between the segments a0-a1 and b0-b1.
inline double segment_distance(const Point3& a0, const Point3& a1, const Point3& b0, const Point3& b1) {
  const Point3 d1 = a1 - a0, d2 = b1 - b0, r = a0 - b0;
  const double a = dot(d1, d1), e = dot(d2, d2), f = dot(d2, r);
  double s = 0, t = 0;
  if (a <= 1e-12 && e <= 1e-12) return norm(r);
  if (a <= 1e-12) {
    t = std::clamp(f / e, 0.0, 1.0);
  } else {
    const double c = dot(d1, r);
    if (e <= 1e-12) {
      s = std::clamp(-c / a, 0.0, 1.0);
    } else {
      const double b = dot(d1, d2), den = a * e - b * b;
      s = den > 1e-12 ? std::clamp((b * f - c * e) / den, 0.0, 1.0) : 0.0;
      t = (b * s + f) / e;
      if (t < 0)
        t = 0, s = std::clamp(-c / a, 0.0, 1.0);
      else if (t > 1)
        t = 1, s = std::clamp((b - c) / a, 0.0, 1.0);
    }
  }
  return norm((a0 + d1 * s) - (b0 + d2 * t));
}

// ------------------------------------------------------------------ texts

inline std::string num(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", x);
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}
inline std::string pt(const Point3& p) { return num(p.x) + "," + num(p.y) + "," + num(p.z); }
inline std::string text(const std::string& s) { return "\"" + s + "\""; }
inline std::string pick(const std::string& path, const Point3& p) { return "pick " + path + " @ " + pt(p); }
inline std::string pick(const std::string& path) { return "pick " + path; }
// A unit direction typed to `decimals` decimals, as a designer types one
// (an axis as it stands), and the direction the host takes from it: the
// typed numbers, normalised.
inline double rounded(double x, int decimals) { return std::round(x * std::pow(10.0, decimals)) / std::pow(10.0, decimals); }
inline Point3 typed_unit(const Point3& d, int decimals) {
  return unit({rounded(d.x, decimals), rounded(d.y, decimals), rounded(d.z, decimals)});
}
inline std::string unit_text(const Point3& d, int decimals) {
  const Point3 u = unit(d);
  auto text = [&](double x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, rounded(x, decimals));
    std::string t = buf;
    while (t.back() == '0') t.pop_back();
    if (t.back() == '.') t.pop_back();
    return t == "-0" ? std::string("0") : t;
  };
  return text(u.x) + "," + text(u.y) + "," + text(u.z);
}
inline std::string unit_dir(const Point3& d, int decimals) { return "dir " + unit_text(d, decimals); }

// ------------------------------------------------------------------ tables

struct PipeSize {
  std::string key;
  double od = 0, r = 0;  // outside diameter, elbow radius
};

// A pipe type with the tables of its straights, elbows, tees and reducers.
struct PipeType {
  std::string name;
  std::vector<PipeSize> sizes;                                                    // standard walls, ascending
  std::map<std::pair<std::string, std::string>, std::pair<double, double>> tees;  // C, M
  std::map<std::pair<std::string, std::string>, double> reducers;                 // L
  bool has_flanges = false;  // its keys and diameters are those of EN 1092-1

  const PipeSize* size(const std::string& key) const {
    for (const PipeSize& s : sizes)
      if (s.key == key) return &s;
    return nullptr;
  }
};

struct FlangeRow {
  double dy = 0, t1 = 0, d = 0, dt = 0, h = 0;
};

struct PumpRow {
  int row = 0;
  std::string suction, discharge;           // "DN65"
  std::vector<std::pair<int, int>> motors;  // (table column, base plate)
  double h = 0, a1 = 0, h2 = 0, a2 = 0;
};

struct Tables {
  std::vector<PipeType> types;                                      // DIN first
  std::map<std::string, std::map<std::string, FlangeRow>> flanges;  // class -> key
  std::map<std::string, std::set<std::string>> caps;                // cap type -> keys
  std::vector<PumpRow> pumps;
  std::map<int, double> plate_length;  // base plate -> L1
};

// The shipped tables, read once.
const Tables& tables();
// The sizes of a type a plant's runs take: DN25 to DN200 and their kin.
std::vector<const PipeSize*> sizes_of(const PipeType& type);

// ------------------------------------------------------------------ the plant as it grows

// An open end a component can be placed at.
struct End {
  std::string part, owner;  // the part whose end it is and its assembly ("/" for the root)
  Point3 at, out;           // centre and outward axis
  const PipeType* type = nullptr;
  std::string key;
  double od = 0;
  // A sealing face (a flange's, a flanged valve's, a pump nozzle's): a
  // radius on its raised face and its class.
  bool face = false;
  bool flange_face = false;  // a flange's: a flanged valve may stand against it
  double face_r = 0;
  std::string pclass;
  bool valve = false;  // a welded valve's end: no straight or valve is placed at it
  bool neck = false;   // a flange's weld end: a flange picked there meets its sealing face
  // How far the end may stray (mm) and its direction and clock turn (rad)
  // when moved, from directions the chain took from picks.
  double drift = 0, tilt = 0;
};

// A straight the plant holds: its assembly, its path while known, its ends.
struct Straight {
  std::string owner, part;
  Point3 a, b;
  const PipeType* type = nullptr;
  std::string key;
  double od = 0;
  bool busy = false;  // something sits on it: nothing more is inserted or hung there
  bool between_elbows = false;
  // How far its axis may stray (mm) when moved beyond its typed points'
  // rounding: a straight placed by typed directions, by theirs over its length.
  double drift = 0;
  Point3 dir() const { return unit(b - a); }
  double length() const { return norm(b - a); }
};

struct Capsule {
  Point3 a, b;
  double r;
};

class Writer {
 public:
  explicit Writer(std::uint64_t seed) : rng_(seed * 0x9E3779B97F4A7C15ull + 12345) {}

  // Chance and choice from the generator's raw bits, the same with every library.
  double uniform(double lo, double hi) { return lo + (hi - lo) * static_cast<double>(rng_() >> 11) * 0x1.0p-53; }
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }
  bool chance(double p) { return uniform(0, 1) < p; }
  template <class T>
  const T& one_of(const std::vector<T>& v) {
    return v[below(v.size())];
  }
  // A length in whole steps.
  double length(double lo, double hi, double step = 50) { return step * std::ceil(uniform(lo, hi) / step); }

  // A construction of the generator's list (every_construction) this plant writes.
  void made(const std::string& construction) { constructions_.insert(construction); }

  // A direction as this plant's designer types one: a unit vector to the
  // plant's decimals (an axis as it stands).
  std::string dir(const Point3& d) const { return unit_dir(d, decimals_); }

  void line(const std::string& s) {
    text_ += s + "\n";
    const std::string word = s.substr(0, s.find(' '));
    if (word.rfind("fv_", 0) == 0 || word.rfind("qel_", 0) == 0) commands_.insert(word);
  }
  void comment(const std::string& s) { text_ += "# " + s + "\n"; }
  void typed(const Point3& p) {
    low_ = {std::min(low_.x, p.x), std::min(low_.y, p.y), std::min(low_.z, p.z)};
    high_ = {std::max(high_.x, p.x), std::max(high_.y, p.y), std::max(high_.z, p.z)};
  }

  // The next free name of a prefix in an assembly, as the host gives it: the
  // smallest number no part there bears.
  std::string next_name(const std::string& owner, const std::string& prefix) {
    std::set<int>& taken = names_[owner][prefix];
    int n = 1;
    while (taken.count(n)) ++n;
    taken.insert(n);
    return (owner == "/" ? "" : owner) + "/" + prefix + std::to_string(n);
  }
  // A part gone: its name is free again.
  void release(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string owner = slash == 0 ? "/" : path.substr(0, slash), name = path.substr(slash + 1);
    std::size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
    if (digits < name.size()) names_[owner][name.substr(0, digits)].erase(std::stoi(name.substr(digits)));
  }
  // An assembly gone with its parts: its name and theirs are free again.
  void release_assembly(const std::string& path) {
    release(path);
    names_.erase(path);
  }
  std::string new_run_assembly() { return next_name("/", "Piping"); }
  // A DIN straight of the key at the root from a along d, its room taken: its path.
  std::string root_straight(const std::string& key, double od, const Point3& a, const Point3& d, double len) {
    const std::string part = next_name("/", "Straight");
    line("fv_straight :normreihe \"DIN\" :dia1 " + text(key) + " :pipe_owner pick / :pipelen " + num(len) +
         " :origin " + pt(a) + " :zdir " + dir(d));
    line("complete");
    typed(a);
    take(a, a + d * len, od / 2);
    return part;
  }

  // Room for a body along a-b of radius r: nothing taken lies within a clearance.
  bool free(const Point3& a, const Point3& b, double r) const {
    for (const Capsule& c : taken_)
      if (segment_distance(a, b, c.a, c.b) < r + c.r + kClear) return false;
    return true;
  }
  // Room for a body of radius r from an open end of radius e_r at `at` to
  // `to`: beyond the end's neighbourhood, where it meets only what it sits on.
  bool free_from(const Point3& at, double e_r, const Point3& to, double r) const {
    const double clear = e_r + r + kClear + 1, far = norm(to - at);
    return far <= clear || free(at + (to - at) * (clear / far), to, r);
  }
  static constexpr double kClear = 60;
  void take(const Point3& a, const Point3& b, double r) { taken_.push_back({a, b, r}); }

  std::string text_;
  int decimals_ = 4;  // of the directions the plant types as unit vectors: 4, 5 or 6
  std::set<std::string> commands_;
  Point3 low_{1e30, 1e30, 1e30}, high_{-1e30, -1e30, -1e30};
  bool upright_ = false;  // supports and the stress export may follow the vertical
  std::vector<Straight> straights_;
  std::vector<std::string> runs_;                       // run assemblies
  std::vector<std::pair<std::string, Point3>> elbows_;  // first elbows of runs, a point on each
  std::vector<std::string> rotatable_;                  // tees, flanges and valves
  std::map<std::string, std::string> bolted_;           // each of a bolted pair and the other
  std::set<std::string> branched_;                      // tees with a part on their branch
  std::vector<End> open_ends_;                          // ends of straights left open
  std::set<std::string> punched_;
  std::vector<journal_motion::Clocked> clocked_;  // objects a pick on a pipe clocks
  std::set<std::string> constructions_;
  std::vector<std::string> refusals_;  // the messages of inputs the plant refuses on purpose
  std::vector<Expected> expected_;    // parts that stand where the typed directions decide
  // Rims a run's straight shares with its first elbow: the run and a point on the rim.
  std::vector<std::pair<std::string, Point3>> joints_;
  // Supports on straights: the holder assembly, the command, the straight's place in straights_.
  struct Support {
    std::string holder, command;
    std::size_t straight;
  };
  std::vector<Support> supports_;
  std::vector<std::string> thermo_parts_;  // designers' thermo elements, to place on a straight
  std::set<std::string> reduced_runs_, double_supported_runs_;  // runs with a reducer, with two supports at one node

 private:
  std::mt19937_64 rng_;
  std::map<std::string, std::map<std::string, std::set<int>>> names_;
  std::vector<Capsule> taken_;
};

// The corners of a U a plant lays out at a site: its first arm `arm` long
// along `move` down to the site, its middle `middle` long along `along` (a
// level axis), its second arm back along `move` (up or level), each length
// drawn between its bounds.
struct ULayout {
  double arm, middle;
  Point3 along, move, p0, p1, p2, p3;
};
inline ULayout u_layout(Writer& w, const Point3& site, double arm_lo, double arm_hi, double middle_lo,
                        double middle_hi) {
  ULayout u{};
  u.arm = w.length(arm_lo, arm_hi);
  u.middle = w.length(middle_lo, middle_hi);
  u.along = w.one_of(std::vector<Point3>{kX, kY, -kX, -kY});
  u.move = w.chance(0.5) ? kZ : cross(kZ, u.along);
  u.p0 = site + u.move * u.arm, u.p1 = site, u.p2 = site + u.along * u.middle, u.p3 = u.p2 + u.move * u.arm;
  return u;
}

// ------------------------------------------------------------------ chains

// Runs and what a designer puts on them: components at open ends, one on the
// other, and tees and nozzles inserted into straights.
class Chains {
 public:
  explicit Chains(Writer& w) : w_(w) {}

  // A pick on the outside of a pipe end, a little back from the rim.
  static Point3 rim_pick(const End& e, const Point3& side) { return e.at - e.out * 5 + side * (e.od / 2); }
  // A pick on a sealing face.
  static Point3 face_pick(const End& e, const Point3& side) { return e.at + side * e.face_r; }

  // ---------------------------------------------------------------- runs

  struct Leg {
    Point3 d;
    double len;
  };

  // A polygon pipe from `start` (or from an open end), its legs along the
  // axes; its straights join the plant and its two open ends are answered.
  std::vector<End> run(const Point3& start, const PipeType& type, const PipeSize& size, int legs,
                       const std::optional<End>& from = std::nullopt);

  // ---------------------------------------------------------------- at an open end

  // How far a point typed to 4 decimals may miss (mm).
  static constexpr double kTyped = journal_motion::kTypedPoint;
  // What a direction taken from a pick on a pipe of radius r may miss by when
  // moved: the typed point's rounding and the end's own stray square to the
  // axis (`drift`), over r (rad).
  static double pick_tilt(double r, double drift = 0) { return (kTyped + drift) / r; }
  // What a direction typed as a run of 1000 mm (`dir`) misses by when moved (rad).
  static constexpr double kTypedDir = journal_motion::kTypedTurn;
  // An end of a part placed by a typed point and typed directions, `lever` mm
  // from that point: it strays by the directions' rounding over the lever.
  static End placed_by_directions(End e, double lever) {
    e.tilt = kTypedDir;
    e.drift = kTypedDir * lever;
    return e;
  }
  // How far a chain's parts may stray from where its typed points put them:
  // within the motion test's tolerance, so a chain built on directions taken
  // from picks on small pipes stops before it tells the plant's place.
  static constexpr double kDrift = 1.5e-3;
  // A part at e turned by `tilt`, reaching `reach` from the end, strays within the drift.
  static bool steady(const End& e, double tilt, double reach) { return e.drift + tilt * reach <= kDrift; }

  // The open end a part placed at e leaves at `at` along `out`.
  static End next_end(const End& e, const std::string& part, const Point3& at, const Point3& out, double tilt) {
    End n = e;
    n.part = part;
    n.at = at;
    n.out = out;
    n.face = n.flange_face = n.valve = n.neck = false;
    n.drift = e.drift + tilt * norm(at - e.at);
    n.tilt = tilt;
    return n;
  }

  // A component at the end, and maybe the next one on it: fittings, valves,
  // flanges with their counter part, bolted.
  void at_end(const End& e, int depth);

  void elbow(const End& e, int depth);

  void straight(const End& e, int depth);

  void tee(const End& e, int depth);

  // A run that starts at an open end: a branch, its points typed from where
  // the end stands (so only from an end that strays by nothing).
  void branch_run(const End& e);

  // Whether it placed one.
  bool reducer(const End& e, int depth);

  void cap(const End& e);

  struct Actuator {
    std::string command, sizes;
    double reach;
  };
  // An actuator of any kind standing well clear of the valve's body, whose
  // radius grows with its length; its sizes are typed before the length.
  Actuator actuator(bool flanged, double od, double len);

  double valve_length(double od);

  void welded_valve(const End& e, int depth);

  std::string pclass_for(const std::string& key);

  // A welding-neck flange at a pipe end; its sealing face is the next end.
  void flange(const End& e, int depth);

  // The counter flange face to face with a sealing face, a gasket between,
  // bolted; its weld end is the next end.
  void counter_flange(const End& e, int depth);

  double gasket_thickness();

  void bolt(const std::string& a, const std::string& b);

  // A flanged valve against a sealing face, maybe a flange on its far face.
  void flanged_valve(const End& e, int depth);

  // ---------------------------------------------------------------- into a straight

  // A reference straight a designer would take: one beside this one. A plane
  // normal to this straight through a far one stands off by the far lever
  // times the straight's own direction error, which its typed ends hold only
  // to 1e-4 mm over its length.
  static bool nearby(const Straight& r, const Straight& s) {
    return segment_distance(r.a, r.b, s.a, s.b) < 2500 && segment_distance(r.a, r.a, s.a, s.b) < 3000;
  }

  // A tee inserted into a straight, maybe positioned from a reference plane
  // on a straight square to it.
  void inserted_tee(Straight& s);

  // A nozzle standing on a straight, maybe punched through its wall.
  void nozzle(Straight& s);

 private:
  Writer& w_;
};

// Constructions a designer lays out off the world axes, directions typed as
// unit vectors to the plant's decimals and positions where the directions
// meant put them (plant_typed.cpp), from a site.
void typed_layouts(Writer& w, Chains& chains, const Point3& site);
// Chains on such layouts whose next part starts at an end reached through
// other parts (a tee's branch, an elbow's far end, a nozzle's end, a pump's
// counter flange) and a stress export picked half-way, from a site
// (plant_typed.cpp).
void reached_layouts(Writer& w, Chains& chains, const Point3& site);
// Supports of every kind on level, vertical and sloped straights (hangers
// and rods picked on the pipe or moved a distance from a reference plane at a
// straight square to it, turned before or after the move; guides), a line
// sloped for drainage to carry them, and a designer's thermo element placed
// onto a straight at a pick (plant_supports.cpp).
class Supports {
 public:
  explicit Supports(Writer& w) : w_(w) {}

  // A support on the straight, picked on top of it (on a riser from any side).
  void on(Straight& s);
  // A straight sloped by 1, 3 or 15 degrees with a level one across under it, and supports on it.
  void sloped_line(const Point3& site);
  // The thermo element `part` moved onto a straight at a pick, on the line
  // the pick clocks, maybe half way along from a plane at one of its ends.
  void thermo_element(const std::string& part);

 private:
  Writer& w_;
};

}  // namespace generated_plants::plan
