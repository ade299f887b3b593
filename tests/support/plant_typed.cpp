// Layouts a designer draws off the world axes and types as from a drawing:
// every direction a unit vector to the plant's decimals (0.866,0.5,0 for 30
// degrees to 4), every position where the directions meant put it, to 4
// decimals. Ends, axes and faces found through the typed directions then lie
// up to 8.7e-5 rad times their lever from the typed positions they meet, and
// the host judges them as along the axes: a run continued along a straight,
// to a workplane and to a pipe square to it; a tee and a nozzle placed from a
// reference plane on a crossing straight; a component picked half-way along a
// straight; two straights united on their shared rim, a tee stepped onto a
// straight's end, a lug typed flush with a ring's end face and a piece cut
// from a straight bridged to one typed on its line; and chains from ends
// reached through other parts on such layouts (a tee's branch, an elbow's far
// end, a nozzle's end, a pump's counter flange), typed along where the typed
// direction put them, and a stress export started half-way.
#include <cmath>

#include "support/plant_parts.hpp"

namespace generated_plants::plan {

namespace {

// A designer's frame at a site: exact axes, turned in plan by an angle no 4
// decimals hold or, in a plant free to tilt, laid along a space diagonal.
struct Frame {
  Point3 o, x, y, z;
  Point3 meant{};  // x as meant, for typing it (as_typed)
  Point3 at(double a, double b, double c) const { return o + x * a + y * b + z * c; }
  Point3 along(double a, double b, double c) const { return x * a + y * b + z * c; }
};

class Layouts {
 public:
  Layouts(Writer& w, Chains& chains) : w_(w), chains_(chains) {}

  // Each of them, in rows 3 m apart up from the site, each given a few rows
  // to find its room in.
  void write(const Point3& site) {
    const std::vector<void (Layouts::*)(const Frame&)> all{
        &Layouts::continued, &Layouts::to_wp,   &Layouts::to_pipe, &Layouts::reference_plane,
        &Layouts::halfway,   &Layouts::on_rim, &Layouts::stepped, &Layouts::flush_lug, &Layouts::bridged_piece};
    int row = 0;
    for (const auto each : all)
      for (int attempt = 0; attempt < 3; ++attempt) {
        const std::size_t before = w_.text_.size();
        (this->*each)(frame(site + kY * (3000.0 * row++)));
        if (w_.text_.size() != before) break;
      }
  }

  // The chains from ends reached through other parts, in rows as above.
  void write_reached(const Point3& site) {
    const std::vector<void (Layouts::*)(const Frame&)> all{&Layouts::from_branch, &Layouts::from_elbow,
                                                           &Layouts::from_nozzle, &Layouts::from_pump,
                                                           &Layouts::export_halfway, &Layouts::from_branch};
    int row = 0;
    for (const auto each : all)
      for (int attempt = 0; attempt < 3; ++attempt) {
        const std::size_t before = w_.text_.size();
        (this->*each)(as_typed(frame(site + kY * (3000.0 * row++))));
        if (w_.text_.size() != before) break;
      }
  }

 private:
  // The frame along x as the plant types it: a designer who reads where the
  // typed direction put a straight's end, and picks a part on it there, types
  // the next points along that end's axis (what a pick on a pipe clocks is
  // carried by the pipe's direction over its lever, divided by the pipe's
  // radius: no host rule can take that).
  Frame as_typed(Frame f) const {
    f.meant = f.x;
    f.x = typed_unit(f.x, w_.decimals_);
    f.y = unit(cross(kZ, f.x));
    f.z = cross(f.x, f.y);
    return f;
  }

  Frame frame(const Point3& o) {
    static const std::vector<double> plan{30, 60, 120, 150, 210, 240, 300, 330, 37.5, 71.3};
    const double a = w_.one_of(plan) * M_PI / 180;
    Frame f{o, {std::cos(a), std::sin(a), 0}, {-std::sin(a), std::cos(a), 0}, kZ};
    if (!w_.upright_ && w_.chance(0.5)) {  // x along a space diagonal, y across it
      const Point3 d = w_.one_of(std::vector<Point3>{{1, 1, 1}, {1, -1, 1}, {-1, 2, 2}, {2, 3, -1}});
      f.x = unit(d);
      f.y = unit(cross(kZ, f.x));
      f.z = cross(f.x, f.y);
    }
    return f;
  }

