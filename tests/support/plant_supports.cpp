#include <cmath>

#include "support/plant_parts.hpp"

namespace generated_plants::plan {

namespace {

bool vertical(const Point3& d) { return std::abs(std::abs(d.z) - 1) < 1e-9; }

// Straight up, square to a straight that is not vertical: the top of the pipe.
Point3 up_from(const Point3& d) { return unit(kZ - d * d.z); }

// The sides a designer picks a riser on: the world's axes and between them.
const std::vector<Point3>& riser_sides() {
  static const std::vector<Point3> sides{kX, -kX, kY, -kY, unit({1, 1, 0}), unit({-1, 1, 0}), unit({1, -1, 0}),
                                         unit({-1, -1, 0})};
  return sides;
}

std::string target_of(const Straight& s) { return s.part.empty() ? s.owner : s.part; }

}  // namespace

void Supports::on(Straight& s) {
  if (s.length() < 500) return;
  const Point3 d = s.dir();
  const bool riser = vertical(d);
  const double at = w_.length(200, s.length() - 200, 10);
  // On top of a level or sloped straight; a riser from any side, which clocks what stands on it.
  const Point3 top = s.a + d * std::min(at, s.length() - 200) + (riser ? w_.one_of(riser_sides()) : up_from(d)) * (s.od / 2);
  const std::string target = target_of(s);
  const std::size_t kind = w_.below(5);
  if (kind == 4) {
    w_.line("fv_put_guide :pipe " + pick(target, top));
    w_.line("complete");
    w_.typed(top);
    s.busy = true;
    return;
  }
  static const char* const kinds[] = {"fv_pipe_hanger_horizontal", "fv_pipe_hanger_vertical",
                                      "fv_pipe_rod_horizontal", "fv_pipe_rod_vertical"};
  std::string line = std::string(kinds[kind]) + " :pipe " + pick(target, top);
  w_.typed(top);
  // The support's holder assembly goes into the picked pipe's.
  const std::string holder = w_.next_name(s.owner, "Support");
  w_.supports_.push_back({holder, kinds[kind], static_cast<std::size_t>(&s - w_.straights_.data())});
  // Moved, the pick's rounding turns a riser's support about its axis.
  if (riser) w_.clocked_.push_back(journal_motion::Clocked::by_pick(holder, s.a, d, s.od / 2, s.drift));
  // A reference straight square to this one: the plane through its axis
  // normal to this one, and the support a distance from it, on one side only.
  std::string move;
  for (const Straight& r : w_.straights_) {
    if (&r == &s || !Chains::nearby(r, s) || std::abs(dot(r.dir(), d)) > 1e-9 || !w_.chance(0.4)) continue;
    const double plane = dot(r.a - s.a, d), len = s.length();
    std::vector<double> fits;
    for (double dist = 200; dist <= 3000; dist += 50) {
      const bool ahead = plane + dist > 100 && plane + dist < len - 100,
                 behind = plane - dist > 100 && plane - dist < len - 100;
      const bool ahead_out = plane + dist < -100 || plane + dist > len + 100,
                 behind_out = plane - dist < -100 || plane - dist > len + 100;
      if ((ahead && behind_out) || (behind && ahead_out)) fits.push_back(dist);
    }
    if (fits.empty()) continue;
    const Point3 rp = (r.a + r.b) * 0.5 + w_.one_of(squares_to(r.dir())) * (r.od / 2);
    move = " :create_refplanes " + pick(target_of(r), rp) + " :dist " + num(w_.one_of(fits));
    w_.typed(rp);
    break;
  }
  // The horizontal kinds turned about the pipe, before the move (which keeps the turn) or after it.
  std::string turn;
  if (kind % 2 == 0 && w_.chance(0.3)) turn = " :delang " + num(w_.one_of(std::vector<double>{15, 30, 45})) + " :rotp";
  if (!move.empty() && !turn.empty() && w_.chance(0.5)) {
    line += turn + move;
    w_.made("a support turned before its move by Distance");
  } else {
    line += move + turn;
  }
  w_.line(line);
  w_.line("complete");
  s.busy = true;
  if (riser) w_.made(move.empty() ? "a support picked on a riser" : "a support moved by Distance on a riser");
  if (!riser && !horizontal(d)) w_.made("a support on a sloped line");
  // A guide at the same point: one node of the stress file, the hanger's first.
  if (move.empty() && w_.chance(0.3)) {
    w_.line("fv_put_guide :pipe " + pick(target, top));
    w_.line("complete");
    w_.double_supported_runs_.insert(s.owner);
    w_.made("two supports at one node");
  }
}

void Supports::sloped_line(const Point3& site) {
  const PipeType& din = tables().types[0];
  const PipeSize& size = *w_.one_of(sizes_of(din));
  const double slope = w_.one_of(std::vector<double>{1, 3, 15}) * M_PI / 180;
  const Point3 h = w_.one_of(std::vector<Point3>{kX, kY, -kX, -kY}), across = cross(kZ, h);
  const Point3 meant = h * std::cos(slope) + kZ * std::sin(slope);
  const Point3 d = typed_unit(meant, w_.decimals_);  // as the host takes it
  const double len = w_.length(1500, 3500);
  const Point3 a = site, b = site + d * len;
  // A level straight across under it, whose planes the supports on it are measured from.
  const Point3 under = site + d * w_.length(500, len - 500, 10) - kZ * (size.od + 200);
  const Point3 r0 = under - across * 600, r1 = under + across * 600;
  if (!w_.free(a, b, size.od / 2) || !w_.free(r0, r1, size.od / 2)) return;
  w_.take(a, b, size.od / 2);
  w_.take(r0, r1, size.od / 2);
  const std::string sloped = w_.next_name("/", "Straight"), level = w_.next_name("/", "Straight");
  w_.line("fv_straight :normreihe \"DIN\" :dia1 " + text(size.key) + " :pipe_owner pick / :pipelen " + num(len) +
          " :origin " + pt(a) + " :zdir " + w_.dir(meant));
  w_.line("  :next :pipelen 1200 :origin " + pt(r0) + " :zdir " + w_.dir(across));
  w_.line("complete");
  w_.typed(a), w_.typed(r0);
  Straight s{"/", sloped, a, b, &din, size.key, size.od};
  s.drift = Chains::kTypedDir * len;
  w_.straights_.push_back(s);
  w_.straights_.push_back(Straight{"/", level, r0, r1, &din, size.key, size.od});
  const std::size_t at = w_.straights_.size() - 2;
  on(w_.straights_[at]);
  w_.straights_[at].busy = false;  // a second support further along
  if (w_.chance(0.5)) on(w_.straights_[at]);
}

void Supports::thermo_element(const std::string& part) {
  std::vector<std::size_t> free;
  for (std::size_t i = 0; i < w_.straights_.size(); ++i)
    if (!w_.straights_[i].busy && w_.straights_[i].length() >= 600) free.push_back(i);
  if (free.empty()) return;
  Straight& s = w_.straights_[w_.one_of(free)];
  const Point3 d = s.dir();
  const std::vector<Point3> squares = squares_to(d);
  const Point3 side = w_.chance(0.5) ? w_.one_of(squares) : unit(squares[w_.below(2)] + squares[2 + w_.below(2)]);
  const double r = s.od / 2;
  const bool by_distance = w_.chance(0.4);
  const double along = by_distance ? s.length() / 2 : w_.length(200, s.length() - 200, 10);
  const Point3 at = s.a + d * along + side * r;
  const std::string target = target_of(s);
  std::string line = "fv_position_thermo_element :pipe_owner pick / :thermopart " + pick(part) + " :pipe " +
                     pick(target, at);
  w_.typed(at);
  if (by_distance) {
    // Measured from a plane at an end, half way along: the middle whichever end it is.
    const Point3 q = s.a + d * w_.length(100, s.length() - 100, 10) + w_.one_of(squares) * r;
    line += " :create_refplanes " + pick(target, q) + " :dist " + num(s.length() / 2);
    w_.typed(q);
    w_.made("a thermo element a distance from an end of its straight");
  }
  // The line the pick clocks, half way out along it.
  const Point3 on_line = s.a + d * along + side * (r + r / 3);
  line += " :toposline " + pick("/", on_line);
  w_.typed(on_line);
  w_.line(line);
  w_.line("complete");
  s.busy = true;
  w_.clocked_.push_back(journal_motion::Clocked::by_pick(part, s.a, d, r, s.drift));
}

}  // namespace generated_plants::plan
