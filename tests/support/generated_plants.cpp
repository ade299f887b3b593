#include "generated_plants.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "host/session.hpp"
#include "host/vec.hpp"

namespace generated_plants {

namespace {

using journal_motion::Motions;
using journal_motion::Point3;

// ------------------------------------------------------------------ vectors

Point3 operator+(const Point3& a, const Point3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Point3 operator-(const Point3& a, const Point3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Point3 operator-(const Point3& a) { return {-a.x, -a.y, -a.z}; }
Point3 operator*(const Point3& a, double f) { return {a.x * f, a.y * f, a.z * f}; }
using host::cross;
using host::dot;
double norm(const Point3& a) { return std::sqrt(dot(a, a)); }
Point3 unit(const Point3& a) { return a * (1 / norm(a)); }

const Point3 kX{1, 0, 0}, kY{0, 1, 0}, kZ{0, 0, 1};
const std::vector<Point3> kAxes{kX, -kX, kY, -kY, kZ, -kZ};

bool horizontal(const Point3& d) { return std::abs(d.z) < 1e-9; }

// The four directions square to d along a frame of it (world axes for an axis).
std::vector<Point3> squares_to(const Point3& d) {
  Point3 a = std::abs(d.z) < 0.9 ? kZ : kX;
  const Point3 u = unit(cross(d, a)), v = cross(d, u);
  return {u, -u, v, -v};
}

// Distance between the segments a0-a1 and b0-b1.
double segment_distance(const Point3& a0, const Point3& a1, const Point3& b0, const Point3& b1) {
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
      if (t < 0) t = 0, s = std::clamp(-c / a, 0.0, 1.0);
      else if (t > 1) t = 1, s = std::clamp((b - c) / a, 0.0, 1.0);
    }
  }
  return norm((a0 + d1 * s) - (b0 + d2 * t));
}

// ------------------------------------------------------------------ texts

std::string num(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", x);
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}
std::string pt(const Point3& p) { return num(p.x) + "," + num(p.y) + "," + num(p.z); }
std::string text(const std::string& s) { return "\"" + s + "\""; }
std::string pick(const std::string& path, const Point3& p) { return "pick " + path + " @ " + pt(p); }
std::string pick(const std::string& path) { return "pick " + path; }
// A direction as a designer types one: an axis as it stands, another as a run
// of 1000 mm along it, so that 4 decimals hold it.
std::string dir(const Point3& d) {
  const bool axis = std::abs(std::abs(d.x) + std::abs(d.y) + std::abs(d.z) - 1) < 1e-12;
  return "dir " + pt(axis ? d : d * 1000);
}

// ------------------------------------------------------------------ tables

// The rows of a shipped table below its marker line and title line, each
// field by its column title.
using Row = std::map<std::string, std::string>;

std::vector<Row> read_table(const std::string& file, const std::string& marker) {
  std::ifstream in(host::default_install_dir() + "/data/" + file);
  if (!in) throw std::runtime_error("generated plants: cannot read " + file);
  std::vector<Row> rows;
  std::vector<std::string> titles;
  bool below = false;
  for (std::string line; std::getline(in, line);) {
    if (!below) {
      if (line == marker) below = true;
      continue;
    }
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string w; fields >> w;) f.push_back(w);
    if (f.empty()) continue;
    if (titles.empty()) {
      titles = f;
      continue;
    }
    Row r;
    for (std::size_t i = 0; i < f.size() && i < titles.size(); ++i) r[titles[i]] = f[i];
    rows.push_back(r);
  }
  return rows;
}

double number(const Row& r, const std::string& column) { return std::stod(r.at(column)); }
bool standard(const Row& r) {
  const auto it = r.find("STAT");
  return it != r.end() && (it->second == "s" || it->second == "S");
}

struct PipeSize {
  std::string key;
  double od = 0, r = 0;  // outside diameter, elbow radius
};

// A pipe type with the tables of its straights, elbows, tees and reducers.
struct PipeType {
  std::string name;
  std::vector<PipeSize> sizes;  // standard walls, ascending
  std::map<std::pair<std::string, std::string>, std::pair<double, double>> tees;  // C, M
  std::map<std::pair<std::string, std::string>, double> reducers;                // L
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
  std::string suction, discharge;          // "DN65"
  std::vector<std::pair<int, int>> motors;  // (table column, base plate)
  double h = 0, a1 = 0, h2 = 0, a2 = 0;
};

struct Tables {
  std::vector<PipeType> types;  // DIN first
  std::map<std::string, std::map<std::string, FlangeRow>> flanges;  // class -> key
  std::map<std::string, std::set<std::string>> caps;                // cap type -> keys
  std::vector<PumpRow> pumps;
  std::map<int, double> plate_length;  // base plate -> L1
};

PipeType pipe_type(const std::string& name, const std::string& pipes, const std::string& elbows,
                   const std::string& tees, const std::string& reducers, bool flanges) {
  PipeType t;
  t.name = name;
  t.has_flanges = flanges;
  const std::string key_column = name == "ANSI" ? "NPS" : "DN";
  std::map<std::string, double> radius;
  for (const Row& r : read_table(elbows, "VOID"))
    if (standard(r)) radius[r.at(key_column)] = number(r, "R");
  for (const Row& r : read_table(pipes, "VOID"))
    if (standard(r) && radius.count(r.at(key_column)))
      t.sizes.push_back({r.at(key_column), number(r, "OD"), radius.at(r.at(key_column))});
  for (const Row& r : read_table(tees, "VOID"))
    if (standard(r) && r.count("C")) t.tees[{r.at(key_column + "1"), r.at(key_column + "2")}] = {number(r, "C"), number(r, "M")};
  for (const Row& r : read_table(reducers, "VOID"))
    if (standard(r) && r.count("L")) t.reducers[{r.at(key_column + "1"), r.at(key_column + "2")}] = number(r, "L");
  return t;
}

const Tables& tables() {
  static const Tables t = [] {
    Tables t;
    t.types.push_back(pipe_type("DIN", "pipdat11.dat", "pipdat12.dat", "pipdat167.dat", "pipdat13.dat", true));
    t.types.push_back(
        pipe_type("Stainless Metric", "pipdat102.dat", "pipdat104.dat", "pipdat111.dat", "pipdat106.dat", false));
    t.types.push_back(pipe_type("Stainless ISO", "pipdat100.dat", "pipdat105.dat", "pipdat112.dat", "pipdat109.dat", false));
    const std::map<std::string, std::string> classes{{"PN16", "pipdat18c.dat"}, {"PN25", "pipdat18d.dat"}, {"PN40", "pipdat18e.dat"}};
    for (const auto& [pclass, file] : classes)
      for (const Row& r : read_table(file, pclass))
        t.flanges[pclass][r.at("d1")] = {number(r, "dy"), number(r, "t1"), number(r, "d"), number(r, "dt"), number(r, "h")};
    const std::map<std::string, std::string> caps{
        {"DIN 2617", "pipdat171.dat"}, {"Semiphere", "pipdat37.dat"}, {"SMS 482 (DIN)", "pipdat31.dat"}, {"SMS 483", "pipdat38.dat"}};
    for (const auto& [cap, file] : caps)
      for (const Row& r : read_table(file, "VOID")) t.caps[cap].insert(r.begin()->second);
    auto comma_rows = [](const std::string& file) {
      std::ifstream in(host::default_install_dir() + "/data/" + file);
      if (!in) throw std::runtime_error("generated plants: cannot read " + file);
      std::vector<std::vector<std::string>> rows;
      for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::istringstream s(line);
        for (std::string w; std::getline(s, w, ',');) f.push_back(w);
        rows.push_back(f);
      }
      return rows;
    };
    for (const auto& f : comma_rows("pump_iso_3661_baseplate1.dat")) t.plate_length[std::stoi(f[0])] = std::stod(f[1]);
    int row = 0;
    for (const auto& f : comma_rows("pump_iso_3661_dimensions.dat")) {
      PumpRow p;
      p.row = row++;
      p.suction = "DN" + f[0];
      p.discharge = "DN" + f[1];
      for (int c = 3; c <= 20; ++c)
        if (f[static_cast<std::size_t>(c)] != "-") p.motors.push_back({c, std::stoi(f[static_cast<std::size_t>(c)])});
      p.h = std::stod(f[21]), p.a1 = std::stod(f[22]), p.h2 = std::stod(f[23]), p.a2 = std::stod(f[24]);
      t.pumps.push_back(p);
    }
    return t;
  }();
  return t;
}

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
  const T& one_of(const std::vector<T>& v) { return v[below(v.size())]; }
  // A length in whole steps.
  double length(double lo, double hi, double step = 50) { return step * std::ceil(uniform(lo, hi) / step); }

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
  std::string new_run_assembly() { return next_name("/", "Piping"); }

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
  std::set<std::string> commands_;
  Point3 low_{1e30, 1e30, 1e30}, high_{-1e30, -1e30, -1e30};
  bool upright_ = false;  // supports and the stress export may follow the vertical
  std::vector<Straight> straights_;
  std::vector<std::string> runs_;       // run assemblies
  std::vector<std::pair<std::string, Point3>> elbows_;  // first elbows of runs, a point on each
  std::vector<std::string> rotatable_;  // tees, flanges and valves
  std::vector<End> open_ends_;  // ends of straights left open
  std::set<std::string> punched_;

 private:
  std::mt19937_64 rng_;
  std::map<std::string, std::map<std::string, std::set<int>>> names_;
  std::vector<Capsule> taken_;
};