  std::string dir(const Point3& d) const { return unit_dir(d, w_.decimals_); }
  const PipeType& din() const { return tables().types[0]; }
  const PipeSize& size() { return *w_.one_of(sizes_of(din())); }

  // Room for the pieces along the frame, each a segment of a radius.
  bool room(std::initializer_list<Capsule> pieces) {
    for (const Capsule& c : pieces)
      if (!w_.free(c.a, c.b, c.r)) return false;
    for (const Capsule& c : pieces) w_.take(c.a, c.b, c.r);
    return true;
  }

  std::string straight(const PipeSize& s, double len, const Point3& origin, const Point3& d, bool next = false) {
    w_.typed(origin);
    const std::string line = ":pipelen " + num(len) + " :origin " + pt(origin) + " :zdir " + dir(d);
    w_.line(next ? "  :next " + line
                 : "fv_straight :normreihe \"DIN\" :dia1 " + text(s.key) + " :pipe_owner pick / " + line);
    return w_.next_name("/", "Straight");
  }

  void typed(const Point3& p) { w_.typed(p); }

  // A straight placed by a point and a direction and a run from its end on
  // along its line, which takes the straight over as its first leg, then
  // turning.
  void continued(const Frame& f) {
    const PipeSize& s = size();
    const double len = w_.length(600, 1500), on = w_.length(s.r + 300, 1500), turn = w_.length(s.r + 400, 1200);
    const Point3 side = w_.chance(0.5) ? f.z : f.y;
    if (!room({{f.o, f.at(len + on, 0, 0), s.od / 2}, {f.at(len + on, 0, 0), f.at(len + on, 0, 0) + side * turn, s.od / 2}}))
      return;
    const std::string part = straight(s, len, f.o, f.x);
    w_.line("complete");
    const Point3 pick_at = f.at(len - 5, 0, 0) + side * (s.od / 2), bend = f.at(len + on, 0, 0);
    w_.line("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 " + text(s.key) + " :connection_part " +
            pick(part, pick_at));
    w_.line("  :pntx " + pt(bend) + " " + pt(bend + side * turn));
    w_.line("complete");
    typed(pick_at), typed(bend), typed(bend + side * turn);
    w_.release(part);
    run_names(2);
    w_.made("a run continued along a straight typed by a unit direction");
  }

  // A run's leg straight on to a workplane square to it, whose normal was
  // typed, then turning.
  void to_wp(const Frame& f) {
    const PipeSize& s = size();
    const double leg = w_.length(400, 1200), wall = leg + w_.length(s.r + 300, 1500), turn = w_.length(s.r + 400, 1200);
    if (!room({{f.o, f.at(wall, 0, 0), s.od / 2}, {f.at(wall, 0, 0), f.at(wall, 0, turn), s.od / 2}})) return;
    const std::string plane = w_.next_name("/", "Wall");
    const Point3 o = f.at(wall, w_.length(-500, 500, 10), w_.length(-300, 300, 10));
    w_.line("op elan_ui::create_workplane :new :name " + text(plane.substr(1)) + " :pt_dir :origin " + pt(o) +
            " :normal " + unit_text(f.x, w_.decimals_));
    w_.line("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 " + text(s.key) + " :pnt1 " + pt(f.o) + " :pntx " +
            pt(f.at(leg, 0, 0)));
    w_.line("  :to_wp " + pick(plane) + " :pntx " + pt(f.at(wall, 0, turn)));
    w_.line("complete");
    typed(o), typed(f.o), typed(f.at(leg, 0, 0)), typed(f.at(wall, 0, turn));
    run_names(2);
    w_.made("a run to a workplane typed square to it");
  }

  // A run's leg straight on to the axis of a straight placed square to it.
  void to_pipe(const Frame& f) {
    const PipeSize& s = size();
    const PipeSize& t = size();
    const double leg = w_.length(400, 1200), at = leg + w_.length(t.od + 200, 1500), half = w_.length(300, 600);
    if (!room({{f.o, f.at(at - t.od / 2 - 80, 0, 0), s.od / 2}, {f.at(at, -half, 0), f.at(at, half, 0), t.od / 2}}))
      return;
    const std::string target = straight(t, 2 * half, f.at(at, -half, 0), f.y);
    w_.line("complete");
    const Point3 p = f.at(at, 0, 0) + f.z * (t.od / 2);
    w_.line("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 " + text(s.key) + " :pnt1 " + pt(f.o) + " :pntx " +
            pt(f.at(leg, 0, 0)));
    w_.line("  :to_pipe " + pick(target, p));
    w_.line("complete");
    typed(f.o), typed(f.at(leg, 0, 0)), typed(p);
    run_names(1);
    w_.made("a run to a pipe typed square to it");
  }

