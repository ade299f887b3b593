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

// The middle straight of a U, with a punched nozzle square to the move, the
// straight insulated and, with supports, a guide and a hanger on it, moved
// to a point: they all go with it. Then maybe a straight on the nozzle's end,
// which cannot follow: a second stretch is refused naming it.
void Edits::stretch_after(const Point3& site) {
  const PipeSize *size = nullptr, *n = nullptr;
  if (!sizes(size, n)) return;
  const double r = size->r, arm = w_.length(r + 900, r + 2000), middle = w_.length(2 * r + 2000, 2 * r + 3000);
  const Point3 along = w_.one_of(std::vector<Point3>{kX, kY, -kX, -kY});
  const Point3 move = w_.chance(0.5) ? kZ : cross(kZ, along);
  const Point3 p0 = site + move * arm, p1 = site, p2 = site + along * middle, p3 = p2 + move * arm;
  if (!w_.free(p0, p1, size->od / 2) || !w_.free(p1, p2, size->od / 2) || !w_.free(p2, p3, size->od / 2)) return;
  const std::string owner = w_.new_run_assembly();
  w_.line("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 " + text(size->key) + " :pnt1 " + pt(p0) + " :pntx " +
          pt(p1) + " " + pt(p2) + " " + pt(p3));
  w_.line("complete");
  for (const Point3& p : {p0, p1, p2, p3}) w_.typed(p);
  for (const auto& [a, b] : {std::pair{p0, p1}, std::pair{p1, p2}, std::pair{p2, p3}}) w_.take(a, b, size->od / 2);
  std::string mid;
  for (int k = 0; k < 3; ++k) {
    const std::string s = w_.next_name(owner, "Straight");
    if (k == 1) mid = s;
    if (k < 2) w_.next_name(owner, "Elbow");
  }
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
  const PipeType& din = tables().types[0];
  const std::string pclass = w_.one_of(std::vector<std::string>{"PN16", "PN25", "PN40"});
  const auto& rows = tables().flanges.at(pclass);
  std::vector<const PipeSize*> fit;
  for (const PipeSize* s : sizes_of(din))
    if (const auto f = rows.find(s->key); f != rows.end() && std::abs(f->second.dy - s->od) < 1e-9) fit.push_back(s);
  if (fit.empty()) return;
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

}  // namespace generated_plants::plan
