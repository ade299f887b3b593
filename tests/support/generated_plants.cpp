#include "generated_plants.hpp"

#include <algorithm>
#include <cmath>

#include "support/plant_edits.hpp"
#include "support/plant_parts.hpp"

namespace generated_plants {

namespace {

using namespace plan;

// Scenes of their own and what a plant does as a whole: pumps, supports, the
// modify commands, Move Clamp, process data, dimensions, centre lines, the
// part inquiry and the stress export.
class Scenes {
 public:
  Scenes(Writer& w, Chains& chains) : w_(w), chains_(chains) {}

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
      auto turned = [&](const Point3& v) {
        return v * std::cos(tilt) + cross(about, v) * std::sin(tilt) + about * (dot(about, v) * (1 - std::cos(tilt)));
      };
      z = turned(kZ);
      x = turned(h);
    }
    const Point3 y = cross(z, x);
    const double l1 = t.plate_length.at(plate);
    const std::string part = w_.next_name("/", "Pump");
    w_.line("fv_pump :pump_owner pick / :pclass " + text(pclass) + " :pump_table table-select \"FV_PUMP_D\" " +
            std::to_string(row.row) + " " + std::to_string(column) + " :origin " + pt(site) + " :zdir " + w_.dir(z) +
            " :basedir " + w_.dir(x));
    w_.line("complete");
    w_.typed(site);
    auto face_end = [&](const Point3& local, const Point3& out, const std::string& key) {
      const FlangeRow& f = flanges.at(key);
      End e = Chains::placed_by_directions(
          End{part, "/", site + x * local.x + y * local.y + z * local.z, out, &t.types[0], key, f.dy}, norm(local));
      e.face = true;
      e.face_r = (f.dy / 2 - f.t1 + f.dt / 2) / 2;
      e.pclass = pclass;
      return e;
    };
    const End suction = face_end({l1 / 2 - row.a1 + row.a2, 0, row.h}, x, row.suction);
    const End discharge = face_end({l1 / 2 - row.a1, 0, row.h + row.h2}, z, row.discharge);
    for (const End& e : {suction, discharge})
      if (t.types[0].size(e.key) && w_.chance(0.8)) chains_.counter_flange(e, 1);
  }

  // ---------------------------------------------------------------- supports

  // Supports of every kind on a straight (plant_supports.cpp).
  void support(Straight& s) { Supports(w_).on(s); }

  // A support's clamp moved onto another level straight by Move Clamp, its
  // holder share-copied there into that straight's run, picked on the
  // straight's top: the clamp is
  // clocked by its ring and lug, so the copy stands as its support does,
  // turned towards the pick, whose rounding over the pipe's radius turns it
  // about the axis when moved.
  void move_support_clamp(const Writer::Support& support) {
    if (w_.straights_.size() < 2) return;
    for (int attempt = 0; attempt < 6; ++attempt) {
      const Straight& t = w_.one_of(w_.straights_);
      // A clamp goes only onto a pipe of the size it was made for.
      if (&t == &w_.straights_[support.straight] || !horizontal(t.dir()) || t.length() < 700 ||
          (t.part.empty() && t.owner == "/") || t.od != w_.straights_[support.straight].od)
        continue;
      const Point3 foot = t.a + t.dir() * w_.length(300, t.length() - 300, 10), up = kZ, across = cross(kZ, t.dir());
      // Room for the copy beyond what it sits on: its rod and spring above, its lugs about.
      const double clear = t.od / 2 + Writer::kClear + 1;
      if (!w_.free(foot + up * (clear + 80), foot + up * 800, 80) ||
          !w_.free(foot + across * (clear + 60), foot + across * 260, 60) ||
          !w_.free(foot - across * (clear + 60), foot - across * 260, 60) ||
          !w_.free(foot - up * (clear + 60), foot - up * 260, 60))
        continue;
      const Point3 at = foot + up * (t.od / 2);
      w_.line("fv_move_clamp :apart " + pick(support.holder + "/Clamp1") + " :cylface " +
              pick(t.part.empty() ? t.owner : t.part, at));
      w_.line("complete");
      w_.typed(at);
      const std::size_t slash = support.holder.rfind('/');
      w_.clocked_.push_back(journal_motion::Clocked::by_pick(
          w_.next_name(t.owner, support.holder.substr(slash + 1) + "_"), t.a, t.dir(), t.od / 2, t.drift));
      w_.take(foot, foot + up * 800, 80);
      w_.take(foot - across * 260, foot + across * 260, 60);
      w_.made("Move Clamp of the clamp of " + support.command);
      return;
    }
  }