  // The names a run of `legs` legs in an assembly of its own gives its parts.
  void run_names(int legs) {
    const std::string owner = w_.new_run_assembly();
    for (int k = 0; k < legs; ++k) {
      w_.next_name(owner, "Straight");
      if (k + 1 < legs) w_.next_name(owner, "Elbow");
    }
  }

  // A tee inserted into a straight, or a nozzle set on it, placed a distance
  // from the reference plane made on a straight crossing it square, maybe
  // then level with the axis of a third straight across it.
  void reference_plane(const Frame& f) {
    const PipeSize& s = size();
    const auto tee = din().tees.find({s.key, s.key});
    if (tee == din().tees.end()) return;
    const auto [c, m] = tee->second;
    const double len = w_.length(std::max(1400.0, 2 * c + 1000), 2400), plane = w_.length(200, len / 3, 10);
    const double picked = len - c - 150, beside = s.od + 250, across = 500;
    const double dist = w_.length(c + 100, picked - plane - 100, 10);
    const bool pipe_too = w_.chance(0.5);
    const double level = w_.length(std::max(plane + 200, c + 150), len - c - 150, 10);
    const double reach = m + 100;
    if (!room({{f.o, f.at(len, 0, 0), s.od / 2},
               {f.at(plane, beside, 0), f.at(plane, beside + across, 0), s.od / 2},
               {f.at(level, beside, 0), f.at(level, beside + across, 0), s.od / 2},
               {f.at(0, -reach / 2, 0), f.at(len, -reach / 2, 0), reach / 2}}))
      return;
    const std::string main = straight(s, len, f.o, f.x);
    const std::string ref = straight(s, across, f.at(plane, beside, 0), f.y, true);
    const std::string other = pipe_too ? straight(s, across, f.at(level, beside, 0), f.y, true) : "";
    w_.line("complete");
    const Point3 p = f.at(picked, 0, 0) - f.y * (s.od / 2);
    const Point3 rp = f.at(plane, beside + across / 2, 0) + f.z * (s.od / 2);
    const Point3 op = f.at(level, beside + across / 2, 0) + f.z * (s.od / 2);
    std::vector<const PipeSize*> smaller;
    for (const PipeSize& z : din().sizes)
      if (z.od < s.od * 0.75 && z.od >= s.od * 0.25) smaller.push_back(&z);
    std::string line;
    if (!smaller.empty() && w_.chance(0.4)) {
      line = "fv_nozzle :normreihe \"DIN\" :pipe_dia1 " + text(w_.one_of(smaller)->key) + " :pipelen " +
             num(w_.length(s.od / 2 + 150, reach, 10)) + " :insert_to_part " + pick(main, p);
      line += "\n  :ref-plane-create " + pick(ref, rp) + " :dist1 " + num(dist);
      w_.next_name("/", "Straight");
    } else {
      line = "fv_tee :normreihe \"DIN\" :dia1 " + text(s.key) + " :dia2 " + text(s.key) + " :insert_to_part " +
             pick(main, p);
      line += "\n  :ref-plane-create " + pick(ref, rp) + " :dist1 " + num(dist);
      w_.next_name("/", "Tee");
    }
    if (pipe_too) line += "\n  :for-pipe " + pick(other, op);
    w_.line(line);
    w_.line("complete");
    typed(p), typed(rp);
    if (pipe_too) typed(op);
    w_.made("a tee or nozzle placed from a reference plane on a crossing straight typed by unit directions");
  }