// ------------------------------------------------------------------ commands

class Plan {
 public:
  explicit Plan(Writer& w) : w_(w) {}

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
                       const std::optional<End>& from = std::nullopt) {
    const double r = size.r;
    std::vector<Leg> chosen;
    Point3 p = from ? from->at : start;
    Point3 last = from ? from->out : Point3{0, 0, 0};
    bool last_short = false;
    std::vector<Capsule> mine;
    for (int i = 0; i < legs; ++i) {
      const bool first = i == 0, end = i == legs - 1;
      std::optional<Leg> leg;
      for (int attempt = 0; attempt < 8 && !leg; ++attempt) {
        Point3 d = first && from ? from->out : w_.one_of(kAxes);
        if (!first && std::abs(dot(d, last)) > 0.5) continue;
        if (first && !from && std::abs(d.z) > 0.5 && w_.chance(0.7)) continue;  // most runs start level
        double len;
        if (!first && !end && !last_short && w_.chance(0.3)) len = 2 * r;  // elbows back to back
        else len = w_.length(first || end ? r + 600 : 2 * r + 400, 3200);
        const double begin = first ? 0 : r, stop = end ? 0 : r;
        const Point3 a = p + d * begin, b = p + d * (len - stop);
        const bool room = (first && from ? w_.free_from(a, size.od / 2, b, size.od / 2) : w_.free(a, b, size.od / 2)) &&
                          std::all_of(mine.begin(), mine.end(), [&](const Capsule& c) {
                            return &c == &mine.back() || segment_distance(a, b, c.a, c.b) > c.r + size.od / 2 + 60;
                          });
        if (room) leg = Leg{d, len};
      }
      if (!leg) break;
      chosen.push_back(*leg);
      const Point3 q = p + leg->d * leg->len;
      mine.push_back({p, q, size.od / 2});
      last_short = std::abs(leg->len - 2 * r) < 1e-9;
      last = leg->d;
      p = q;
    }
    if (chosen.size() < 2 && !from) return {};
    if (chosen.empty()) return {};

    const bool assembly_of_its_own = !from || from->owner == "/";
    const std::string owner = assembly_of_its_own ? w_.new_run_assembly() : from->owner;
    if (assembly_of_its_own) w_.runs_.push_back(owner);
    std::string head = "qel_create_polygon_pipe :normreihe " + text(type.name) + " :pipe_dia1 " + text(size.key);
    if (w_.chance(0.2)) head += " :filrad " + num(r);
    w_.line(head);
    if (from) {
      const Point3 side = w_.one_of(squares_to(from->out));
      const Point3 at = from->face ? face_pick(*from, side) : rim_pick(*from, side);
      w_.line("  :connection_part " + pick(from->part, at));
      w_.typed(at);
    } else {
      w_.line("  :pnt1 " + pt(start));
      w_.typed(start);
    }
    std::string points = "  :pntx";
    Point3 q = from ? from->at : start;
    std::vector<Point3> corners{q};
    for (const Leg& l : chosen) {
      q = q + l.d * l.len;
      corners.push_back(q);
      points += " " + pt(q);
      w_.typed(q);
    }
    w_.line(points);
    w_.line("complete");

    // The pieces: a straight on every leg an elbow does not take whole.
    std::vector<End> ends;
    std::string first_straight, last_straight;
    for (std::size_t i = 0; i < chosen.size(); ++i) {
      const Leg& l = chosen[i];
      const double begin = i == 0 ? 0 : r, stop = i + 1 == chosen.size() ? 0 : r;
      if (i > 0) {
        const std::string elbow = w_.next_name(owner, "Elbow");
        w_.take(corners[i] - chosen[i - 1].d * r, corners[i] + l.d * r, size.od / 2);
        // Half way round the bend, on its outside square to the bend's plane.
        const Point3 d0 = chosen[i - 1].d, centre = corners[i] - d0 * r + l.d * r;
        if (i == 1) w_.elbows_.push_back({elbow, centre + (d0 - l.d) * (r / std::sqrt(2.0)) + cross(d0, l.d) * (size.od / 2)});
      }
      if (l.len - begin - stop < 1e-6) continue;
      Straight s;
      s.owner = owner;
      s.part = w_.next_name(owner, "Straight");
      s.a = corners[i] + l.d * begin;
      s.b = corners[i + 1] - l.d * stop;
      s.type = &type;
      s.key = size.key;
      s.od = size.od;
      s.between_elbows = i > 0 && i + 1 < chosen.size();
      w_.take(s.a, s.b, size.od / 2);
      w_.straights_.push_back(s);
      if (first_straight.empty()) first_straight = s.part;
      last_straight = s.part;
    }
    if (!from) ends.push_back(End{first_straight, owner, start, -chosen.front().d, &type, size.key, size.od});
    ends.push_back(End{last_straight, owner, corners.back(), chosen.back().d, &type, size.key, size.od});
    return ends;
  }

  // ---------------------------------------------------------------- at an open end

  // What a direction taken from a pick on a pipe of radius r may miss by when
  // moved: the typed point's rounding square to the axis, over r (rad).
  static double pick_tilt(double r) { return 8.7e-5 / r; }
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
  void at_end(const End& e, int depth) {
    if (depth > 3) return;
    const double choice = w_.uniform(0, 1);
    if (e.face) {
      if (choice < 0.5 || !e.flange_face) counter_flange(e, depth);
      else if (choice < 0.85) flanged_valve(e, depth);
      return;
    }
    if (choice < 0.12) {
      if (!e.valve && !e.neck && e.drift == 0 && e.part.find("/Straight") != std::string::npos) w_.open_ends_.push_back(e);
      return;
    }
    if (choice < 0.24) elbow(e, depth);
    else if (choice < 0.34) tee(e, depth);
    else if (choice < 0.44) reducer(e, depth);
    else if (choice < 0.52) cap(e);
    else if (choice < 0.66 && !e.valve) welded_valve(e, depth);
    else if (choice < 0.92 && !e.neck) flange(e, depth);
    else if (!e.valve) straight(e, depth);
  }

  void elbow(const End& e, int depth) {
    const PipeSize* s = e.type->size(e.key);
    const double angle = w_.chance(0.75) ? 90 : 45, a = angle * M_PI / 180;
    const Point3 side = w_.one_of(squares_to(e.out));
    const Point3 at = e.at + e.out * (s->r * std::sin(a)) + side * (s->r * (1 - std::cos(a)));
    const Point3 out = e.out * std::cos(a) + side * std::sin(a);
    const double tilt = e.tilt + pick_tilt(e.od / 2);  // it bends towards the pick
    if (!steady(e, tilt, norm(at - e.at)) || !w_.free_from(e.at, e.od / 2, at, e.od / 2)) return;
    const std::string part = w_.next_name(e.owner, "Elbow");
    const Point3 p = rim_pick(e, side);
    w_.line("fv_elbow :normreihe " + text(e.type->name) + " :dia1 " + text(e.key) + " :ang1 " + num(angle) +
            " :connection_part " + pick(e.part, p));
    w_.line("complete");
    w_.typed(p);
    w_.take(e.at, at, e.od / 2);
    if (angle == 90 || w_.chance(0.5)) at_end(next_end(e, part, at, out, tilt), depth + 1);
  }

  void straight(const End& e, int depth) {
    const double len = w_.length(300, 1500);
    const Point3 to = e.at + e.out * len;
    if (!steady(e, e.tilt, len) || !w_.free_from(e.at, e.od / 2, to, e.od / 2)) return;
    const std::string part = w_.next_name(e.owner, "Straight");
    const Point3 p = rim_pick(e, w_.one_of(squares_to(e.out)));
    w_.line("fv_straight :normreihe " + text(e.type->name) + " :dia1 " + text(e.key) + " :pipelen " + num(len) +
            " :connection_part " + pick(e.part, p));
    w_.line("complete");
    w_.typed(p);
    w_.take(e.at, to, e.od / 2);
    if (e.drift == 0 && e.tilt == 0) w_.straights_.push_back(Straight{e.owner, part, e.at, to, e.type, e.key, e.od});
    at_end(next_end(e, part, to, e.out, e.tilt), depth + 1);
  }

  void tee(const End& e, int depth) {
    const auto& tees = e.type->tees;
    std::vector<std::string> branches;
    for (const auto& [keys, cm] : tees)
      if (keys.first == e.key && e.type->size(keys.second)) branches.push_back(keys.second);
    if (branches.empty()) return;
    const std::string branch = w_.chance(0.6) && tees.count({e.key, e.key}) ? e.key : w_.one_of(branches);
    const auto [c, m] = tees.at({e.key, branch});
    const PipeSize& bs = *e.type->size(branch);
    const Point3 side = w_.one_of(squares_to(e.out)), mid = e.at + e.out * c, far = e.at + e.out * (2 * c);
    const double tilt = e.tilt + pick_tilt(e.od / 2);  // its branch turns towards the pick
    if (!steady(e, tilt, std::hypot(c, m)) || !w_.free_from(e.at, e.od / 2, far, e.od / 2) ||
        !w_.free(mid + side * (e.od / 2 + bs.od / 2 + 61), mid + side * m, bs.od / 2))
      return;
    const std::string part = w_.next_name(e.owner, "Tee");
    const Point3 p = rim_pick(e, side);
    std::string s = "fv_tee :normreihe " + text(e.type->name) + " :dia1 " + text(e.key);
    if (branch != e.key) s += " :reducep :on";
    s += " :dia2 " + text(branch) + " :connection_part " + pick(e.part, p);
    w_.line(s);
    w_.line("complete");
    w_.typed(p);
    w_.take(e.at, far, e.od / 2);
    w_.take(mid, mid + side * m, bs.od / 2);
    w_.rotatable_.push_back(part);
    End off = next_end(e, part, mid + side * m, side, tilt);
    off.key = branch;
    off.od = bs.od;
    if (w_.chance(0.5)) at_end(next_end(e, part, far, e.out, tilt), depth + 1);
    if (w_.chance(0.5)) branch_run(off);
    else at_end(off, depth + 1);
  }

  // A run that starts at an open end: a branch, its points typed from where
  // the end stands (so only from an end that strays by nothing).
  void branch_run(const End& e) {
    if (e.drift > 0) return at_end(e, 2);
    const auto ends = run({}, *e.type, *e.type->size(e.key), 1 + static_cast<int>(w_.below(3)), e);
    for (const End& end : ends) at_end(end, 2);
  }

  void reducer(const End& e, int depth) {
    std::vector<std::string> smaller;
    for (const auto& [keys, l] : e.type->reducers)
      if (keys.first == e.key && e.type->size(keys.second)) smaller.push_back(keys.second);
    if (smaller.empty()) return;
    const std::string to = w_.one_of(smaller);
    const double l = e.type->reducers.at({e.key, to});
    const bool eccentric = w_.chance(0.3);
    const double tilt = e.tilt + (eccentric ? pick_tilt(e.od / 2) : 0);  // the flat side turns towards the pick
    if (!steady(e, tilt, l + e.od / 2) || !w_.free_from(e.at, e.od / 2, e.at + e.out * l, e.od / 2)) return;
    const std::string part = w_.next_name(e.owner, "Reducer");
    const Point3 p = rim_pick(e, w_.one_of(squares_to(e.out)));
    w_.line("fv_reducer :normreihe " + text(e.type->name) + " :dia1 " + text(e.key) + " :connection_part " + pick(e.part, p) +
            " :dia2 " + text(to) + (eccentric ? " :excenp :on" : ""));
    w_.line("complete");
    w_.typed(p);
    w_.take(e.at, e.at + e.out * l, e.od / 2);
    if (eccentric) return;  // its small end stands off the axis
    End next = next_end(e, part, e.at + e.out * l, e.out, tilt);
    next.key = to;
    next.od = e.type->size(to)->od;
    at_end(next, depth + 1);
  }

  void cap(const End& e) {
    if (e.type->name != "DIN") return;
    std::vector<std::string> kinds;
    for (const auto& [kind, keys] : tables().caps)
      if (keys.count(e.key)) kinds.push_back(kind);
    if (kinds.empty() || !steady(e, e.tilt, e.od)) return;
    const Point3 p = rim_pick(e, w_.one_of(squares_to(e.out)));
    w_.next_name(e.owner, "Cap");
    w_.line("fv_cap :normreihe " + text(w_.one_of(kinds)) + " :connection_part " + pick(e.part, p));
    w_.line("complete");
    w_.typed(p);
    w_.take(e.at, e.at + e.out * (e.od / 2), e.od / 2);
  }

  struct Actuator {
    std::string command, sizes;
    double reach;
  };
  // An actuator of any kind standing well clear of the valve's body, whose
  // radius grows with its length; its sizes are typed before the length.
  Actuator actuator(bool flanged, double od, double len) {
    const double body = std::max(len / 6, od / 2 * 1.3), h = std::max(300.0, w_.length(2 * body + 100, 2 * body + 300));
    const std::string prefix = flanged ? "fv_flange_valve_" : "fv_welding_valve_";
    switch (w_.below(3)) {
      case 0: return {prefix + "handwheel", " :wheel_at_h " + num(h) + " :wheel_dia 300", h + 150};
      case 1: return {prefix + "handle", " :wheel_at_h " + num(h) + " :wheel_rad 200", h + 200};
      default: return {prefix + "gearbox", " :wheel_at_h " + num(h) + " :wheel_dia 200 :wheel_at_x 100", h + 200};
    }
  }

  double valve_length(double od) { return std::max(300.0, w_.length(2.5 * od, 3.5 * od)); }

  void welded_valve(const End& e, int depth) {
    if (e.type->name != "DIN") return;
    const double len = valve_length(e.od);
    const Point3 side = w_.one_of(squares_to(e.out));
    const Actuator a = actuator(false, e.od, len);
    const Point3 mid = e.at + e.out * (len / 2);
    const double tilt = e.tilt + pick_tilt(e.od / 2);  // its actuator turns towards the pick
    if (!steady(e, tilt, std::hypot(len, a.reach)) || !w_.free_from(e.at, e.od / 2, e.at + e.out * len, e.od / 2 + 20) ||
        !w_.free(mid + side * (e.od / 2 + 250), mid + side * a.reach, 150))
      return;
    const std::string part = w_.next_name(e.owner, "WValve");
    const Point3 p = rim_pick(e, side);
    w_.line(a.command + a.sizes + " :pipelen " + num(len) + " :connection_part " + pick(e.part, p));
    w_.line("complete");
    w_.typed(p);
    w_.take(e.at, e.at + e.out * len, e.od / 2 + 20);
    w_.take(mid + side * (e.od / 2 + 250), mid + side * a.reach, 150);
    w_.rotatable_.push_back(part);
    End next = next_end(e, part, e.at + e.out * len, e.out, e.tilt);
    next.valve = true;
    at_end(next, depth + 1);
  }

  std::string pclass_for(const std::string& key) {
    std::vector<std::string> classes;
    for (const auto& [pclass, rows] : tables().flanges)
      if (rows.count(key)) classes.push_back(pclass);
    return classes.empty() ? "" : w_.one_of(classes);
  }

  // A welding-neck flange at a pipe end; its sealing face is the next end.
  void flange(const End& e, int depth) {
    if (!e.type->has_flanges) return;
    const std::string pclass = pclass_for(e.key);
    if (pclass.empty()) return;
    const FlangeRow& f = tables().flanges.at(pclass).at(e.key);
    if (std::abs(f.dy - e.od) > 1e-9) return;
    const Point3 face = e.at + e.out * f.h;
    const double tilt = e.tilt + pick_tilt(e.od / 2);  // its holes turn towards the pick
    if (!steady(e, tilt, std::hypot(f.h, f.d / 2)) || !w_.free_from(e.at, e.od / 2, face, f.d / 2)) return;
    const std::string part = w_.next_name(e.owner, "Flange");
    const Point3 p = rim_pick(e, w_.one_of(squares_to(e.out)));
    w_.line("fv_flange :normreihe \"EN 1092-1\" :pclass " + text(pclass) + " :connection_part " + pick(e.part, p));
    w_.line("complete");
    w_.typed(p);
    w_.take(e.at, face, f.d / 2);
    w_.rotatable_.push_back(part);
    End next = next_end(e, part, face, e.out, tilt);
    next.face = next.flange_face = true;
    next.face_r = (f.dy / 2 - f.t1 + f.dt / 2) / 2;
    next.pclass = pclass;
    at_end(next, depth + 1);
  }

  // The counter flange face to face with a sealing face, a gasket between,
  // bolted; its weld end is the next end.
  void counter_flange(const End& e, int depth) {
    const FlangeRow& f = tables().flanges.at(e.pclass).at(e.key);
    const double g = gasket_thickness();
    const Point3 weld = e.at + e.out * (g + f.h);
    if (!steady(e, e.tilt, std::hypot(g + f.h, f.d / 2)) || !w_.free_from(e.at, f.d / 2, weld, f.d / 2)) return;
    const std::string part = w_.next_name(e.owner, "Flange");
    w_.next_name(e.owner, "Gasket");
    const Point3 p = face_pick(e, w_.one_of(squares_to(e.out)));
    w_.line("fv_flange :normreihe \"EN 1092-1\" :pclass " + text(e.pclass) + " :add-gasket-p :on :gasket-t " + num(g) +
            " :connection_part " + pick(e.part, p));
    w_.line("complete");
    w_.typed(p);
    w_.take(e.at, weld, f.d / 2);
    w_.rotatable_.push_back(part);
    bolt(part, e.part);
    End next = next_end(e, part, weld, e.out, e.tilt);
    next.neck = true;
    next.od = f.dy;
    if (w_.chance(0.5) && e.type->size(e.key)) at_end(next, depth + 1);
  }

  double gasket_thickness() { return w_.one_of(std::vector<double>{1.5, 2, 3}); }

  void bolt(const std::string& a, const std::string& b) {
    w_.line("fv_flange_add_screws :rotpart1 " + pick(a) + " :rotpart2 " + pick(b) +
            (w_.chance(0.7) ? " :bolt-type-p" : " :hex-type-p"));
    w_.line("complete");
  }

  // A flanged valve against a sealing face, maybe a flange on its far face.
  void flanged_valve(const End& e, int depth) {
    if (e.type->name != "DIN") return;
    const double len = valve_length(e.od), g = gasket_thickness();
    const Point3 side = w_.one_of(squares_to(e.out));
    const Actuator a = actuator(true, e.od, len);
    const FlangeRow& f = tables().flanges.at(e.pclass).at(e.key);
    const Point3 far = e.at + e.out * (g + len), mid = e.at + e.out * (g + len / 2);
    if (!steady(e, e.tilt, std::hypot(g + len, a.reach)) || !w_.free_from(e.at, f.d / 2, far, f.d / 2) ||
        !w_.free(mid + side * (f.d / 2 + 250), mid + side * a.reach, 150))
      return;
    const std::string part = w_.next_name(e.owner, "FValve");
    w_.next_name(e.owner, "Gasket");
    const Point3 p = face_pick(e, side);
    w_.line(a.command + " :pclass " + text(e.pclass) + a.sizes + " :pipelen " + num(len) + " :add-gasket-p :on :gasket-t " +
            num(g) + " :connection_part " + pick(e.part, p));
    w_.line("complete");
    w_.typed(p);
    w_.take(e.at, far, f.d / 2);
    w_.take(mid + side * (f.d / 2 + 250), mid + side * a.reach, 150);
    w_.rotatable_.push_back(part);
    bolt(e.part, part);
    End next = next_end(e, part, far, e.out, e.tilt);
    next.face = true;
    at_end(next, depth + 1);
  }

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
  void inserted_tee(Straight& s) {
    const auto it = s.type->tees.find({s.key, s.key});
    if (it == s.type->tees.end()) return;
    const auto [c, m] = it->second;
    const double len = s.length();
    if (len < 2 * c + 400) return;
    const Point3 d = s.dir(), side = w_.one_of(squares_to(d));
    const double picked = std::min(w_.length(c + 150, len - c - 150, 10), len - c - 150);
    double at = picked;
    std::string positioning;
    // A straight square to this one nearby: the plane through its axis,
    // normal to this straight, and the tee moved a distance from it on its side.
    for (const Straight& r : w_.straights_) {
      if (&r == &s || !nearby(r, s) || std::abs(dot(r.dir(), d)) > 1e-9 || positioning.size() || !w_.chance(0.5)) continue;
      const double plane = dot(r.a - s.a, d);
      if (plane < -1e-9 || plane > len + 1e-9) continue;
      const double want = w_.length(c + 100, std::max(c + 100, std::min(plane, len - plane) + 1000), 10);
      const double to = plane + (picked < plane ? -want : want);
      if (to < c + 100 || to > len - c - 100) continue;
      const Point3 rp = (r.a + r.b) * 0.5 + w_.one_of(squares_to(r.dir())) * (r.od / 2);
      positioning = " :ref-plane-create " + pick(r.part.empty() ? r.owner : r.part, rp) + " :dist1 " + num(want);
      w_.typed(rp);
      at = to;
    }
    const Point3 foot = s.a + d * at;
    if (!w_.free(foot + side * (s.od + 61), foot + side * std::max(m, s.od + 62), s.od / 2)) return;
    const std::string part = w_.next_name(s.owner, "Tee");
    const Point3 p = s.a + d * picked + side * (s.od / 2);
    w_.line("fv_tee :normreihe " + text(s.type->name) + " :dia1 " + text(s.key) + " :dia2 " + text(s.key) +
            " :insert_to_part " + pick(s.part.empty() ? s.owner : s.part, p) + positioning);
    w_.line("complete");
    w_.typed(p);
    w_.take(foot, foot + side * m, s.od / 2);
    w_.rotatable_.push_back(part);
    // The two pieces: names the host gives by its rule, picked through the assembly.
    Straight after = s;
    after.a = foot + d * c;
    after.part.clear();
    s.b = foot - d * c;
    s.part.clear();
    s.busy = after.busy = true;
    const End branch = next_end(End{part, s.owner, foot, side, s.type, s.key, s.od}, part, foot + side * m, side,
                                pick_tilt(s.od / 2));
    w_.straights_.push_back(after);
    if (w_.chance(0.6)) at_end(branch, 1);
  }

  // A nozzle standing on a straight, maybe punched through its wall.
  void nozzle(Straight& s) {
    if (s.type->name != "DIN") return;
    std::vector<const PipeSize*> smaller;
    for (const PipeSize& z : s.type->sizes)
      if (z.od < s.od * 0.75 && z.od >= s.od * 0.25) smaller.push_back(&z);
    if (smaller.empty() || s.length() < 600) return;
    const PipeSize& n = *w_.one_of(smaller);
    const Point3 d = s.dir(), side = w_.one_of(squares_to(d));
    const double at = w_.length(250, s.length() - 250, 10), len = w_.length(s.od / 2 + 150, s.od / 2 + 400, 10);
    const Point3 foot = s.a + d * std::min(at, s.length() - 250);
    if (!w_.free(foot + side * (s.od / 2 + n.od / 2 + 61), foot + side * len, n.od / 2)) return;
    const std::string part = w_.next_name(s.owner, "Straight");
    const Point3 p = foot + side * (s.od / 2);
    const bool punch = !s.part.empty() && w_.chance(0.6);  // a straight whose name the plant knows
    w_.line("fv_nozzle :normreihe \"DIN\" :pipe_dia1 " + text(n.key) + " :pipelen " + num(len) + " :insert_to_part " +
            pick(s.part.empty() ? s.owner : s.part, p) + (punch ? " :punch-hole" : ""));
    if (punch) w_.punched_.insert(s.part);
    w_.line("complete");
    w_.typed(p);
    w_.take(foot, foot + side * len, n.od / 2);
    s.busy = true;
    End top = next_end(End{part, s.owner, foot, side, s.type, n.key, n.od}, part, foot + side * len, side,
                       pick_tilt(s.od / 2));  // it stands towards the pick
    if (w_.chance(0.5)) at_end(top, 2);
  }

  // ---------------------------------------------------------------- pumps

  // A pump standing upright or tilted, counter flanges on its nozzles bolted
  // to it, and what follows on them.
  void pump(const Point3& site) {
    const Tables& t = tables();
    const PumpRow& row = w_.one_of(t.pumps);
    const auto [column, plate] = w_.one_of(row.motors);
    const std::string pclass = w_.one_of(std::vector<std::string>{"PN16", "PN25", "PN40"});
    const auto& flanges = t.flanges.at(pclass);
    if (!flanges.count(row.suction) || !flanges.count(row.discharge)) return;
    const Point3 h = w_.one_of(std::vector<Point3>{kX, -kX, kY, -kY});
    Point3 z = kZ, x = h;
    if (w_.chance(0.4)) {  // tilted about its X, or about the horizontal square to it
      const double tilt = w_.one_of(std::vector<double>{10, 20, 30}) * M_PI / 180;
      const Point3 about = w_.chance(0.5) ? h : cross(kZ, h);
      auto turned = [&](const Point3& v) { return v * std::cos(tilt) + cross(about, v) * std::sin(tilt) + about * (dot(about, v) * (1 - std::cos(tilt))); };
      z = turned(kZ);
      x = turned(h);
    }
    const Point3 y = cross(z, x);
    const double l1 = t.plate_length.at(plate);
    const std::string part = w_.next_name("/", "Pump");
    w_.line("fv_pump :pump_owner pick / :pclass " + text(pclass) + " :pump_table table-select \"FV_PUMP_D\" " + std::to_string(row.row) + " " +
            std::to_string(column) + " :origin " + pt(site) + " :zdir " + dir(z) + " :basedir " + dir(x));
    w_.line("complete");
    w_.typed(site);
    auto face_end = [&](const Point3& local, const Point3& out, const std::string& key) {
      const FlangeRow& f = flanges.at(key);
      End e{part, "/", site + x * local.x + y * local.y + z * local.z, out, &t.types[0], key, f.dy};
      e.face = true;
      e.face_r = (f.dy / 2 - f.t1 + f.dt / 2) / 2;
      e.pclass = pclass;
      return e;
    };
    const End suction = face_end({l1 / 2 - row.a1 + row.a2, 0, row.h}, x, row.suction);
    const End discharge = face_end({l1 / 2 - row.a1, 0, row.h + row.h2}, z, row.discharge);
    for (const End& e : {suction, discharge})
      if (t.types[0].size(e.key) && w_.chance(0.8)) counter_flange(e, 1);
  }

  // ---------------------------------------------------------------- supports

  // Supports on a level straight: a hanger or rod of either kind where it is
  // picked, or moved a distance from a reference plane on a straight square
  // to it; a guide.
  void support(Straight& s) {
    if (!horizontal(s.dir()) || s.length() < 500) return;
    const Point3 d = s.dir();
    const double at = w_.length(200, s.length() - 200, 10);
    const Point3 top = s.a + d * std::min(at, s.length() - 200) + kZ * (s.od / 2);
    const std::string target = s.part.empty() ? s.owner : s.part;
    const std::size_t kind = w_.below(5);
    if (kind == 4) {
      w_.line("fv_put_guide :pipe " + pick(target, top));
      w_.line("complete");
      w_.typed(top);
      s.busy = true;
      return;
    }
    static const char* const kinds[] = {"fv_pipe_hanger_horizontal", "fv_pipe_hanger_vertical", "fv_pipe_rod_horizontal",
                                        "fv_pipe_rod_vertical"};
    std::string line = std::string(kinds[kind]) + " :pipe " + pick(target, top);
    w_.typed(top);
    // A reference straight square to this one: the plane through its axis
    // normal to this one, and the support a distance from it, on one side only.
    for (const Straight& r : w_.straights_) {
      if (&r == &s || !nearby(r, s) || std::abs(dot(r.dir(), d)) > 1e-9 || !w_.chance(0.4)) continue;
      const double plane = dot(r.a - s.a, d), len = s.length();
      std::vector<double> fits;
      for (double dist = 200; dist <= 3000; dist += 50) {
        const bool ahead = plane + dist > 100 && plane + dist < len - 100, behind = plane - dist > 100 && plane - dist < len - 100;
        const bool ahead_out = plane + dist < -100 || plane + dist > len + 100, behind_out = plane - dist < -100 || plane - dist > len + 100;
        if ((ahead && behind_out) || (behind && ahead_out)) fits.push_back(dist);
      }
      if (fits.empty()) continue;
      const Point3 rp = (r.a + r.b) * 0.5 + w_.one_of(squares_to(r.dir())) * (r.od / 2);
      line += " :create_refplanes " + pick(r.part.empty() ? r.owner : r.part, rp) + " :dist " + num(w_.one_of(fits));
      w_.typed(rp);
      break;
    }
    if (kind % 2 == 0 && w_.chance(0.3)) line += " :delang " + num(w_.one_of(std::vector<double>{15, 30, 45})) + " :rotp";
    w_.line(line);
    w_.line("complete");
    s.busy = true;
  }

  // An anchor at an open end of a straight, picked through its assembly: a
  // tee inserted since may have left the end on a piece of another name.
  void anchor(const End& e) {
    const Point3 rim = e.at + w_.one_of(squares_to(e.out)) * (e.od / 2);
    std::string line = "fv_put_anchor :anchoredge " + pick(e.owner, rim);
    line += w_.chance(0.5) ? " :all-fix :on" : w_.chance(0.5) ? " :x-fix :on" : " :y-fix :on";
    w_.line(line + " :next");
    w_.line("complete");
    w_.typed(rim);
  }

  // ---------------------------------------------------------------- modify

  // Splits, unites and bridges on straights of their own: a straight split
  // at a point and united again, one split a distance from a plane (square or
  // oblique to it), two on one axis bridged and united.
  void modify(const Point3& site) {
    const PipeType& din = tables().types[0];
    const PipeSize& size = *w_.one_of(sizes_of(din));
    const Point3 d = w_.one_of(std::vector<Point3>{kX, kY, -kX, -kY}), across = cross(kZ, d);
    auto free_straight = [&](const Point3& a, double len, bool next) {
      w_.typed(a);
      w_.take(a, a + d * len, size.od / 2);
      const std::string part = w_.next_name("/", "Straight");
      const std::string s = ":pipelen " + num(len) + " :origin " + pt(a) + " :zdir " + dir(d);
      w_.line(next ? "  :next " + s : "fv_straight :normreihe \"DIN\" :dia1 " + text(size.key) + " :pipe_owner pick / " + s);
      return part;
    };
    const Point3 side = w_.one_of(squares_to(d));
    const double len = w_.length(1000, 2500);
    // A split at a point and a unite of the pieces.
    {
      const Point3 a = site;
      const std::string s = free_straight(a, len, false);
      w_.line("complete");
      double cut = w_.length(200, len - 200, 10);
      if (std::abs(cut - len / 2) < 1) cut += 50;  // pieces of one length: which keeps the name is the host's rule
      const Point3 p = a + d * cut + side * (size.od / 2);
      w_.line("fv_split_pipe_at_pos :aface " + pick(s, p));
      w_.line("complete");
      w_.typed(p);
      if (w_.chance(0.6)) {
        // The larger piece kept the straight's name; picked first, it keeps it.
        Point3 p1 = a + d * ((cut + len) / 2) + side * (size.od / 2), p2 = a + d * (cut / 2) + side * (size.od / 2);
        if (cut > len / 2) std::swap(p1, p2);
        w_.line("fv_unite_pipe :aface1 " + pick("/", p1) + " :aface2 " + pick("/", p2));
        w_.line("complete");
        w_.typed(p1), w_.typed(p2);
      }
    }
    // A split a distance from a plane through the straight's start.
    {
      const Point3 a = site + across * 1500;
      const std::string s = free_straight(a, len, false);
      w_.line("complete");
      const std::string plane = w_.next_name("/", "Reference");
      const bool oblique = w_.chance(0.5);
      const Point3 normal = oblique ? d + w_.one_of(squares_to(d)) : d;
      const double cut = w_.length(200, len - 200, 10);
      w_.line("op elan_ui::create_workplane :new :name " + text(plane.substr(1)) + " :pt_dir :origin " + pt(a) + " :normal " +
              pt(normal));
      w_.typed(a);
      const Point3 p = a + d * (len / 2) + side * (size.od / 2);
      w_.line("fv_split_pipe_with_ref :use-refplane " + pick(plane) + " :aface " + pick(s, p) + " :dist " +
              num(oblique ? cut / std::sqrt(2.0) : cut) + " :next");
      w_.line("complete");
      w_.typed(p);
    }
    // Two straights on one axis, bridged and united.
    {
      const Point3 a = site + across * 3000;
      const double gap = w_.length(100, 600), len2 = w_.length(400, 1500);
      const std::string s1 = free_straight(a, len, false);
      const std::string s2 = free_straight(a + d * (len + gap), len2, true);
      w_.line("complete");
      const Point3 p1 = a + d * (len / 2) + side * (size.od / 2), p2 = a + d * (len + gap + len2 / 2) + side * (size.od / 2);
      w_.line("fv_bridge_unite_pipe :aface1 " + pick(s1, p1) + " :aface2 " + pick(s2, p2));
      w_.line("complete");
      w_.typed(p1), w_.typed(p2);
      w_.release(s2);
      Straight bridged{"/", s1, a, a + d * (len + gap + len2), &din, size.key, size.od};
      End end{s1, "/", bridged.b, d, &din, size.key, size.od};
      w_.straights_.push_back(bridged);
      at_end(end, 1);
    }
  }

  // The middle straight of a U-run stretched to a point, a pipe, a plane or
  // by a drag of its polestar.
  void stretch(const Point3& site) {
    const PipeType& din = tables().types[0];
    const PipeSize& size = *w_.one_of(sizes_of(din));
    const double r = size.r, arm = w_.length(r + 800, r + 2000), middle = w_.length(2 * r + 600, 2 * r + 2000);
    const Point3 along = w_.one_of(std::vector<Point3>{kX, kY, -kX, -kY});
    const Point3 move = w_.chance(0.5) ? kZ : cross(kZ, along);
    const Point3 p0 = site + move * arm, p1 = site, p2 = site + along * middle, p3 = p2 + move * arm;
    if (!w_.free(p0, p1, size.od / 2) || !w_.free(p1, p2, size.od / 2) || !w_.free(p2, p3, size.od / 2)) return;
    const std::string owner = w_.new_run_assembly();
    w_.runs_.push_back(owner);
    w_.line("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 " + text(size.key) + " :pnt1 " + pt(p0) + " :pntx " + pt(p1) + " " +
            pt(p2) + " " + pt(p3));
    w_.line("complete");
    for (const Point3& p : {p0, p1, p2, p3}) w_.typed(p);
    for (const auto& [a, b] : {std::pair{p0, p1}, std::pair{p1, p2}, std::pair{p2, p3}}) w_.take(a, b, size.od / 2);
    for (int k = 0; k < 3; ++k) w_.next_name(owner, "Straight"), k < 2 ? (void)w_.next_name(owner, "Elbow") : (void)0;
    const double shift = w_.length(-(arm - r - 300), 1000, 10);
    const Point3 mid = site + along * (middle / 2), side = w_.one_of(squares_to(along));
    const Point3 at = mid + side * (size.od / 2);
    std::string line = "fv_stretch_simple_straight :aface " + pick(owner, at);
    w_.typed(at);
    switch (w_.below(4)) {
      case 0: {
        const Point3 q = mid + move * shift + along * w_.length(-500, 500, 10) + cross(move, along) * 300;
        line += " :to_pnt " + pt(q);
        w_.typed(q);
        break;
      }
      case 1: {  // a pipe square to the straight and to the move, level with the target
        const Point3 base = mid + move * shift + cross(move, along) * (size.od * 2 + 600);
        const std::string target = w_.next_name("/", "Straight");
        const Point3 td = cross(move, along);
        w_.line("fv_straight :normreihe \"DIN\" :dia1 " + text(size.key) + " :pipe_owner pick / :pipelen 600 :origin " + pt(base) +
                " :zdir " + dir(td));
        w_.line("complete");
        w_.typed(base);
        const Point3 tp = base + td * 300 + along * (size.od / 2);
        line += " :to_pipe " + pick(target, tp);
        w_.typed(tp);
        break;
      }
      case 2: {
        const std::string plane = w_.next_name("/", "Level");
        const Point3 o = mid + move * shift + along * 700;
        w_.line("op elan_ui::create_workplane :new :name " + text(plane.substr(1)) + " :pt_dir :origin " + pt(o) + " :normal " + pt(move));
        w_.typed(o);
        line += " :to_wp " + pick(plane);
        break;
      }
      default: line += " :polestar_pick1 drag " + pt(move * shift); break;
    }
    w_.line(line);
    w_.line("complete");
  }

  // A clamp modelled by hand beside a straight, recognised, and a share copy
  // of it moved onto the straight, its lug towards the pick, then turned.
  void clamp(const Point3& site) {
    const PipeType& din = tables().types[0];
    const PipeSize& size = *w_.one_of(sizes_of(din));
    const double len = w_.length(1000, 2500), inner = size.od / 2, outer = inner + 20;
    const Point3 d = w_.one_of(std::vector<Point3>{kX, -kX, kY, -kY});
    const std::string straight = w_.next_name("/", "Straight");
    w_.line("fv_straight :normreihe \"DIN\" :dia1 " + text(size.key) + " :pipe_owner pick / :pipelen " + num(len) + " :origin " +
            pt(site) + " :zdir " + dir(d));
    w_.line("complete");
    w_.typed(site);
    w_.take(site, site + d * len, size.od / 2);
    const Point3 c = site + cross(kZ, d) * 1500;
    const std::string assembly = w_.next_name("/", "Support"), clamp = assembly + "/Clamp";
    const std::string lug = w_.next_name("/", "Lug");
    w_.line("op elan_ui::create_assembly :owner / :name " + text(assembly.substr(1)));
    w_.line("op elan_ui::create_part :owner " + assembly + " :name \"Clamp\"");
    w_.line("op elan_ui::create_workplane :new :name \"Model_wp\" :pt_dir :origin " + pt(c) + " :normal 1,0,0");
    w_.line("op ppg_ui::circle :cen_rad 0,0 " + num(outer));
    w_.line("op ppg_ui::circle :cen_rad 0,0 " + num(inner));
    w_.line("op elan::extrude :auto_direction :yes :keep_wp :no :sel_part " + clamp + " :distance 40");
    w_.line("op elan_ui::create_part :owner / :name " + text(lug.substr(1)));
    w_.line("op elan_ui::create_workplane :new :name \"Model_wp\" :pt_dir :origin " + pt(c + kZ * (outer - 10)) + " :normal 0,0,1");
    w_.line("op ppg_ui::rectangle 10,-10 30,10");
    w_.line("op elan::extrude :auto_direction :yes :keep_wp :no :sel_part " + lug + " :distance 40");
    w_.line("op elan::unite_3d :keep_tools :no :blank " + clamp + " :tools " + lug);
    w_.release(lug);
    const Point3 f1 = c + kY * ((inner + outer) / 2), f2 = f1 + kX * 40;
    w_.line("fv_recognize_clamp :face1 " + pick(clamp, f1) + " :face2 " + pick(clamp, f2));
    w_.line("complete");
    for (const Point3& p : {c, f1, f2}) w_.typed(p);
    // The copy stands at the pick's foot with its lug towards the pick; the lug's
    // end face is its screw face, turned to a direction square to the pipe.
    const Point3 side = w_.one_of(squares_to(d)), foot = site + d * w_.length(300, len - 300, 10);
    const Point3 at = foot + side * (size.od / 2), face = foot + side * (outer + 30);
    const std::string copy = w_.next_name("/", assembly.substr(1) + "_") + "/Clamp";
    w_.line("fv_move_clamp :apart " + pick(clamp) + " :cylface " + pick(straight, at) + " :planface " + pick(copy, face) + " " +
            dir(w_.one_of(squares_to(d))));
    w_.line("complete");
    w_.typed(at), w_.typed(face);
  }

  // A tee, flange or valve turned about its axis.
  void rotate() {
    if (w_.rotatable_.empty()) return;
    w_.line("fv_object_rotate :rotparts " + pick(w_.one_of(w_.rotatable_)) + " :rotang " +
            num(w_.one_of(std::vector<double>{30, 45, 90, 180})) + (w_.chance(0.5) ? " :rotp" : " :rotm"));
    w_.line("complete");
  }

  static std::vector<const PipeSize*> sizes_of(const PipeType& type) {
    std::vector<const PipeSize*> out;
    for (const PipeSize& s : type.sizes)
      if (s.od >= 30 && s.od <= 230) out.push_back(&s);
    return out;
  }

  // ---------------------------------------------------------------- the whole plant

  // Pressure and temperature on the plant and on single parts, their colours.
  void process_data() {
    std::string line = "fv_modify_pressure :pressure " + num(w_.one_of(std::vector<double>{6, 10, 16, 25, 40})) + " :all-p";
    if (!w_.straights_.empty() && w_.chance(0.5)) {
      const Straight& s = w_.one_of(w_.straights_);
      if (!s.part.empty()) line += " :pressure " + num(w_.one_of(std::vector<double>{63, 100})) + " :a_part " + pick(s.part);
    }
    w_.line(line);
    w_.line("complete");
    w_.line("fv_modify_temperature :tempcolor table-select \"FV_SEL_TABLE_D\" " + std::to_string(w_.below(8)) + " :all-p");
    w_.line("complete");
    if (w_.chance(0.4)) {
      w_.line("fv_show_pressure_color :all-p");
      w_.line("complete");
      w_.line("complete");
    }
  }

  // Dimensions on a run's straights, one by one or through its assembly.
  void dimensions(const std::string& run) {
    std::vector<const Straight*> mine;
    for (const Straight& s : w_.straights_)
      if (s.owner == run && !s.part.empty() && s.between_elbows && !s.busy && s.length() > 300) mine.push_back(&s);
    if (mine.empty() || w_.chance(0.3)) {
      w_.line("fv_put_dimension_on_straight :assy " + pick(run) + " :text_size " + num(w_.one_of(std::vector<double>{5, 7, 10})));
    } else {
      std::string line = "fv_put_dimension_on_straight :pipes";
      for (std::size_t k = 0; k < std::min<std::size_t>(mine.size(), 3); ++k) {
        const Straight& s = *mine[k];
        const Point3 p = (s.a + s.b) * 0.5 + w_.one_of(squares_to(s.dir())) * (s.od / 2);
        line += " " + pick(s.part, p);
        w_.typed(p);
      }
      w_.line(line);
    }
    w_.line("complete");
  }

  void centre_lines(const std::string& run) {
    w_.line("fv_centerline_model :usedia " + num(w_.one_of(std::vector<double>{2, 5})) + " :assy " + pick(run));
    w_.line("complete");
  }

  void inquiry() {
    if (w_.straights_.empty()) return;
    const Straight& s = w_.one_of(w_.straights_);
    if (s.part.empty()) return;
    w_.line("fv_inquire_part :part " + pick(s.part));
    w_.line("complete");
  }

  // The stress export of a run from a pick near its first straight's start,
  // or on its first elbow.
  void stress_export(const std::string& run, int k) {
    std::optional<std::pair<std::string, Point3>> start;
    for (const Straight& s : w_.straights_)
      if (s.owner == run && s.part == run + "/Straight1")
        start = {s.part, s.a + s.dir() * 10 + w_.one_of(squares_to(s.dir())) * (s.od / 2)};
    for (const auto& [elbow, at] : w_.elbows_)
      if (elbow == run + "/Elbow1" && (!start || w_.chance(0.4))) start = {elbow, at};
    if (!start) return;
    w_.line("fv_export_to_stresslink :fname \"out/plant_" + std::to_string(k) + "\" confirm :overwrite :if-asked :a_assy " +
            pick(run) + " :start_part " + pick(start->first, start->second));
    w_.line("complete");
    w_.line("draw " + run);
    w_.typed(start->second);
  }

 private:
  Writer& w_;
};

}  // namespace