  // An anchor at an open end of a straight, picked through its assembly: a
  // tee inserted since may have left the end on a piece of another name.
  void anchor(const End& e) {
    const Point3 rim = e.at + w_.one_of(squares_to(e.out)) * (e.od / 2);
    std::string line = "fv_put_anchor :anchoredge " + pick(e.owner, rim);
    const bool all = w_.chance(0.5);
    line += all ? " :all-fix :on" : w_.chance(0.5) ? " :x-fix :on" : " :y-fix :on";
    axis_anchors_ = axis_anchors_ || !all;
    w_.line(line + " :next");
    w_.line("complete");
    w_.typed(rim);
  }

  // An anchor picked on the rim a run's straight shares with its first elbow.
  void anchor_at_joint() {
    if (w_.joints_.empty()) return;
    const auto& [run, rim] = w_.one_of(w_.joints_);
    w_.line("fv_put_anchor :anchoredge " + pick(run, rim) + " :all-fix :on :next");
    w_.line("complete");
    w_.typed(rim);
    w_.made("a pick on a joint");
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
      const std::string s = ":pipelen " + num(len) + " :origin " + pt(a) + " :zdir " + w_.dir(d);
      w_.line(next ? "  :next " + s
                   : "fv_straight :normreihe \"DIN\" :dia1 " + text(size.key) + " :pipe_owner pick / " + s);
      return part;
    };
    const Point3 side = w_.one_of(squares_to(d));
    const double len = w_.length(1000, 2500);
    // A split at a point and a unite of the pieces.
    {
      const Point3 a = site;
      const std::string s = free_straight(a, len, false);
      w_.line("complete");
      // Exactly in the middle sometimes: of the equal pieces the straight keeps the one at its first end.
      const double cut = w_.chance(0.3) ? len / 2 : w_.length(200, len - 200, 10);
      if (cut == len / 2) w_.made("a split in the middle of a straight");
      const Point3 p = a + d * cut + side * (size.od / 2);
      w_.line("fv_split_pipe_at_pos :aface " + pick(s, p));
      w_.line("complete");
      w_.typed(p);
      if (w_.chance(0.6)) {
        // The larger piece kept the straight's name (of equal ones the one at its first end
        // circle, its far end as the command builds it); picked first, it keeps it.
        Point3 p1 = a + d * ((cut + len) / 2) + side * (size.od / 2), p2 = a + d * (cut / 2) + side * (size.od / 2);
        if (cut > len / 2) std::swap(p1, p2);
        // Or picked on the rim the pieces share, which the named piece takes: it comes first in the tree.
        if (w_.chance(0.5)) {
          p1 = p;
          w_.made("a pick on a joint");
        }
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
      w_.line("op elan_ui::create_workplane :new :name " + text(plane.substr(1)) + " :pt_dir :origin " + pt(a) +
              " :normal " + unit_text(normal, w_.decimals_));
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
      const Point3 p1 = a + d * (len / 2) + side * (size.od / 2),
                   p2 = a + d * (len + gap + len2 / 2) + side * (size.od / 2);
      w_.line("fv_bridge_unite_pipe :aface1 " + pick(s1, p1) + " :aface2 " + pick(s2, p2));
      w_.line("complete");
      w_.typed(p1), w_.typed(p2);
      w_.release(s2);
      Straight bridged{"/", s1, a, a + d * (len + gap + len2), &din, size.key, size.od};
      const End end = Chains::placed_by_directions(End{s1, "/", bridged.b, d, &din, size.key, size.od}, bridged.length());
      bridged.drift = end.drift;
      w_.straights_.push_back(bridged);
      chains_.at_end(end, 1);
    }
  }