  // A component put at a straight placed by a point and a direction, picked
  // exactly half-way along it: of the two ends as near the pick the first.
  void halfway(const Frame& f) {
    const PipeSize& s = size();
    const double len = w_.length(800, 1800);
    const Point3 side = w_.chance(0.5) ? f.z : f.y;
    const double valve = chains_.valve_length(s.od);
    if (!room({{f.at(-valve - 50, 0, 0), f.at(len, 0, 0), s.od / 2 + 20},
               {f.at(-valve - 50, 0, 0) + side * (s.od + 60), f.at(-valve - 50, 0, 0) + side * 900, 160},
               {f.at(-valve - 50, 0, 0) - side * (s.od + 60), f.at(-valve - 50, 0, 0) - side * 900, 160}}))
      return;
    const std::string part = straight(s, len, f.o, f.x);
    w_.line("complete");
    const Point3 p = f.at(len / 2, 0, 0) + side * (s.od / 2);
    std::string made;
    switch (w_.below(4)) {
      case 0: {
        const Chains::Actuator a = chains_.actuator(false, s.od, valve);
        w_.line(a.command + a.sizes + " :pipelen " + num(valve) + " :connection_part " + pick(part, p));
        made = w_.next_name("/", "WValve");
        break;
      }
      case 1: {
        const std::string pclass = chains_.pclass_for(s.key);
        const auto& rows = tables().flanges;
        if (pclass.empty() || std::abs(rows.at(pclass).at(s.key).dy - s.od) > 1e-9) {
          made = cap_or_elbow(s, part, p);
          break;
        }
        w_.line("fv_flange :normreihe \"EN 1092-1\" :pclass " + text(pclass) + " :connection_part " + pick(part, p));
        made = w_.next_name("/", "Flange");
        break;
      }
      default:
        made = cap_or_elbow(s, part, p);
        break;
    }
    w_.line("complete");
    typed(p);
    w_.expected_.push_back({made, f.o, f.at(len, 0, 0)});
    w_.made("a pick half-way along a straight typed by a unit direction");
  }

  // Its command written, the part's name.
  std::string cap_or_elbow(const PipeSize& s, const std::string& part, const Point3& p) {
    std::vector<std::string> kinds;
    for (const auto& [kind, keys] : tables().caps)
      if (keys.count(s.key)) kinds.push_back(kind);
    if (!kinds.empty() && w_.chance(0.5)) {
      w_.line("fv_cap :normreihe " + text(w_.one_of(kinds)) + " :connection_part " + pick(part, p));
      return w_.next_name("/", "Cap");
    }
    w_.line("fv_elbow :normreihe \"DIN\" :dia1 " + text(s.key) + " :ang1 90 :connection_part " + pick(part, p));
    return w_.next_name("/", "Elbow");
  }

  // Two straights typed one after the other on one line by one direction,
  // united by picks on the rim they share and on the second one: the first
  // keeps its name.
  void on_rim(const Frame& f) {
    const PipeSize& s = size();
    const double l1 = w_.length(400, 1500), l2 = w_.length(400, 1200);
    if (!room({{f.o, f.at(l1 + l2, 0, 0), s.od / 2}})) return;
    const std::string first = straight(s, l1, f.o, f.x);
    const std::string second = straight(s, l2, f.at(l1, 0, 0), f.x, true);
    w_.line("complete");
    const Point3 side = w_.one_of(std::vector<Point3>{f.y, -f.y, f.z, -f.z});
    const Point3 rim = f.at(l1, 0, 0) + side * (s.od / 2), on = f.at(l1 + l2 / 2, 0, 0) + side * (s.od / 2);
    w_.line("fv_unite_pipe :aface1 " + pick("/", rim) + " :aface2 " + pick("/", on));
    w_.line("complete");
    typed(rim), typed(on);
    w_.release(second);
    (void)first;
    w_.made("a unite picked on the rim of straights typed on one line");
  }