Plant plant(std::uint64_t seed) {
  Writer w(seed);
  Plan plan(w);
  const Tables& t = tables();
  w.upright_ = w.chance(0.5);
  w.comment("A plant generated from seed " + std::to_string(seed) + (w.upright_ ? ", with supports" : "") + ".");
  const int runs = 3 + static_cast<int>(w.below(3));
  int site = 0;
  auto next_site = [&] {
    const Point3 p{static_cast<double>(site % 3) * 14000, static_cast<double>(site / 3) * 14000, 0};
    ++site;
    return p;
  };
  for (int k = 0; k < runs; ++k) {
    const PipeType& type = w.chance(0.75) ? t.types[0] : t.types[1 + w.below(t.types.size() - 1)];
    const PipeSize& size = *w.one_of(Plan::sizes_of(type));
    const std::size_t before = w.straights_.size();
    const auto ends = plan.run(next_site(), type, size, 2 + static_cast<int>(w.below(4)));
    for (const End& e : ends) plan.at_end(e, 0);
    const std::size_t count = w.straights_.size();
    for (std::size_t i = before; i < count; ++i) {
      if (w.straights_[i].busy) continue;
      const double c = w.uniform(0, 1);
      if (c < 0.2) plan.inserted_tee(w.straights_[i]);
      else if (c < 0.35) plan.nozzle(w.straights_[i]);
      else if (c < 0.6 && w.upright_) plan.support(w.straights_[i]);
    }
  }
  if (w.chance(0.7)) plan.pump(next_site());
  if (w.chance(0.6)) plan.modify(next_site());
  if (w.chance(0.6)) plan.stretch(next_site());
  if (w.chance(0.4)) plan.clamp(next_site());
  if (w.upright_)
    for (const End& e : w.open_ends_)
      if (w.chance(0.3)) plan.anchor(e);
  if (w.chance(0.5)) plan.rotate();
  if (w.chance(0.6)) plan.process_data();
  if (!w.runs_.empty() && w.chance(0.6)) plan.dimensions(w.one_of(w.runs_));
  if (!w.runs_.empty() && w.chance(0.5)) plan.centre_lines(w.one_of(w.runs_));
  if (w.chance(0.4)) plan.inquiry();
  if (w.upright_ && !w.runs_.empty() && w.chance(0.7)) plan.stress_export(w.one_of(w.runs_), 1);
  Plant p;
  p.seed = seed;
  p.name = "plant_" + std::to_string(seed);
  p.journal = w.text_;
  p.motions = w.upright_ ? Motions::Plan : Motions::Tilted;
  p.low = w.low_;
  p.high = w.high_;
  p.commands = w.commands_;
  p.punched = w.punched_;
  return p;
}

const std::set<std::string>& every_command() {
  static const std::set<std::string> all{
      "qel_create_polygon_pipe", "fv_straight", "fv_elbow", "fv_tee", "fv_reducer", "fv_cap", "fv_flange",
      "fv_flange_add_screws", "fv_welding_valve_handwheel", "fv_welding_valve_handle", "fv_welding_valve_gearbox",
      "fv_flange_valve_handwheel", "fv_flange_valve_handle", "fv_flange_valve_gearbox", "fv_nozzle", "fv_pump",
      "fv_pipe_hanger_horizontal", "fv_pipe_hanger_vertical", "fv_pipe_rod_horizontal", "fv_pipe_rod_vertical",
      "fv_put_anchor", "fv_put_guide", "fv_split_pipe_at_pos", "fv_split_pipe_with_ref", "fv_unite_pipe",
      "fv_bridge_unite_pipe", "fv_object_rotate", "fv_stretch_simple_straight", "fv_recognize_clamp", "fv_move_clamp",
      "fv_modify_pressure", "fv_modify_temperature", "fv_show_pressure_color", "fv_put_dimension_on_straight",
      "fv_centerline_model", "fv_inquire_part", "fv_export_to_stresslink"};
  return all;
}

}  // namespace generated_plants