  // Straights placed by unit directions as a designer types them, to 4
  // decimals (directions those hold exactly) or to 6 (directions they round):
  // a straight and a second on its line, bridged or united with it, and what
  // follows at the far end. Every position comes from the directions as typed.
  void oblique(const Point3& site) {
    const PipeType& din = tables().types[0];
    const PipeSize& size = *w_.one_of(sizes_of(din));
    const bool six = w_.chance(0.5);
    static const std::vector<Point3> exact{{0.6, 0.8, 0}, {0.8, -0.6, 0}, {-0.28, 0.96, 0}, {0.36, 0.48, 0.8}},
        rounded{{1, 1, 0}, {1, 2, 2}, {-1, 1, 1}, {2, -3, 6}};
    const int decimals = six ? 6 : 4;
    const Point3 meant = six ? unit(w_.one_of(rounded)) : w_.one_of(exact);
    const Point3 d = typed_unit(meant, decimals);  // as the host takes it
    const std::string zdir = unit_dir(meant, decimals);
    const double len1 = w_.length(600, 1500), gap = w_.chance(0.5) ? 0 : w_.length(100, 400);
    const double len2 = w_.length(400, 1200);
    const Point3 a = site, b = site + d * (len1 + gap);
    if (!w_.free(a, b + d * len2, size.od / 2)) return;
    w_.take(a, b + d * len2, size.od / 2);
    const std::string s1 = w_.next_name("/", "Straight"), s2 = w_.next_name("/", "Straight");
    w_.line("fv_straight :normreihe \"DIN\" :dia1 " + text(size.key) + " :pipe_owner pick / :pipelen " + num(len1) +
            " :origin " + pt(a) + " :zdir " + zdir);
    w_.line("  :next :pipelen " + num(len2) + " :origin " + pt(b) + " :zdir " + zdir);
    w_.line("complete");
    w_.typed(a), w_.typed(b);
    w_.made(six ? "straights placed by a unit direction typed to 6 decimals"
                : "straights placed by a unit direction typed to 4 decimals");
    const Point3 side = w_.one_of(squares_to(d));
    const Point3 p1 = a + d * (len1 / 2) + side * (size.od / 2), p2 = b + d * (len2 / 2) + side * (size.od / 2);
    w_.line(std::string(gap > 0 ? "fv_bridge_unite_pipe" : "fv_unite_pipe") + " :aface1 " + pick(s1, p1) +
            " :aface2 " + pick(s2, p2));
    w_.line("complete");
    w_.typed(p1), w_.typed(p2);
    w_.release(s2);
    Straight joined{"/", s1, a, b + d * len2, &din, size.key, size.od};
    const End end = Chains::placed_by_directions(End{s1, "/", joined.b, d, &din, size.key, size.od}, joined.length());
    joined.drift = end.drift;
    w_.straights_.push_back(joined);
    chains_.at_end(end, 1);
  }

  // A designer's thermo element: a profile with an edge along v from the
  // workplane's origin, turned a full turn about an axis typed on that edge's
  // line beyond the edge (through its end and a point beyond it, or through
  // two points beyond it): the edge's axis, wherever the points lie.
  void edge_line_turn(const Point3& site) {
    const Point3 n = w_.one_of(std::vector<Point3>{kX, kY, -kX, -kY, kZ});
    const Point3 u = std::abs(n.z) > 0.5 ? kX : cross(kZ, n), v = cross(n, u);
    const double w = w_.length(15, 40, 1), h = w_.length(50, 120, 5), top = w_.length(3, w - 5, 1);
    auto at = [&](double x, double y) { return site + u * x + v * y; };
    const double beyond = w_.one_of(std::vector<double>{1, 75, 200});
    const bool from_corner = w_.chance(0.5);
    const Point3 a = from_corner ? at(0, 0) : at(0, -beyond - 1), b = at(0, -beyond);
    if (!w_.free(site - v * (beyond + 1), site + v * h, w)) return;
    w_.take(site, site + v * h, w);
    const std::string part = w_.next_name("/", "Thermo");
    w_.thermo_parts_.push_back(part);
    w_.line("op elan_ui::create_part :owner / :name " + text(part.substr(1)));
    w_.line("op elan_ui::create_workplane :new :name \"Cone_wp\" :pt_dir :origin " + pt(site) + " :normal " + pt(n) +
            " :u_dir " + pt(u));
    w_.line("op ppg_ui::polygon 0,0 " + num(w) + ",0 " + num(top) + "," + num(h) + " 0," + num(h) + " 0,0");
    w_.line("op elan::turn :keep_wp :no :keep_profile :no :sel_part " + part + " :axis :two_pta " + pt(a) + " " +
            pt(b) + " :rotation_angle 6.283185307179586");
    w_.typed(a), w_.typed(b), w_.typed(site);
    w_.made("a turn about an axis on a profile edge's line");
  }