  // A straight placed by a point and a direction, cut near its far end, and
  // the shorter piece bridged to a straight typed on its line beyond a gap:
  // the piece's ends lie as far off the line as the direction allows over
  // the whole straight it was cut from.
  void bridged_piece(const Frame& f) {
    const PipeSize& s = size();
    const double len = w_.length(3000, 6000), piece = w_.length(600, 1400), gap = w_.length(300, 800),
                 beyond = w_.length(600, 2000);
    if (!room({{f.o, f.at(len + gap + beyond, 0, 0), s.od / 2}})) return;
    const std::string line = straight(s, len, f.o, f.x);
    w_.line("complete");
    const Point3 side = w_.one_of(std::vector<Point3>{f.y, -f.y, f.z, -f.z});
    const Point3 cut = f.at(len - piece, 0, 0) + side * (s.od / 2);
    w_.line("fv_split_pipe_at_pos :aface " + pick(line, cut));
    w_.line("complete");
    const std::string other = straight(s, beyond, f.at(len + gap, 0, 0), f.x);
    w_.line("complete");
    // The shorter piece takes the new name.
    const Point3 a = f.at(len - piece / 2, 0, 0) + side * (s.od / 2), b = f.at(len + gap + beyond / 2, 0, 0) + side * (s.od / 2);
    w_.line("fv_bridge_unite_pipe :aface1 " + pick(line + "_1", a) + " :aface2 " + pick(other, b));
    w_.line("complete");
    typed(cut), typed(a), typed(b);
    w_.release(other);
    w_.made("a bridge of a piece cut from a straight typed by a unit direction");
  }

  // A tee inserted into a straight placed by a point and a direction and
  // moved towards its far end by steps that land its run on that end at the
  // last, which is refused: it would leave no piece there.
  void stepped(const Frame& f) {
    const PipeSize& s = size();
    const auto tee = din().tees.find({s.key, s.key});
    if (tee == din().tees.end()) return;
    const auto [c, m] = tee->second;
    const double len = w_.length(std::max(1000.0, 2 * c + 600), 2000), at = w_.length(c + 150, len / 2, 10);
    const double piece = len - at - c;
    std::string steps;
    for (const int n : {2, 3, 4, 5}) {
      const double step = rounded(piece / n, 4);
      if (std::abs(step * n - piece) > 1e-9 || step < 20) continue;
      steps = " :delmove " + num(step);
      for (int k = 0; k < n; ++k) steps += " :movep";
      break;
    }
    if (steps.empty() || !room({{f.o, f.at(len, 0, 0), s.od / 2}, {f.at(at, 0, 0), f.at(len, m + 100, 0), s.od / 2}}))
      return;
    const std::string part = straight(s, len, f.o, f.x);
    w_.line("complete");
    const Point3 p = f.at(at, 0, 0) + f.y * (s.od / 2);
    w_.line("fv_tee :normreihe \"DIN\" :dia1 " + text(s.key) + " :dia2 " + text(s.key) + " :insert_to_part " +
            pick(part, p) + steps);
    w_.line("complete");
    typed(p);
    w_.next_name("/", "Tee");
    w_.refusals_.push_back("Move not possible !");
    w_.made("a tee stepped onto the end of a straight typed by a unit direction");
  }

  // A ring and a lug flush with its end face, each drawn on a workplane
  // through its own corner whose normal and u were typed, united: one face
  // where they are flush, 8 in all.
  void flush_lug(const Frame& f) {
    const double inner = w_.length(20, 80, 5), outer = inner + w_.length(15, 30, 5), width = w_.length(30, 60, 5);
    const double lug = w_.length(15, 30, 5), high = w_.length(20, 60, 5);
    if (!room({{f.o, f.at(0, width, 0), outer + high}})) return;
    const std::string ring = w_.next_name("/", "Ring"), piece = w_.next_name("/", "Lug");
    w_.line("op elan_ui::create_part :owner / :name " + text(ring.substr(1)));
    w_.line("op elan_ui::create_workplane :new :name \"Ring_wp\" :pt_dir :origin " + pt(f.o) + " :normal " +
            unit_text(f.y, w_.decimals_) + " :u_dir " + unit_text(f.x, w_.decimals_));
    w_.line("op ppg_ui::circle :cen_rad 0,0 " + num(outer));
    w_.line("op ppg_ui::circle :cen_rad 0,0 " + num(inner));
    w_.line("op elan::extrude :auto_direction :yes :keep_wp :no :sel_part " + ring + " :distance " + num(width));
    const Point3 corner = f.at(-lug / 2, 0, outer - 5);
    w_.line("op elan_ui::create_part :owner / :name " + text(piece.substr(1)));
    w_.line("op elan_ui::create_workplane :new :name \"Lug_wp\" :pt_dir :origin " + pt(corner) + " :normal " +
            unit_text(f.z, w_.decimals_) + " :u_dir " + unit_text(f.x, w_.decimals_));
    w_.line("op ppg_ui::rectangle 0,0 " + num(lug) + "," + num(std::min(width, 20.0)));
    w_.line("op elan::extrude :auto_direction :yes :keep_wp :no :sel_part " + piece + " :distance " + num(high + 5));
    w_.line("op elan::unite_3d :keep_tools :no :blank " + ring + " :tools " + piece);
    typed(f.o), typed(corner);
    w_.release(piece);
    w_.expected_.push_back({ring, {}, {}, 8});
    w_.made("a lug typed flush with a ring's end face by unit directions");
  }

