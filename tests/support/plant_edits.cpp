#include "support/plant_edits.hpp"

#include <cmath>

namespace generated_plants::plan {

bool Edits::sizes(const PipeSize*& pipe, const PipeSize*& nozzle) {
  const PipeType& din = tables().types[0];
  const auto smaller = [&](const PipeSize& s) {
    std::vector<const PipeSize*> out;
    for (const PipeSize& z : din.sizes)
      if (z.od < s.od * 0.75 && z.od >= s.od * 0.25) out.push_back(&z);
    return out;
  };
  std::vector<const PipeSize*> fit;
  for (const PipeSize* s : sizes_of(din))
    if (!smaller(*s).empty()) fit.push_back(s);
  if (fit.empty()) return false;
  pipe = w_.one_of(fit);
  nozzle = w_.one_of(smaller(*pipe));
  return true;
}

std::string Edits::nozzle(const std::string& straight, const std::string& owner, const Point3& foot,
                          const Point3& side, double pipe_od, const PipeSize& n, double len) {
  const std::string part = w_.next_name(owner, "Straight");
  const Point3 p = foot + side * (pipe_od / 2);
  w_.line("fv_nozzle :normreihe \"DIN\" :pipe_dia1 " + text(n.key) + " :pipelen " + num(len) + " :insert_to_part " +
          pick(straight, p) + " :punch-hole");
  w_.line("complete");
  w_.typed(p);
  w_.punched_.insert(straight);
  w_.take(foot, foot + side * len, n.od / 2);
  return part;
}

std::pair<std::string, std::vector<const PipeSize*>> Edits::flanged_sizes() {
  const std::string pclass = w_.one_of(std::vector<std::string>{"PN16", "PN25", "PN40"});
  const auto& rows = tables().flanges.at(pclass);
  std::vector<const PipeSize*> fit;
  for (const PipeSize* s : sizes_of(tables().types[0]))
    if (const auto f = rows.find(s->key); f != rows.end() && std::abs(f->second.dy - s->od) < 1e-9) fit.push_back(s);
  return {pclass, fit};
}

std::vector<std::string> Edits::u_run(const PipeSize& size, const Point3& p0, const Point3& p1, const Point3& p2,
                                      const Point3& p3) {
  if (!w_.free(p0, p1, size.od / 2) || !w_.free(p1, p2, size.od / 2) || !w_.free(p2, p3, size.od / 2)) return {};
  const std::string owner = w_.new_run_assembly();
  w_.line("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 " + text(size.key) + " :pnt1 " + pt(p0) + " :pntx " +
          pt(p1) + " " + pt(p2) + " " + pt(p3));
  w_.line("complete");
  for (const Point3& p : {p0, p1, p2, p3}) w_.typed(p);
  for (const auto& [a, b] : {std::pair{p0, p1}, std::pair{p1, p2}, std::pair{p2, p3}}) w_.take(a, b, size.od / 2);
  std::vector<std::string> legs;
  for (int k = 0; k < 3; ++k) {
    legs.push_back(w_.next_name(owner, "Straight"));
    if (k < 2) w_.next_name(owner, "Elbow");
  }
  return legs;
}

// The middle straight of a U, with a punched nozzle square to the move, the
// straight insulated and, with supports, a guide and a hanger on it, moved
// to a point: they all go with it. Then maybe a straight on the nozzle's end,
// which cannot follow: a second stretch is refused naming it.
void Edits::stretch_after(const Point3& site) {
  const PipeSize *size = nullptr, *n = nullptr;
  if (!sizes(size, n)) return;
  const double r = size->r;
  const auto [arm, middle, along, move, p0, p1, p2, p3] =
      u_layout(w_, site, r + 900, r + 2000, 2 * r + 2000, 2 * r + 3000);
  const std::vector<std::string> legs = u_run(*size, p0, p1, p2, p3);
  if (legs.empty()) return;
  const std::string owner = legs[1].substr(0, legs[1].rfind('/')), mid = legs[1];
  // Along the middle straight from its start; the nozzle on its first half, the supports on its second.
  const Point3 start = p1 + along * r;
  const double length = middle - 2 * r;
  const Point3 side = cross(move, along) * (w_.chance(0.5) ? 1.0 : -1.0);
  const double len = w_.length(size->od / 2 + 150, size->od / 2 + 400, 10);
  const Point3 foot = start + along * w_.length(300, length / 2 - 300, 10);
  const std::string on = nozzle(mid, owner, foot, side, size->od, *n, len);
  if (w_.upright_) {
    const Point3 guide = start + along * w_.length(length / 2 + 200, 3 * length / 4 - 150, 10) + kZ * (size->od / 2);
    w_.line("fv_put_guide :pipe " + pick(mid, guide));
    w_.line("complete");
    w_.typed(guide);
    const Point3 hanger = start + along * w_.length(3 * length / 4 + 150, length - 300, 10) + kZ * (size->od / 2);
    w_.next_name(owner, "Support");
    w_.line("fv_pipe_hanger_horizontal :pipe " + pick(mid, hanger));
    w_.line("complete");
    w_.typed(hanger);
  }
  w_.line("fv_add_isolation :apipepart " + pick(mid));
  w_.line("complete");
  const Point3 at = start + along * (length / 2) - side * (size->od / 2);
  w_.typed(at);
  const double shift = w_.length(-1000, arm - r - 300, 10);
  const Point3 q = start + along * (length / 2) + move * shift + along * w_.length(-500, 500, 10);
  w_.line("fv_stretch_simple_straight :aface " + pick(owner, at) + " :to_pnt " + pt(q));
  w_.line("complete");
  w_.typed(q);
  w_.made("a stretch carrying a nozzle and insulation");
  if (!w_.chance(0.5)) return;
  // A straight on the end of the nozzle, which went with the stretch, stands
  // on no part a second stretch moves.
  const Point3 moved = move * shift;
  const End top{on, owner, foot + moved + side * len, side, &tables().types[0], n->key, n->od};
  const Point3 rim = Chains::rim_pick(top, along);
  const std::string branch = w_.next_name(owner, "Straight");
  w_.line("fv_straight :normreihe \"DIN\" :dia1 " + text(n->key) + " :pipelen 300 :connection_part " + pick(on, rim));
  w_.line("complete");
  w_.typed(rim);
  // The nozzle stands towards its pick on the run, and the straight on it
  // with it: moved, both may stand turned about the run's axis by what the
  // pick's rounding allows over the run's radius.
  for (const std::string& clocked : {on, branch})
    w_.clocked_.push_back(journal_motion::Clocked::by_pick(clocked, foot + moved, along, size->od / 2, 0));
  w_.take(top.at, top.at + side * 300, n->od / 2);
  w_.line("fv_stretch_simple_straight :aface " + pick(owner, at + moved));
  w_.line("complete");
  w_.typed(at + moved);
  w_.refusals_.push_back("The stretch is refused: what stands on the parts cannot follow it !\n- the part '" + branch +
                         "' at an end of '" + on + "': it would stay behind");
  w_.made("a stretch refused for a part on a nozzle it carries");
}

// An insulated straight with a punched nozzle (and, with supports, a guide)
// split, a nozzle punched into its other piece, and the pieces united again.
void Edits::split_after(const Point3& site) {
  const PipeSize *size = nullptr, *n = nullptr;
  if (!sizes(size, n)) return;
  const Point3 d = w_.one_of(std::vector<Point3>{kX, kY, -kX, -kY});
  const double len = w_.length(2400, 3400);
  if (!w_.free(site, site + d * len, size->od / 2)) return;
  const std::string s = w_.root_straight(size->key, size->od, site, d, len);
  const std::vector<Point3> around = squares_to(d);
  const Point3 side = w_.one_of(around), other = side * -1.0;
  // The cut clear of the middle, so that the longer piece keeps the name.
  const double cut = w_.chance(0.5) ? w_.length(1000, len / 2 - 100, 10) : w_.length(len / 2 + 100, len - 1100, 10);
  const double len_nozzle = w_.length(size->od / 2 + 150, size->od / 2 + 400, 10);
  // The piece from the start keeps the name when it is the longer.
  const bool first_longer = cut > len / 2;
  const std::string second = first_longer ? s + "_1" : s;
  nozzle(s, "/", site + d * w_.length(300, cut - 300, 10), side, size->od, *n, len_nozzle);
  if (w_.upright_) {
    const Point3 guide = site + d * w_.length(cut + 300, cut + (len - cut) / 2 - 200, 10) + kZ * (size->od / 2);
    w_.line("fv_put_guide :pipe " + pick(s, guide));
    w_.line("complete");
    w_.typed(guide);
  }
  w_.line("fv_add_isolation :apipepart " + pick(s));
  w_.line("complete");
  const Point3 at = site + d * cut + other * (size->od / 2);
  w_.line("fv_split_pipe_at_pos :aface " + pick(s, at));
  w_.line("complete");
  w_.typed(at);
  w_.punched_.insert(s + "_1");
  nozzle(second, "/", site + d * w_.length(cut + (len - cut) / 2 + 100, len - 300, 10), side, size->od, *n,
         len_nozzle);
  // The piece that kept the name is picked first: it stays.
  const Point3 a = site + d * (cut / 2) + other * (size->od / 2), b = site + d * ((cut + len) / 2) + other * (size->od / 2);
  w_.line("fv_unite_pipe :aface1 " + pick(s, first_longer ? a : b) + " :aface2 " +
          pick(s + "_1", first_longer ? b : a));
  w_.line("complete");
  w_.typed(a), w_.typed(b);
  w_.made("a split and union of an insulated straight with nozzles");
}

// A tee put into an insulated straight beside a guide (in a plant with
// supports) and moved along: the shell loses the tee's gap, the guide stays.
void Edits::tee_after(const Point3& site) {
  const PipeType& din = tables().types[0];
  std::vector<const PipeSize*> fit;
  for (const PipeSize* s : sizes_of(din))
    if (din.tees.count({s->key, s->key})) fit.push_back(s);
  if (fit.empty()) return;
  const PipeSize& size = *w_.one_of(fit);
  const auto [c, m] = din.tees.at({size.key, size.key});
  const Point3 d = w_.one_of(std::vector<Point3>{kX, kY, -kX, -kY});
  const double len = w_.length(2 * c + 1600, 2 * c + 3000);
  const Point3 side = w_.one_of(squares_to(d));
  const double at = w_.length(c + 900, len - c - 400, 10);
  const Point3 foot = site + d * at;
  if (!w_.free(site, site + d * len, size.od / 2) || !w_.free(foot + side * (size.od + 61), foot + side * m, size.od / 2))
    return;
  const std::string s = w_.root_straight(size.key, size.od, site, d, len);
  if (w_.upright_) {
    const Point3 guide = site + d * w_.length(300, 600, 10) + kZ * (size.od / 2);
    w_.line("fv_put_guide :pipe " + pick(s, guide));
    w_.line("complete");
    w_.typed(guide);
  }
  w_.line("fv_add_isolation :apipepart " + pick(s));
  w_.line("complete");
  const std::string tee = w_.next_name("/", "Tee");
  const Point3 p = foot + side * (size.od / 2);
  w_.line("fv_tee :normreihe \"DIN\" :dia1 " + text(size.key) + " :dia2 " + text(size.key) + " :insert_to_part " +
          pick(s, p) + (w_.chance(0.5) ? " :delmove 100 :movep" : ""));
  w_.line("complete");
  w_.typed(p);
  w_.take(foot, foot + side * m, size.od / 2);
  w_.rotatable_.push_back(tee);
  w_.made("a tee put into an insulated straight");
}

// A flange at a straight's end, a counter flange with a gasket bolted to it,
// and the pair turned together: the bolts and nuts turn with it.
void Edits::turn_bolted_pair(const Point3& site) {
  const auto [pclass, fit] = flanged_sizes();
  if (fit.empty()) return;
  const auto& rows = tables().flanges.at(pclass);
  const PipeSize& size = *w_.one_of(fit);
  const FlangeRow& f = rows.at(size.key);
  const Point3 d = w_.one_of(std::vector<Point3>{kX, kY, -kX, -kY});
  const double len = w_.length(600, 1200), gasket = w_.one_of(std::vector<double>{1.5, 2, 3});
  const Point3 end = site + d * len, face = end + d * f.h;
  if (!w_.free(site, face + d * (gasket + f.h), f.d / 2)) return;
  w_.take(site, face + d * (gasket + f.h), f.d / 2);
  const std::string s = w_.root_straight(size.key, size.od, site, d, len);
  const Point3 side = w_.one_of(squares_to(d));
  const std::string first = w_.next_name("/", "Flange");
  const Point3 rim = end - d * 5 + side * (size.od / 2);
  w_.line("fv_flange :normreihe \"EN 1092-1\" :pclass " + text(pclass) + " :connection_part " + pick(s, rim));
  w_.line("complete");
  w_.typed(rim);
  const std::string second = w_.next_name("/", "Flange");
  w_.next_name("/", "Gasket");
  const Point3 on_face = face + side * ((f.dy / 2 - f.t1 + f.dt / 2) / 2);
  w_.line("fv_flange :normreihe \"EN 1092-1\" :pclass " + text(pclass) + " :add-gasket-p :on :gasket-t " + num(gasket) +
          " :connection_part " + pick(first, on_face));
  w_.line("complete");
  w_.typed(on_face);
  w_.line("fv_flange_add_screws :rotpart1 " + pick(second) + " :rotpart2 " + pick(first) +
          (w_.chance(0.7) ? " :bolt-type-p" : " :hex-type-p"));
  w_.line("complete");
  w_.line("fv_object_rotate :rotparts " + pick(first) + " " + pick(second) + " :rotang " +
          num(w_.one_of(std::vector<double>{11.25, 22.5, 45})) + (w_.chance(0.5) ? " :rotp" : " :rotm"));
  w_.line("complete");
  w_.made("a bolted flange pair turned");
}

std::pair<std::string, std::string> Edits::run(const PipeSize& size, const Point3& a, const Point3& d, double len) {
  const std::string owner = w_.new_run_assembly();
  w_.line("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 " + text(size.key) + " :pnt1 " + pt(a) + " :pntx " +
          pt(a + d * len));
  w_.line("complete");
  w_.typed(a), w_.typed(a + d * len);
  w_.take(a, a + d * len, size.od / 2);
  return {owner, w_.next_name(owner, "Straight")};
}

void Edits::supports(const std::string& straight, const std::string& owner, const Point3& a, const Point3& d, double od,
                     double guide, double hanger) {
  if (guide > 0) {
    const Point3 p = a + d * guide + kZ * (od / 2);
    w_.line("fv_put_guide :pipe " + pick(straight, p));
    w_.line("complete");
    w_.typed(p);
  }
  if (hanger > 0) {
    const Point3 p = a + d * hanger + kZ * (od / 2);
    w_.next_name(owner, "Support");
    w_.line("fv_pipe_hanger_horizontal :pipe " + pick(straight, p));
    w_.line("complete");
    w_.typed(p);
    w_.take(p, p + kZ * 800, 80);
  }
}

void Edits::refused_for_end(const std::string& edit, const std::string& top, const std::string& on,
                            const std::string& why) {
  w_.refusals_.push_back(edit + " is refused: what stands on the parts cannot follow it !\n- the part '" + top +
                         "' at an end of '" + on + "': " + why);
}

// A one-leg run with a punched nozzle, insulation, its pressure and (with
// supports) a guide and a hanger, taken over by a run started on one of its
// ends: going on along it (maybe turning further on) or turning at the end,
// which cuts it back for the elbow clear of what stands on it. The straight
// stays itself with its hole, shell and record.
void Edits::take_over_after(const Point3& site) {
  const PipeSize *size = nullptr, *n = nullptr;
  if (!sizes(size, n)) return;
  const Point3 d = w_.one_of(std::vector<Point3>{kX, kY, -kX, -kY});
  const double r = size->r, len = w_.length(2 * r + 2200, 2 * r + 3200);
  const Point3 a = site, b = site + d * len;
  const bool at_end = w_.chance(0.5), along = w_.chance(0.5);
  const Point3 end = at_end ? b : a, out = at_end ? d : -d;
  const std::vector<Point3> around = squares_to(d);
  const Point3 turn = w_.one_of(around);
  std::vector<Point3> points;
  const double leg = w_.length(800, 1500);
  points.push_back(along ? end + out * leg : end + turn * leg);
  if (along && w_.chance(0.5)) points.push_back(points[0] + turn * w_.length(800, 1500));
  if (!w_.free(a, b, size->od / 2) || !w_.free_from(end, size->od / 2, points[0], size->od / 2) ||
      (points.size() > 1 && !w_.free(points[0], points[1], size->od / 2)))
    return;
  const auto [owner, straight] = run(*size, a, d, len);
  for (std::size_t i = 0; i < points.size(); ++i) w_.take(i ? points[i - 1] : end, points[i], size->od / 2);
  // What stands on it clear of the ends an elbow cuts back, a slot each.
  const double from = r + 400, slot = (len - 2 * r - 800) / 3;
  std::vector<Point3> sides;
  for (const Point3& v : around)
    if (!w_.upright_ || v.z < 0.5) sides.push_back(v);
  const double len_nozzle = w_.length(size->od / 2 + 150, size->od / 2 + 400, 10);
  nozzle(straight, owner, a + d * (from + w_.length(0, slot - 100, 10)), w_.one_of(sides), size->od, *n, len_nozzle);
  if (w_.upright_) {
    supports(straight, owner, a, d, size->od, from + slot + w_.length(50, slot - 100, 10),
             from + 2 * slot + w_.length(50, slot - 100, 10));
    w_.made("a run taking over a straight with supports on it");
  }
  w_.line("fv_add_isolation :apipepart " + pick(straight));
  w_.line("complete");
  w_.line("fv_modify_pressure :pressure " + num(w_.one_of(std::vector<double>{10, 16, 25})) + " :a_part " +
          pick(straight));
  w_.line("complete");
  const End e{straight, owner, end, out, &tables().types[0], size->key, size->od};
  const Point3 p = Chains::rim_pick(e, w_.one_of(squares_to(out)));
  std::string line = "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 " + text(size->key) + " :connection_part " +
                     pick(straight, p) + " :pntx";
  for (const Point3& q : points) line += " " + pt(q), w_.typed(q);
  w_.line(line);
  w_.line("complete");
  w_.typed(p);
  if (!along || points.size() > 1) w_.next_name(owner, "Elbow"), w_.next_name(owner, "Straight");
  w_.made(along ? "a run taking over a straight with a nozzle, insulation and its pressure going on along it"
                : "a run taking over a straight with a nozzle, insulation and its pressure turning at its end");
}

// The components' own buttons pressed while a part stands on their ends,
// each refused naming it (the plant stays as it was): a nozzle with a valve
// on its end moved, tilted or given a new length; an inserted tee whose
// branch carries a run drawn by its own Polygon Pipe moved by a step, to a
// pipe or a distance from a plane; a reducer with a flange on its far end
// turned or given a new far diameter; a bolted flanged valve turned.
void Edits::buttons_after(const Point3& site) {
  const PipeType& din = tables().types[0];
  const Point3 d = w_.one_of(std::vector<Point3>{kX, kY, -kX, -kY}), across = cross(kZ, d);
  Chains chains(w_);
  const char* const kBehind = "it would stay behind";
  const char* const kNoEnd = "the part built in its place has no end of its size there";
  // A nozzle with a welded valve on its end, placed while the nozzle dialog is open.
  const PipeSize *size = nullptr, *n = nullptr;
  if (w_.chance(0.7) && sizes(size, n)) {
    const double len = 2000, nlen = w_.length(size->od / 2 + 150, size->od / 2 + 350, 10),
                 vlen = chains.valve_length(n->od);
    const Point3 foot = site + d * 1000, side = w_.one_of(squares_to(d)), top = foot + side * nlen;
    const Chains::Actuator act = chains.actuator(false, n->od, vlen);
    const Point3 mid = top + side * (vlen / 2);
    if (w_.free(site, site + d * len, size->od / 2) &&
        w_.free(foot + side * (size->od / 2 + 61), top + side * vlen, n->od / 2 + 20) &&
        w_.free(mid + d * (n->od / 2 + 250), mid + d * act.reach, 150)) {
      const auto [owner, straight] = run(*size, site, d, len);
      const std::string nozzle = w_.next_name(owner, "Straight"), valve = w_.next_name(owner, "WValve");
      const Point3 p = foot + side * (size->od / 2), rim = top - side * 5 + d * (n->od / 2);
      w_.line("fv_nozzle :normreihe \"DIN\" :pipe_dia1 " + text(n->key) + " :pipelen " + num(nlen) +
              " :insert_to_part " + pick(straight, p));
      w_.line(act.command + act.sizes + " :pipelen " + num(vlen) + " :connection_part " + pick(nozzle, rim));
      w_.line("complete");
      w_.typed(p), w_.typed(rim);
      w_.take(foot, top + side * vlen, n->od / 2 + 20);
      w_.take(mid + d * (n->od / 2 + 250), mid + d * act.reach, 150);
      const int first = static_cast<int>(w_.below(3));
      for (int k = 0; k < 3; ++k) {
        if (k != first && !w_.chance(0.5)) continue;
        if (k == 0) w_.line(":delmove 50 :movep"), refused_for_end("The move", valve, nozzle, kBehind);
        if (k == 1) w_.line(":delang2 15 :tiltp"), refused_for_end("The turn", valve, nozzle, kBehind);
        if (k == 2) w_.line(":pipelen " + num(nlen + 100)), refused_for_end("The rebuild", valve, nozzle, kNoEnd);
      }
      w_.line("complete");
      // They stand towards the pick on the run, the valve's wheel towards its pick on the nozzle.
      for (const std::string& c : {nozzle, valve})
        w_.clocked_.push_back(journal_motion::Clocked::by_pick(c, foot, d, n->od / 2, 0));
      w_.made("a nozzle's buttons refused for a valve on its end");
    }
  }
  // An inserted tee with a run on its branch, and what it could be moved to.
  std::vector<const PipeSize*> equal;
  for (const PipeSize* s : sizes_of(din))
    if (din.tees.count({s->key, s->key})) equal.push_back(s);
  if (!equal.empty() && w_.chance(0.7)) {
    const PipeSize& s = *w_.one_of(equal);
    const auto [c, m] = din.tees.at({s.key, s.key});
    const Point3 a = site + across * 3000, side = w_.one_of(squares_to(d)), w = cross(side, d);
    const double len = w_.length(2 * c + 2000, 2 * c + 3000), at = w_.length(c + 900, len - c - 900, 10);
    const double branch = w_.length(600, 1200), shift = w_.length(300, 600, 10) * (w_.chance(0.5) ? 1 : -1);
    const Point3 foot = a + d * at, end = foot + side * m, base = foot + d * shift + w * (s.od * 2 + 600);
    if (w_.free(a, a + d * len, s.od / 2) && w_.free(foot + side * (s.od + 61), end + side * branch, s.od / 2) &&
        w_.free(base, base + w * 600, s.od / 2)) {
      const std::string target = w_.root_straight(s.key, s.od, base, w, 600);
      const std::string plane = w_.next_name("/", "Reference");
      // The plane 100 or more short of the tee, however far a distance from it moves the tee.
      const Point3 origin = a + d * w_.length(100, at - 700, 10) - across * 500;
      w_.line("op elan_ui::create_workplane :new :name " + text(plane.substr(1)) + " :pt_dir :origin " + pt(origin) +
              " :normal " + unit_text(d, w_.decimals_));
      w_.typed(origin);
      const auto [owner, straight] = run(s, a, d, len);
      const std::string tee = w_.next_name(owner, "Tee"), on = w_.next_name(owner, "Straight");
      const Point3 p = foot + side * (s.od / 2), rim = end - side * 5 + d * (s.od / 2);
      w_.line("fv_tee :normreihe \"DIN\" :dia1 " + text(s.key) + " :dia2 " + text(s.key) + " :insert_to_part " +
              pick(straight, p));
      w_.line(":go_to_dialog :normreihe \"DIN\" :pipe_dia1 " + text(s.key) + " :connection_part " + pick(tee, rim) +
              " :pntx " + pt(end + side * branch));
      w_.line("complete");
      w_.typed(p), w_.typed(rim), w_.typed(end + side * branch);
      w_.take(foot, end + side * branch, s.od / 2);
      const int first = static_cast<int>(w_.below(3));
      for (int k = 0; k < 3; ++k) {
        if (k != first && !w_.chance(0.5)) continue;
        if (k == 0) w_.line(":delmove 50 :movep");
        if (k == 1) {
          const Point3 tp = base + w * 300 + side * (s.od / 2);
          w_.line(":for-pipe " + pick(target, tp));
          w_.typed(tp);
        }
        if (k == 2) w_.line(":ref-plane " + pick(plane) + " :dist1 " + num(dot(foot - origin, d) + shift));
        refused_for_end("The tee's move", on, tee, kBehind);
      }
      w_.line("complete");
      for (const std::string& x : {tee, on})
        w_.clocked_.push_back(journal_motion::Clocked::by_pick(x, a, d, s.od / 2, 0));
      w_.made("an inserted tee's buttons refused for a run on its branch");
    }
  }
  // A reducer, concentric or eccentric, with a flange on its far end.
  std::vector<std::pair<const PipeSize*, std::vector<const PipeSize*>>> reducing;
  for (const PipeSize* s : sizes_of(din)) {
    std::vector<const PipeSize*> to;
    for (const PipeSize& z : din.sizes)
      if (z.od < s->od && din.reducers.count({s->key, z.key})) to.push_back(&z);
    if (!to.empty()) reducing.push_back({s, to});
  }
  if (!reducing.empty() && w_.chance(0.7)) {
    const auto& [from, to] = w_.one_of(reducing);
    const PipeSize& small = *w_.one_of(to);
    const std::string pclass = chains.pclass_for(small.key);
    const double l = din.reducers.at({from->key, small.key});
    const Point3 a = site + across * 6000, b = a + d * 1000, side = w_.one_of(squares_to(d));
    const bool eccentric = w_.chance(0.5);
    if (!pclass.empty() && std::abs(tables().flanges.at(pclass).at(small.key).dy - small.od) < 1e-9 &&
        w_.free(a, b + d * (l + 200), from->od / 2)) {
      const auto [owner, straight] = run(*from, a, d, 1000);
      w_.take(b, b + d * (l + 200), from->od / 2);
      const std::string reducer = w_.next_name(owner, "Reducer"), flange = w_.next_name(owner, "Flange");
      const End e{straight, owner, b, d, &din, from->key, from->od};
      const Point3 p = Chains::rim_pick(e, side);
      // The flat side of an eccentric one lies on the side picked, its far end's rim there.
      const Point3 far = b + d * l + side * (eccentric ? (from->od - small.od) / 2 : 0.0);
      const Point3 q = far - d * 5 + side * (small.od / 2);
      w_.line("fv_reducer :normreihe \"DIN\"" + std::string(eccentric ? " :excenp" : "") + " :dia1 " + text(from->key) +
              " :connection_part " + pick(straight, p) + " :dia2 " + text(small.key));
      w_.line("fv_flange :normreihe \"EN 1092-1\" :pclass " + text(pclass) + " :connection_part " + pick(reducer, q));
      w_.line("complete");
      w_.typed(p), w_.typed(q);
      bool pressed = false;
      if (eccentric && w_.chance(0.7)) {
        w_.line(":rotp");
        refused_for_end("The rebuild", flange, reducer, kNoEnd);
        pressed = true;
      }
      for (const PipeSize* other : to)
        if (other != &small && (!pressed || w_.chance(0.5))) {
          w_.line(":dia2 " + text(other->key));
          refused_for_end("The rebuild", flange, reducer, kNoEnd);
          pressed = true;
          break;
        }
      w_.line("complete");
      if (pressed) {
        for (const std::string& x : {reducer, flange})
          w_.clocked_.push_back(journal_motion::Clocked::by_pick(x, a, d, from->od / 2, 0));
        w_.made("a reducer's buttons refused for a flange on its far end");
      }
    }
  }
  // A flanged valve bolted to a flange at a straight's end, turned.
  if (w_.chance(0.7)) {
    const auto [pclass, fit] = flanged_sizes();
    if (fit.empty()) return;
    const auto& rows = tables().flanges.at(pclass);
    const PipeSize& s = *w_.one_of(fit);
    const FlangeRow& f = rows.at(s.key);
    const double vlen = chains.valve_length(s.od), gasket = w_.one_of(std::vector<double>{1.5, 2, 3});
    const Chains::Actuator act = chains.actuator(true, s.od, vlen);
    const Point3 a = site + across * 9000, b = a + d * 1000, face = b + d * f.h, side = w_.one_of(squares_to(d));
    const Point3 mid = face + d * (gasket + vlen / 2);
    if (!w_.free(a, face + d * (gasket + vlen), f.d / 2) ||
        !w_.free(mid + side * (f.d / 2 + 250), mid + side * act.reach, 150))
      return;
    const auto [owner, straight] = run(s, a, d, 1000);
    w_.take(b, face + d * (gasket + vlen), f.d / 2);
    w_.take(mid + side * (f.d / 2 + 250), mid + side * act.reach, 150);
    const std::string flange = w_.next_name(owner, "Flange"), valve = w_.next_name(owner, "FValve");
    w_.next_name(owner, "Gasket");
    const End e{straight, owner, b, d, &din, s.key, s.od};
    const Point3 p = Chains::rim_pick(e, w_.one_of(squares_to(d)));
    const Point3 on_face = face + side * ((f.dy / 2 - f.t1 + f.dt / 2) / 2);
    w_.line("fv_flange :normreihe \"EN 1092-1\" :pclass " + text(pclass) + " :connection_part " + pick(straight, p));
    w_.line("complete");
    w_.line(act.command + " :pclass " + text(pclass) + act.sizes + " :pipelen " + num(vlen) +
            " :add-gasket-p :on :gasket-t " + num(gasket) + " :connection_part " + pick(flange, on_face));
    w_.line("fv_flange_add_screws :rotpart1 " + pick(flange) + " :rotpart2 " + pick(valve, on_face) + " :bolt-type-p");
    w_.line("complete");
    w_.line(":delang 45 :rotp");
    w_.line("complete");
    w_.typed(p), w_.typed(on_face);
    w_.refusals_.push_back(
        "The turn is refused: what stands on the parts cannot follow it !\n- the bolts and nuts of '" +
        std::min(flange, valve) + "' and '" + std::max(flange, valve) + "': they go through '" + flange +
        "', which stays");
    w_.clocked_.push_back(journal_motion::Clocked::by_pick(valve, b, d, (f.dy / 2 - f.t1 + f.dt / 2) / 2, 0));
    w_.made("a bolted flanged valve's turn refused");
  }
}

// A run's straight cut twice by the split, its pieces deleted by the split's
// Delete: a piece with a hanger on it (with supports) is refused naming it,
// a bare one goes.
void Edits::delete_after(const Point3& site) {
  const PipeType& din = tables().types[0];
  const PipeSize& size = *w_.one_of(sizes_of(din));
  const Point3 d = w_.one_of(std::vector<Point3>{kX, kY, -kX, -kY}), side = w_.one_of(squares_to(d));
  const double len = w_.length(3000, 4000);
  // The first cut short of the middle, the second short of the middle of the rest: the straight keeps its far piece.
  const double c1 = w_.length(900, len / 2 - 300, 10), c2 = c1 + w_.length(400, (len - c1) / 2 - 200, 10);
  if (!w_.free(site, site + d * len, size.od / 2)) return;
  const auto [owner, straight] = run(size, site, d, len);
  const std::string first = straight + "_1", middle = straight + "_2";
  const bool held = w_.upright_ && w_.chance(0.7);
  if (held) supports(straight, owner, site, d, size.od, 0, w_.length(200, c1 - 200, 10));
  const Point3 p1 = site + d * c1 + side * (size.od / 2), p2 = site + d * c2 + side * (size.od / 2);
  w_.line("fv_split_pipe_at_pos :aface " + pick(straight, p1) + " :aface " + pick(straight, p2));
  w_.typed(p1), w_.typed(p2);
  if (held) {
    w_.line(":delnow :del-part " + pick(first));
    const std::string hanger = owner + "/Support1";
    w_.refusals_.push_back("The deletion is refused: what stands on the parts cannot follow it !\n- the support '" +
                           hanger + "' on '" + first + "': no pipe would be left under it");
    w_.made("the split's Delete of a piece with a hanger refused");
  }
  w_.line(":delnow :del-part " + pick(middle));
  if (!held && w_.chance(0.5)) w_.line(":delnow :del-part " + pick(first));
  w_.line("complete");
  w_.made("the split's Delete of a bare piece");
}

// A U whose middle straight carries a label marker, its straights
// dimensioned, stretched to a point: the marker goes with it and the legs
// are measured again.
void Edits::stretch_annotated_after(const Point3& site) {
  const PipeType& din = tables().types[0];
  const PipeSize& size = *w_.one_of(sizes_of(din));
  const double r = size.r;
  const auto [arm, middle, along, move, p0, p1, p2, p3] =
      u_layout(w_, site, r + 900, r + 2000, 2 * r + 1200, 2 * r + 2500);
  const std::vector<std::string> legs = u_run(size, p0, p1, p2, p3);
  if (legs.empty()) return;
  const std::string owner = legs[1].substr(0, legs[1].rfind('/'));
  const Point3 side = w_.one_of(squares_to(along)), across = cross(move, along);
  const Point3 marker = p1 + along * w_.length(r + 200, middle - r - 200, 10) + side * (size.od / 2);
  w_.line("fv_put_label_marker :marker_size " + num(w_.one_of(std::vector<double>{200, 300})) + " :on_part " +
          pick(legs[1], marker));
  w_.line("complete");
  w_.typed(marker);
  std::string dims = "fv_put_dimension_on_straight :pipes";
  const Point3 at0 = p1 + move * (r + (arm - r) / 2) + across * (size.od / 2),
               at1 = p1 + along * (middle / 2) + across * (size.od / 2),
               at2 = p2 + move * (r + (arm - r) / 2) + across * (size.od / 2);
  for (const auto& [leg, at] : {std::pair{legs[0], at0}, std::pair{legs[1], at1}, std::pair{legs[2], at2}})
    dims += " " + pick(leg, at), w_.typed(at);
  w_.line(dims);
  w_.line("complete");
  const double shift = w_.length(-800, arm - r - 300, 10);
  const Point3 at = p1 + along * (middle / 2) - across * (size.od / 2);
  const Point3 q = p1 + along * (middle / 2) + move * shift + along * w_.length(-300, 300, 10);
  w_.line("fv_stretch_simple_straight :aface " + pick(owner, at) + " :to_pnt " + pt(q));
  w_.line("complete");
  w_.typed(at), w_.typed(q);
  w_.made("a stretch carrying a label marker and dimensions");
}

// Two runs on one axis, the second's straight with a punched nozzle (maybe
// a straight on it), insulation and (with supports) a guide and a hanger,
// united or bridged into the first's: what stands on it goes into the first
// run with it, whose stress file (with supports) holds them.
void Edits::across_runs_after(const Point3& site) {
  const PipeSize *size = nullptr, *n = nullptr;
  if (!sizes(size, n)) return;
  const Point3 d = w_.one_of(std::vector<Point3>{kX, kY, -kX, -kY});
  const double len1 = w_.length(800, 1500), gap = w_.chance(0.5) ? 0 : w_.length(200, 500),
               len2 = w_.length(1800, 2600);
  const Point3 b = site + d * (len1 + gap);
  if (!w_.free(site, b + d * len2, size->od / 2)) return;
  const auto [first, s1] = run(*size, site, d, len1);
  const auto [second, s2] = run(*size, b, d, len2);
  std::vector<Point3> sides;
  for (const Point3& v : squares_to(d))
    if (!w_.upright_ || v.z < 0.5) sides.push_back(v);
  const Point3 side = w_.one_of(sides), foot = b + d * w_.length(300, len2 / 3, 10);
  const double len_nozzle = w_.length(size->od / 2 + 150, size->od / 2 + 400, 10);
  const std::string on = nozzle(s2, second, foot, side, size->od, *n, len_nozzle);
  if (w_.chance(0.5)) {
    const Point3 top = foot + side * len_nozzle, rim = top - side * 5 + d * (n->od / 2);
    const std::string branch = w_.next_name(second, "Straight");
    w_.line("fv_straight :normreihe \"DIN\" :dia1 " + text(n->key) + " :pipelen 300 :connection_part " + pick(on, rim));
    w_.line("complete");
    w_.typed(rim);
    w_.take(top, top + side * 300, n->od / 2);
    for (const std::string& c : {on, branch})
      w_.clocked_.push_back(journal_motion::Clocked::by_pick(c, foot, d, size->od / 2, 0));
  }
  if (w_.upright_)
    supports(s2, second, b, d, size->od, w_.length(len2 / 3 + 200, 2 * len2 / 3 - 100, 10),
             w_.length(2 * len2 / 3 + 100, len2 - 300, 10));
  w_.line("fv_add_isolation :apipepart " + pick(s2));
  w_.line("complete");
  const Point3 across = w_.one_of(squares_to(d));
  const Point3 p1 = site + d * (len1 / 2) + across * (size->od / 2), p2 = b + d * (len2 / 2) - side * (size->od / 2);
  w_.line(std::string(gap > 0 ? "fv_bridge_unite_pipe" : "fv_unite_pipe") + " :aface1 " + pick(s1, p1) + " :aface2 " +
          pick(s2, p2));
  w_.line("complete");
  w_.typed(p1), w_.typed(p2);
  w_.punched_.insert(s1);       // the nozzle's hole is in the united straight now
  w_.release_assembly(second);  // emptied, the host deletes it
  // The united run's stress file, with the supports and the branch it took over (not where the file
  // takes an anchor's axis from the world).
  const bool axis = w_.text_.find(":x-fix :on") != std::string::npos || w_.text_.find(":y-fix :on") != std::string::npos;
  if (w_.upright_ && !axis) {
    const Point3 start = site + d * 10 + across * (size->od / 2);
    w_.line("fv_export_to_stresslink :fname \"out/plant_2\" confirm :overwrite :if-asked :a_assy " + pick(first) +
            " :start_part " + pick(s1, start));
    w_.line("complete");
    w_.line("draw " + first);
    w_.typed(start);
  }
  w_.made(gap > 0 ? "a bridge across runs carrying the second run's nozzle"
                  : "a union across runs carrying the second run's nozzle");
}

}  // namespace generated_plants::plan