  // The middle straight of a U-run stretched to a point, a pipe, a plane or
  // by a drag of its polestar.
  void stretch(const Point3& site) {
    const PipeType& din = tables().types[0];
    const PipeSize& size = *w_.one_of(sizes_of(din));
    const double r = size.r;
    const auto [arm, middle, along, move, p0, p1, p2, p3] =
        u_layout(w_, site, r + 800, r + 2000, 2 * r + 600, 2 * r + 2000);
    if (!w_.free(p0, p1, size.od / 2) || !w_.free(p1, p2, size.od / 2) || !w_.free(p2, p3, size.od / 2)) return;
    const std::string owner = w_.new_run_assembly();
    w_.runs_.push_back(owner);
    w_.line("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 " + text(size.key) + " :pnt1 " + pt(p0) + " :pntx " +
            pt(p1) + " " + pt(p2) + " " + pt(p3));
    w_.line("complete");
    for (const Point3& p : {p0, p1, p2, p3}) w_.typed(p);
    for (const auto& [a, b] : {std::pair{p0, p1}, std::pair{p1, p2}, std::pair{p2, p3}}) w_.take(a, b, size.od / 2);
    for (int k = 0; k < 3; ++k) w_.next_name(owner, "Straight"), k < 2 ? (void)w_.next_name(owner, "Elbow") : (void)0;
    // Towards the arms' far ends (positive) the arms shorten: at least 300 of each stays.
    const double shift = w_.length(-1000, arm - r - 300, 10);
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
        w_.line("fv_straight :normreihe \"DIN\" :dia1 " + text(size.key) + " :pipe_owner pick / :pipelen 600 :origin " +
                pt(base) + " :zdir " + w_.dir(td));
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
        w_.line("op elan_ui::create_workplane :new :name " + text(plane.substr(1)) + " :pt_dir :origin " + pt(o) +
                " :normal " + pt(move));
        w_.typed(o);
        line += " :to_wp " + pick(plane);
        break;
      }
      default:
        line += " :polestar_pick1 drag " + pt(move * shift);
        break;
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
    const std::string straight = w_.root_straight(size.key, size.od, site, d, len);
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
    w_.line("op elan_ui::create_workplane :new :name \"Model_wp\" :pt_dir :origin " + pt(c + kZ * (outer - 10)) +
            " :normal 0,0,1");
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
    w_.line("fv_move_clamp :apart " + pick(clamp) + " :cylface " + pick(straight, at) + " :planface " +
            pick(copy, face) + " " + w_.dir(w_.one_of(squares_to(d))));
    w_.line("complete");
    w_.typed(at), w_.typed(face);
  }

  // A tee, flange or valve turned about its axis, with what stands on it: a
  // flange bolted to another with it and their bolts; never a tee with a
  // part on its branch, nor a flange bolted to a valve or pump, which the
  // turn would leave behind.
  void rotate() {
    std::vector<std::string> turnable;
    const auto flange = [](const std::string& p) { return p.find("/Flange") != std::string::npos; };
    for (const std::string& r : w_.rotatable_) {
      const auto pair = w_.bolted_.find(r);
      if (!w_.branched_.count(r) && (pair == w_.bolted_.end() || (flange(r) && flange(pair->second))))
        turnable.push_back(r);
    }
    if (turnable.empty()) return;
    const std::string part = w_.one_of(turnable);
    std::string parts = pick(part);
    if (const auto pair = w_.bolted_.find(part); pair != w_.bolted_.end()) {
      parts += " " + pick(pair->second);
      w_.made("a bolted flange pair turned");
    }
    w_.line("fv_object_rotate :rotparts " + parts + " :rotang " + num(w_.one_of(std::vector<double>{30, 45, 90, 180})) +
            (w_.chance(0.5) ? " :rotp" : " :rotm"));
    w_.line("complete");
  }

  // ---------------------------------------------------------------- the whole plant

  // Pressure and temperature on the plant and on single parts, their colours;
  // a part picked on the rim a straight shares with its elbow.
  void process_data() {
    std::string line =
        "fv_modify_pressure :pressure " + num(w_.one_of(std::vector<double>{6, 10, 16, 25, 40})) + " :all-p";
    if (!w_.joints_.empty() && w_.chance(0.4)) {
      const auto& [run, rim] = w_.one_of(w_.joints_);
      line += " :pressure " + num(w_.one_of(std::vector<double>{63, 100})) + " :a_part " + pick(run, rim);
      w_.typed(rim);
      w_.made("a pick on a joint");
    } else if (!w_.straights_.empty() && w_.chance(0.5)) {
      const Straight& s = w_.one_of(w_.straights_);
      if (!s.part.empty())
        line += " :pressure " + num(w_.one_of(std::vector<double>{63, 100})) + " :a_part " + pick(s.part);
    }
    w_.line(line);
    w_.line("complete");
    w_.line("fv_modify_temperature :tempcolor table-select \"FV_SEL_TABLE_D\" " + std::to_string(w_.below(8)) +
            " :all-p");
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
      w_.line("fv_put_dimension_on_straight :assy " + pick(run) + " :text_size " +
              num(w_.one_of(std::vector<double>{5, 7, 10})));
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
    if (!w_.joints_.empty() && w_.chance(0.4)) {
      const auto& [run, rim] = w_.one_of(w_.joints_);
      w_.line("fv_inquire_part :part " + pick(run, rim));
      w_.line("complete");
      w_.typed(rim);
      w_.made("a pick on a joint");
      return;
    }
    if (w_.straights_.empty()) return;
    const Straight& s = w_.one_of(w_.straights_);
    if (s.part.empty()) return;
    w_.line("fv_inquire_part :part " + pick(s.part));
    w_.line("complete");
  }

  // The stress export of a run from a pick near its first straight's start
  // while that start is left open (a run starts at no joint), or on its
  // first elbow; none in a plant with an anchor fixed along one axis, whose
  // axis the file takes from the world.
  void stress_export(const std::string& run, int k) {
    // The stress file names an anchor fixed along one axis by the last world axis within 0.99 rad of its legs.
    if (axis_anchors_) return;
    std::optional<std::pair<std::string, Point3>> start;
    auto open = [&](const Straight& s) {
      return std::any_of(w_.open_ends_.begin(), w_.open_ends_.end(),
                         [&](const End& e) { return e.part == s.part && norm(e.at - s.a) < 1e-6; });
    };
    for (const Straight& s : w_.straights_)
      if (s.owner == run && s.part == run + "/Straight1" && open(s))
        start = {s.part, s.a + s.dir() * 10 + w_.one_of(squares_to(s.dir())) * (s.od / 2)};
    for (const auto& [elbow, at] : w_.elbows_)
      if (elbow == run + "/Elbow1" && (!start || w_.chance(0.4))) start = {elbow, at};
    if (!start) return;
    if (w_.reduced_runs_.count(run)) w_.made("a reducer in an exported run");
    if (w_.double_supported_runs_.count(run)) w_.made("two supports at one node of an exported run");
    w_.line("fv_export_to_stresslink :fname \"out/plant_" + std::to_string(k) +
            "\" confirm :overwrite :if-asked :a_assy " + pick(run) + " :start_part " +
            pick(start->first, start->second));
    w_.line("complete");
    w_.line("draw " + run);
    w_.typed(start->second);
  }

 private:
  Writer& w_;
  Chains& chains_;
  bool axis_anchors_ = false;  // an anchor fixed along one axis stands in the plant
};

}  // namespace