  // The sides square to the frame's x a designer picks a part on.
  Point3 side_of(const Frame& f) { return w_.one_of(std::vector<Point3>{f.y, -f.y, f.z, -f.z}); }

  // A run from an end at `at` along `out` picked on its rim towards `across`:
  // on along the end's axis, then maybe turning towards `across`.
  void run_from(const std::string& part, const PipeSize& s, const Point3& at, const Point3& out, const Point3& across,
                double rim_back = 5) {
    const double on = w_.length(s.r + 300, 1200), turn = w_.length(s.r + 300, 1000);
    const Point3 rim = at - out * rim_back + across * (s.od / 2), bend = at + out * on;
    const bool turning = w_.chance(0.6);
    w_.line("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 " + text(s.key) + " :connection_part " +
            pick(part, rim));
    w_.line("  :pntx " + pt(bend) + (turning ? " " + pt(bend + across * turn) : ""));
    w_.line("complete");
    typed(rim), typed(bend);
    if (turning) typed(bend + across * turn);
    run_names(turning ? 2 : 1);
  }

  // Room for the pieces and a run from `at` along `out` then towards `across`.
  bool room_with_run(std::vector<Capsule> pieces, const PipeSize& s, const Point3& at, const Point3& out,
                     const Point3& across) {
    const Point3 bend = at + out * 1200;
    pieces.push_back({at + out * (s.od / 2 + 61), bend, s.od / 2});
    pieces.push_back({bend, bend + across * 1000, s.od / 2});
    for (const Capsule& c : pieces)
      if (!w_.free(c.a, c.b, c.r)) return false;
    for (const Capsule& c : pieces) w_.take(c.a, c.b, c.r);
    return true;
  }

  // A tee inserted into a straight placed by a point and a direction, its
  // branch picked on one side; on the branch a run, a welded valve or (in a
  // plant with supports) a riser with supports on it.
  void from_branch(const Frame& f) {
    const PipeSize& s = size();
    std::vector<std::string> branches;
    for (const auto& [keys, cm] : din().tees)
      if (keys.first == s.key && din().size(keys.second)) branches.push_back(keys.second);
    if (branches.empty()) return;
    const std::string branch = w_.one_of(branches);
    const auto [c, m] = din().tees.at({s.key, branch});
    const PipeSize& b = *din().size(branch);
    const double len = w_.length(std::max(2000.0, 2 * c + 1200), 5000), at = w_.length(c + 400, len - c - 400, 10);
    const bool riser = w_.upright_ && w_.chance(0.4);
    const Point3 side = riser ? f.z : side_of(f), foot = f.at(at, 0, 0), port = foot + side * m;
    if (!room_with_run({{f.o, f.at(len, 0, 0), s.od / 2}, {foot, port, b.od / 2}}, b, port, side, f.x)) return;
    const std::string main = straight(s, len, f.o, f.meant);
    w_.line("complete");
    const Point3 p = foot + side * (s.od / 2);
    const std::string tee = w_.next_name("/", "Tee");
    w_.line("fv_tee :normreihe \"DIN\" :dia1 " + text(s.key) + (branch != s.key ? " :reducep :on" : "") + " :dia2 " +
            text(branch) + " :insert_to_part " + pick(main, p));
    w_.line("complete");
    typed(p);
    const Point3 rim = port - side * 5 + f.x * (b.od / 2);
    if (riser) {
      const double high = w_.length(1200, 2000);
      const std::string part = w_.next_name("/", "Straight");
      w_.line("fv_straight :normreihe \"DIN\" :dia1 " + text(branch) + " :pipelen " + num(high) +
              " :connection_part " + pick(tee, rim));
      w_.line("complete");
      typed(rim);
      w_.straights_.push_back(Straight{"/", part, port, port + side * high, &din(), branch, b.od});
      for (int k = 0; k < 2; ++k) Supports(w_).on(w_.straights_.back());
      w_.made("a riser on a tee's branch with supports");
    } else if (w_.chance(0.3)) {
      const double valve = chains_.valve_length(b.od);
      const Chains::Actuator a = chains_.actuator(false, b.od, valve);
      w_.line(a.command + a.sizes + " :pipelen " + num(valve) + " :connection_part " + pick(tee, rim));
      w_.line("complete");
      typed(rim);
      w_.next_name("/", "WValve");
      w_.made("a valve on a tee's branch on a straight typed by a unit direction");
    } else {
      run_from(tee, b, port, side, f.x);
      w_.made("a run from a tee's branch on a straight typed by a unit direction");
    }
  }