Plant plant(std::uint64_t seed) {
  Writer w(seed);
  w.decimals_ = 4 + static_cast<int>(seed % 3);
  Chains chains(w);
  Scenes plan(w, chains);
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
    const PipeSize& size = *w.one_of(sizes_of(type));
    const std::size_t before = w.straights_.size();
    const auto ends = chains.run(next_site(), type, size, 2 + static_cast<int>(w.below(4)));
    // A plant whose stress file is written mostly has a reducer on its first run.
    for (std::size_t i = 0; i < ends.size(); ++i)
      if (!(w.upright_ && k == 0 && i + 1 == ends.size() && w.chance(0.6) && chains.reducer(ends[i], 0)))
        chains.at_end(ends[i], 0);
    const std::size_t count = w.straights_.size();
    for (std::size_t i = before; i < count; ++i) {
      if (w.straights_[i].busy) continue;
      const double c = w.uniform(0, 1);
      if (c < 0.2)
        chains.inserted_tee(w.straights_[i]);
      else if (c < 0.35)
        chains.nozzle(w.straights_[i]);
      else if (c < 0.6 && w.upright_)
        plan.support(w.straights_[i]);
    }
  }
  if (w.chance(0.7)) plan.pump(next_site());
  if (w.chance(0.6)) plan.modify(next_site());
  if (w.chance(0.6)) plan.stretch(next_site());
  if (w.chance(0.4)) plan.clamp(next_site());
  if (w.chance(0.4)) plan.oblique(next_site());
  if (w.chance(0.3)) plan.edge_line_turn(next_site());
  if (w.upright_ && w.chance(0.5)) Supports(w).sloped_line(next_site());
  for (const std::string& part : w.thermo_parts_)
    if (w.chance(0.7)) Supports(w).thermo_element(part);
  const std::vector<Writer::Support> supports = w.supports_;
  for (const Writer::Support& s : supports)
    if (w.chance(0.4)) plan.move_support_clamp(s);
  if (w.upright_) {
    for (const End& e : w.open_ends_)
      if (w.chance(0.3)) plan.anchor(e);
    if (w.chance(0.15)) plan.anchor_at_joint();
  }
  if (w.chance(0.5)) plan.rotate();
  if (w.chance(0.6)) plan.process_data();
  if (!w.runs_.empty() && w.chance(0.6)) plan.dimensions(w.one_of(w.runs_));
  if (!w.runs_.empty() && w.chance(0.5)) plan.centre_lines(w.one_of(w.runs_));
  if (w.chance(0.4)) plan.inquiry();
  if (w.upright_ && !w.runs_.empty() && w.chance(0.7)) {
    // The run with a reducer or two supports at one node, where there is one.
    std::vector<std::string> liked;
    for (const std::string& r : w.runs_)
      if (w.reduced_runs_.count(r) || w.double_supported_runs_.count(r)) liked.push_back(r);
    plan.stress_export(w.one_of(liked.empty() ? w.runs_ : liked), 1);
  }
  if (w.chance(0.5)) typed_layouts(w, chains, next_site());
  // Edits after what stands on the parts was placed.
  plan::Edits edits(w);
  if (w.chance(0.6)) edits.stretch_after(next_site());
  if (w.chance(0.5)) edits.split_after(next_site());
  if (w.chance(0.5)) edits.tee_after(next_site());
  if (w.chance(0.5)) edits.turn_bolted_pair(next_site());
  // Last, so that what a seed wrote before stays as it was.
  if (w.chance(0.5)) reached_layouts(w, chains, next_site());
  if (w.chance(0.5)) edits.take_over_after(next_site());
  if (w.chance(0.6)) edits.buttons_after(next_site());
  if (w.chance(0.5)) edits.delete_after(next_site());
  if (w.chance(0.5)) edits.stretch_annotated_after(next_site());
  if (w.chance(0.5)) edits.across_runs_after(next_site());
  Plant p;
  p.seed = seed;
  p.name = "plant_" + std::to_string(seed);
  p.journal = w.text_;
  p.motions = w.upright_ ? Motions::Plan : Motions::Tilted;
  p.low = w.low_;
  p.high = w.high_;
  p.commands = w.commands_;
  p.punched = w.punched_;
  p.clocked = w.clocked_;
  p.constructions = w.constructions_;
  p.refusals = w.refusals_;
  p.expected = w.expected_;
  p.decimals = w.decimals_;
  return p;
}

const std::set<std::string>& every_construction() {
  static const std::set<std::string> all{"a pick on a joint",
                                         "a tee in the middle of a straight",
                                         "a split in the middle of a straight",
                                         "a tee stepped onto its straight's end",
                                         "two supports at one node",
                                         "two supports at one node of an exported run",
                                         "a reducer in an exported run",
                                         "straights placed by a unit direction typed to 4 decimals",
                                         "straights placed by a unit direction typed to 6 decimals",
                                         "a turn about an axis on a profile edge's line",
                                         "Move Clamp of the clamp of fv_pipe_hanger_horizontal",
                                         "Move Clamp of the clamp of fv_pipe_hanger_vertical",
                                         "Move Clamp of the clamp of fv_pipe_rod_horizontal",
                                         "Move Clamp of the clamp of fv_pipe_rod_vertical",
                                         "a run continued along a straight typed by a unit direction",
                                         "a run to a workplane typed square to it",
                                         "a run to a pipe typed square to it",
                                         "a tee or nozzle placed from a reference plane on a crossing straight typed "
                                         "by unit directions",
                                         "a pick half-way along a straight typed by a unit direction",
                                         "a unite picked on the rim of straights typed on one line",
                                         "a tee stepped onto the end of a straight typed by a unit direction",
                                         "a lug typed flush with a ring's end face by unit directions",
                                         "a bridge of a piece cut from a straight typed by a unit direction",
                                         "a support picked on a riser",
                                         "a support moved by Distance on a riser",
                                         "a support on a sloped line",
                                         "a support turned before its move by Distance",
                                         "a thermo element a distance from an end of its straight",
                                         "a stretch carrying a nozzle and insulation",
                                         "a stretch refused for a part on a nozzle it carries",
                                         "a split and union of an insulated straight with nozzles",
                                         "a tee put into an insulated straight",
                                         "a bolted flange pair turned",
                                         "a run from a tee's branch on a straight typed by a unit direction",
                                         "a valve on a tee's branch on a straight typed by a unit direction",
                                         "a riser on a tee's branch with supports",
                                         "a run from an elbow's far end on a straight typed by a unit direction",
                                         "a run from a nozzle's end on a straight typed by a unit direction",
                                         "a run from a counter flange on a pump typed by unit directions",
                                         "a stress export started half-way along a straight",
                                         "a run taking over a straight with a nozzle, insulation and its pressure "
                                         "going on along it",
                                         "a run taking over a straight with a nozzle, insulation and its pressure "
                                         "turning at its end",
                                         "a run taking over a straight with supports on it",
                                         "a nozzle's buttons refused for a valve on its end",
                                         "an inserted tee's buttons refused for a run on its branch",
                                         "a reducer's buttons refused for a flange on its far end",
                                         "a bolted flanged valve's turn refused",
                                         "the split's Delete of a piece with a hanger refused",
                                         "the split's Delete of a bare piece",
                                         "a stretch carrying a label marker and dimensions",
                                         "a union across runs carrying the second run's nozzle",
                                         "a bridge across runs carrying the second run's nozzle"};
  return all;
}