  // A right-angled elbow at the end of a straight placed by a point and a
  // direction, clocked by the pick on its rim, and a run from its far end.
  void from_elbow(const Frame& f) {
    const PipeSize& s = size();
    const double len = w_.length(1000, 3000);
    const Point3 side = side_of(f), end = f.at(len, 0, 0), far = end + f.x * s.r + side * s.r;
    if (!room_with_run({{f.o, end + f.x * s.r, s.od / 2}}, s, far, side, f.x)) return;
    const std::string part = straight(s, len, f.o, f.meant);
    w_.line("complete");
    const Point3 p = end - f.x * 5 + side * (s.od / 2);
    const std::string elbow = w_.next_name("/", "Elbow");
    w_.line("fv_elbow :normreihe \"DIN\" :dia1 " + text(s.key) + " :ang1 90 :connection_part " + pick(part, p));
    w_.line("complete");
    typed(p);
    run_from(elbow, s, far, side, f.x);
    w_.made("a run from an elbow's far end on a straight typed by a unit direction");
  }

  // A nozzle set on a straight placed by a point and a direction, maybe
  // punched, and a run from its end: on along it, or turning square at once.
  void from_nozzle(const Frame& f) {
    const PipeSize& s = size();
    std::vector<const PipeSize*> smaller;
    for (const PipeSize& z : din().sizes)
      if (z.od < s.od * 0.75 && z.od >= s.od * 0.25 && z.od >= 30) smaller.push_back(&z);
    if (smaller.empty()) return;
    const PipeSize& n = *w_.one_of(smaller);
    const double len = w_.length(1200, 3000), at = w_.length(300, len - 300, 10);
    const double high = w_.length(s.od / 2 + n.r + 200, s.od / 2 + n.r + 500, 10);
    const Point3 side = side_of(f), foot = f.at(at, 0, 0), top = foot + side * high;
    const bool square = w_.chance(0.5);
    const Point3 to = top + f.x * w_.length(n.r + 400, 1000);
    if (!(square ? room({{f.o, f.at(len, 0, 0), s.od / 2}, {foot, top, n.od / 2}, {top, to, n.od / 2}})
                 : room_with_run({{f.o, f.at(len, 0, 0), s.od / 2}, {foot, top, n.od / 2}}, n, top, side, f.x)))
      return;
    const std::string main = straight(s, len, f.o, f.meant);
    w_.line("complete");
    const Point3 p = foot + side * (s.od / 2);
    const std::string nozzle = w_.next_name("/", "Straight");
    const bool punch = w_.chance(0.5);
    w_.line("fv_nozzle :normreihe \"DIN\" :pipe_dia1 " + text(n.key) + " :pipelen " + num(high) + " :insert_to_part " +
            pick(main, p) + (punch ? " :punch-hole" : ""));
    w_.line("complete");
    typed(p);
    if (punch) w_.punched_.insert(main);
    if (!square) {
      run_from(nozzle, n, top, side, f.x);
    } else {
      // Square at once: the nozzle's end becomes the corner of the run's first elbow.
      const Point3 rim = top - side * 5 + f.x * (n.od / 2);
      w_.line("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 " + text(n.key) + " :connection_part " +
              pick(nozzle, rim));
      w_.line("  :pntx " + pt(to));
      w_.line("complete");
      typed(rim), typed(to);
      run_names(1);
    }
    w_.release(nozzle);  // the run took the nozzle over into its assembly
    w_.made("a run from a nozzle's end on a straight typed by a unit direction");
  }