const std::set<std::string>& every_command() {
  static const std::set<std::string> all{"qel_create_polygon_pipe",
                                         "fv_straight",
                                         "fv_elbow",
                                         "fv_tee",
                                         "fv_reducer",
                                         "fv_cap",
                                         "fv_flange",
                                         "fv_flange_add_screws",
                                         "fv_welding_valve_handwheel",
                                         "fv_welding_valve_handle",
                                         "fv_welding_valve_gearbox",
                                         "fv_flange_valve_handwheel",
                                         "fv_flange_valve_handle",
                                         "fv_flange_valve_gearbox",
                                         "fv_nozzle",
                                         "fv_pump",
                                         "fv_pipe_hanger_horizontal",
                                         "fv_pipe_hanger_vertical",
                                         "fv_pipe_rod_horizontal",
                                         "fv_pipe_rod_vertical",
                                         "fv_put_anchor",
                                         "fv_put_guide",
                                         "fv_position_thermo_element",
                                         "fv_split_pipe_at_pos",
                                         "fv_split_pipe_with_ref",
                                         "fv_unite_pipe",
                                         "fv_bridge_unite_pipe",
                                         "fv_object_rotate",
                                         "fv_stretch_simple_straight",
                                         "fv_recognize_clamp",
                                         "fv_move_clamp",
                                         "fv_modify_pressure",
                                         "fv_modify_temperature",
                                         "fv_show_pressure_color",
                                         "fv_put_dimension_on_straight",
                                         "fv_put_label_marker",
                                         "fv_centerline_model",
                                         "fv_inquire_part",
                                         "fv_add_isolation",
                                         "fv_export_to_stresslink"};
  return all;
}

}  // namespace generated_plants