  // A pump placed by a point and two typed directions, a counter flange on
  // its discharge nozzle bolted to it and a run from the flange's weld end.
  void from_pump(const Frame& f) {
    const Tables& t = tables();
    const PumpRow& row = w_.one_of(t.pumps);
    const auto [column, plate] = w_.one_of(row.motors);
    const std::string pclass = w_.one_of(std::vector<std::string>{"PN16", "PN25", "PN40"});
    const auto& flanges = t.flanges.at(pclass);
    const PipeSize* s = din().size(row.discharge);
    if (!flanges.count(row.discharge) || !s || s->od < 30) return;
    const FlangeRow& fl = flanges.at(row.discharge);
    // The pump's own frame from its typed Z and X, X made square to Z as the pump takes it.
    const Point3 z = typed_unit(f.z, w_.decimals_), x = unit(f.x - z * dot(f.x, z)), y = cross(z, x);
    const double l1 = t.plate_length.at(plate), g = chains_.gasket_thickness();
    const Point3 face = f.o + x * (l1 / 2 - row.a1) + z * (row.h + row.h2), weld = face + z * (g + fl.h);
    const Point3 across = w_.chance(0.5) ? x : y;
    if (!room_with_run({{f.o - x * (l1 / 2 + 200), f.o + x * (l1 / 2 + 200), row.h + 200}, {face, weld, fl.d / 2}},
                       *s, weld, z, across))
      return;
    const std::string pump = w_.next_name("/", "Pump");
    w_.line("fv_pump :pump_owner pick / :pclass " + text(pclass) + " :pump_table table-select \"FV_PUMP_D\" " +
            std::to_string(row.row) + " " + std::to_string(column) + " :origin " + pt(f.o) + " :zdir " + dir(f.z) +
            " :basedir " + dir(f.meant));
    w_.line("complete");
    typed(f.o);
    const Point3 fp = face + across * ((fl.dy / 2 - fl.t1 + fl.dt / 2) / 2);
    const std::string flange = w_.next_name("/", "Flange");
    w_.next_name("/", "Gasket");
    w_.line("fv_flange :normreihe \"EN 1092-1\" :pclass " + text(pclass) + " :add-gasket-p :on :gasket-t " + num(g) +
            " :connection_part " + pick(pump, fp));
    w_.line("complete");
    typed(fp);
    chains_.bolt(flange, pump);
    PipeSize neck = *s;
    neck.od = fl.dy;
    run_from(flange, neck, weld, z, across);
    w_.made("a run from a counter flange on a pump typed by unit directions");
  }

  // A run in plan and its stress export started from a pick half-way along
  // its first straight, between its open start and its first elbow.
  void export_halfway(const Frame& f) {
    if (!w_.upright_ || w_.text_.find(":x-fix :on") != std::string::npos ||
        w_.text_.find(":y-fix :on") != std::string::npos)
      return;
    const PipeSize& s = size();
    const double l1 = 2 * w_.length(s.r / 2 + 300, 1200), l2 = w_.length(s.r + 600, 1500);
    const Point3 side = w_.chance(0.5) ? f.y : -f.y, corner = f.at(l1 + s.r, 0, 0), end = corner + side * l2;
    if (!room({{f.o, corner, s.od / 2}, {corner, end, s.od / 2}})) return;
    w_.line("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 " + text(s.key) + " :pnt1 " + pt(f.o) + " :pntx " +
            pt(corner) + " " + pt(end));
    w_.line("complete");
    typed(f.o), typed(corner), typed(end);
    const std::string run = w_.new_run_assembly();
    w_.runs_.push_back(run);
    const std::string first = w_.next_name(run, "Straight");
    w_.next_name(run, "Elbow");
    w_.next_name(run, "Straight");
    const Point3 p = f.at(l1 / 2, 0, 0) + kZ * (s.od / 2);
    w_.line("fv_export_to_stresslink :fname \"out/plant_2\" confirm :overwrite :if-asked :a_assy " + pick(run) +
            " :start_part " + pick(first, p));
    w_.line("complete");
    w_.line("draw " + run);
    typed(p);
    w_.made("a stress export started half-way along a straight");
  }

  Writer& w_;
  Chains& chains_;
};

}  // namespace

void typed_layouts(Writer& w, Chains& chains, const Point3& site) { Layouts(w, chains).write(site); }
void reached_layouts(Writer& w, Chains& chains, const Point3& site) { Layouts(w, chains).write_reached(site); }

}  // namespace generated_plants::plan
