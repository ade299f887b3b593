/*
 * Builds random chains of piping parts as command text for a host program, keeping its own model
 * of where each part lies. A run of legs is drawn first; each end it leaves goes to a dispatcher
 * that draws a fitting, and the fitting hands its own far end back, one level deeper. A builder
 * draws its values, tests accuracy and room, and returns with nothing written if either fails.
 * Only then does it take a name, write the command, report the typed points and claim the space,
 * since later commands pick parts by that name and later tests must see that space.
 */
#include <algorithm>

#include "support/plant_parts.hpp"

namespace generated_plants::plan {

// Draws the whole path before it writes a word, so a path that fails leaves no trace. With from,
// the run starts on that end and goes on in its direction, start is ignored, and only the far end
// comes back; without it, both ends do. An empty result means nothing was drawn. The type is kept
// by address in the straights and ends, so it must outlive them.
std::vector<End> Chains::run(const Point3& start, const PipeType& type, const PipeSize& size, int legs,
                             const std::optional<End>& from) {
  const double r = size.r;
  std::vector<Leg> chosen;
  Point3 p = from ? from->at : start;
  Point3 last = from ? from->out : Point3{0, 0, 0};
  bool last_short = false;
  std::vector<Capsule> mine;
  for (int i = 0; i < legs; ++i) {
    const bool first = i == 0, end = i == legs - 1;
    // Eight draws per leg; a direction that is refused uses one up as much as a lack of room does.
    std::optional<Leg> leg;
    for (int attempt = 0; attempt < 8 && !leg; ++attempt) {
      Point3 d = first && from ? from->out : w_.one_of(kAxes);
      // Keeps directions square to the leg before: a parallel or reversed axis gives 1 or -1, a
      // square one 0. The arithmetic below relies on it, as only a right-angled bend takes exactly
      // r from each of its two legs.
      if (!first && std::abs(dot(d, last)) > 0.5) continue;
      if (first && !from && std::abs(d.z) > 0.5 && w_.chance(0.7)) continue;  // most runs start level
      double len;
      // A leg of 2 * r is used up by the elbows at its two ends, r each. Never two such legs in a
      // row, and never the first or last one, which must keep a straight for other parts to join.
      // Otherwise the lower bound leaves 600 of straight on an outer leg and 400 on a middle one.
      if (!first && !end && !last_short && w_.chance(0.3))
        len = 2 * r;  // elbows back to back
      else
        len = w_.length(first || end ? r + 600 : 2 * r + 400, 3200);
      const double begin = first ? 0 : r, stop = end ? 0 : r;
      const Point3 a = p + d * begin, b = p + d * (len - stop);
      // The first leg of a run that starts on a part touches that part, hence the other test for
      // it. The run's own legs are claimed only when written, so they are compared here through
      // mine, with 60 between surfaces; the leg just before is left out because it meets this one
      // at the corner.
      const bool room = (first && from ? w_.free_from(a, size.od / 2, b, size.od / 2) : w_.free(a, b, size.od / 2)) &&
                        std::all_of(mine.begin(), mine.end(), [&](const Capsule& c) {
                          return &c == &mine.back() || segment_distance(a, b, c.a, c.b) > c.r + size.od / 2 + 60;
                        });
      if (room) leg = Leg{d, len};
    }
    // No direction fitted: the run ends here with the legs it has, and the code below goes by
    // chosen.size(), not by legs.
    if (!leg) break;
    chosen.push_back(*leg);
    const Point3 q = p + leg->d * leg->len;
    mine.push_back({p, q, size.od / 2});
    last_short = std::abs(leg->len - 2 * r) < 1e-9;
    last = leg->d;
    p = q;
  }
  // A free-standing run needs a bend, so one leg is not enough; from an existing part a single leg
  // will do.
  if (chosen.size() < 2 && !from) return {};
  if (chosen.empty()) return {};

  // A part directly under the root has no run to share, so the new pieces get an assembly of their
  // own; otherwise they join the assembly of the part they start on.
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
  // Holds one point more than there are legs: leg i goes from corners[i] to corners[i + 1], and
  // the elbow before it sits at corners[i].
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
      if (i == 1) {
        // With the corner at the origin, d0 along x, the next leg along y and r = 100, the centre
        // is (-100, 100) and the point on the bend (-29.3, 29.3). The cross product then lifts it
        // by the pipe's radius to the surface. One elbow per run is recorded, its first.
        w_.elbows_.push_back({elbow, centre + (d0 - l.d) * (r / std::sqrt(2.0)) + cross(d0, l.d) * (size.od / 2)});
        // The rim the straight before it shares with it, square to the bend's plane.
        if (chosen[0].len - r > 1e-6) w_.joints_.push_back({owner, corners[1] - d0 * r + cross(d0, l.d) * (size.od / 2)});
      }
    }
    // With r = 150 a leg of 300 leaves 300 - 150 - 150 = 0, so it gets no straight and uses up no
    // name; the tolerance absorbs rounding.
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
  // An end's direction is its leg's, between two typed corners: moved, their
  // rounding turns it by up to twice a typed point's over the leg's length.
  auto leg_end = [&](const std::string& part, const Point3& at, const Point3& out, double leg) {
    End e{part, owner, at, out, &type, size.key, size.od};
    // The tilt of the part the run starts on is carried over and the leg's own added: a leg of 800
    // adds kTyped / 400, a longer one less.
    e.tilt = (from ? from->tilt : 0) + 2 * kTyped / leg;
    return e;
  };
  // The start end looks backwards, against the first leg, so that parts put there lead away from
  // the run.
  if (!from) ends.push_back(leg_end(first_straight, start, -chosen.front().d, chosen.front().len));
  ends.push_back(leg_end(last_straight, corners.back(), chosen.back().d, chosen.back().len));
  return ends;
}

// Draws what goes on an end, or leaves it bare. Depths up to 3 are served, which bounds a chain of
// fittings. The limits are running totals: 0.12 to 0.24 is an elbow, 0.24 to 0.34 a tee. A kind
// barred by a flag falls through to the next test that holds: 0.6 on an end left by a welded valve
// gives a flange, not a second valve.
void Chains::at_end(const End& e, int depth) {
  if (depth > 3) return;
  const double choice = w_.uniform(0, 1);
  // Faces take bolted parts only. One that is not a flange's own, as behind a flanged valve, gets
  // a counter flange whatever the draw, so two valves are never bolted face to face.
  if (e.face) {
    if (choice < 0.5 || !e.flange_face)
      counter_flange(e, depth);
    else if (choice < 0.85)
      flanged_valve(e, depth);
    return;
  }
  if (choice < 0.12) {
    // Only an undisturbed straight's end is noted as open: one with no drift, no valve and no
    // flange neck.
    if (!e.valve && !e.neck && e.drift == 0 && e.part.find("/Straight") != std::string::npos)
      w_.open_ends_.push_back(e);
    return;
  }
  if (choice < 0.24)
    elbow(e, depth);
  else if (choice < 0.34)
    tee(e, depth);
  else if (choice < 0.44)
    reducer(e, depth);
  else if (choice < 0.52)
    cap(e);
  else if (choice < 0.66 && !e.valve)
    welded_valve(e, depth);
  else if (choice < 0.92 && !e.neck)
    flange(e, depth);
  else if (!e.valve)
    straight(e, depth);
}

// The type must list the end's key, as its size is used without a test; counter_flange checks this
// before it goes on.
void Chains::elbow(const End& e, int depth) {
  const PipeSize* s = e.type->size(e.key);
  const double angle = w_.chance(0.75) ? 90 : 45, a = angle * M_PI / 180;
  const Point3 side = w_.one_of(squares_to(e.out));
  // The end of an arc of radius r: at 90 degrees r ahead and r aside; at 45 with r = 100, 70.7
  // ahead and 29.3 aside.
  const Point3 at = e.at + e.out * (s->r * std::sin(a)) + side * (s->r * (1 - std::cos(a)));
  const Point3 out = e.out * std::cos(a) + side * std::sin(a);
  const double tilt = e.tilt + pick_tilt(e.od / 2, e.drift);  // it bends towards the pick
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

void Chains::straight(const End& e, int depth) {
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
  // One whose axis strays by little over its length joins the straights parts are put on.
  if (e.drift + e.tilt * len <= kDrift / 2) {
    // The stray grows with length: a tilt of 0.0001 over 1000 adds 0.1 to the drift the end
    // already had. The sum is stored with the straight.
    w_.straights_.push_back(Straight{e.owner, part, e.at, to, e.type, e.key, e.od});
    w_.straights_.back().drift = e.drift + e.tilt * len;
  }
  at_end(next_end(e, part, to, e.out, e.tilt), depth + 1);
}

// The table gives c, from the tee's end to its middle, and m, from the axis to the branch's end.
// With c = 100 the branch leaves 100 ahead and the run goes on at 200.
void Chains::tee(const End& e, int depth) {
  const auto& tees = e.type->tees;
  std::vector<std::string> branches;
  for (const auto& [keys, cm] : tees)
    if (keys.first == e.key && e.type->size(keys.second)) branches.push_back(keys.second);
  if (branches.empty()) return;
  const std::string branch = w_.chance(0.6) && tees.count({e.key, e.key}) ? e.key : w_.one_of(branches);
  const auto [c, m] = tees.at({e.key, branch});
  const PipeSize& bs = *e.type->size(branch);
  const Point3 side = w_.one_of(squares_to(e.out)), mid = e.at + e.out * c, far = e.at + e.out * (2 * c);
  const double tilt = e.tilt + pick_tilt(e.od / 2, e.drift);  // its branch turns towards the pick
  // The reach tested is the straight distance to the branch's end. The branch's room test starts
  // 61 beyond both radii, off the axis, to stay clear of the pipe the tee sits on: for 100 and 60
  // wide pipes, 50 + 30 + 61 = 141.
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
  // The branch goes on at its own size, which differs from the run's when the tee reduces.
  off.key = branch;
  off.od = bs.od;
  if (w_.chance(0.5)) at_end(next_end(e, part, far, e.out, tilt), depth + 1);
  if (w_.chance(0.5))
    branch_run(off);
  else
    at_end(off, depth + 1);
}

void Chains::branch_run(const End& e) {
  // run passes a tilt on to its new ends but no drift, so an end that has drifted gets single
  // fittings instead.
  if (e.drift > 0) return at_end(e, 2);
  const auto ends = run({}, *e.type, *e.type->size(e.key), 1 + static_cast<int>(w_.below(3)), e);
  for (const End& end : ends) at_end(end, 2);
}

// Returns true once a reducer is written, whether or not anything follows it; false means that no
// smaller size is listed, or that accuracy or room failed.
bool Chains::reducer(const End& e, int depth) {
  std::vector<std::string> smaller;
  for (const auto& [keys, l] : e.type->reducers)
    if (keys.first == e.key && e.type->size(keys.second)) smaller.push_back(keys.second);
  if (smaller.empty()) return false;
  const std::string to = w_.one_of(smaller);
  const double l = e.type->reducers.at({e.key, to});
  const bool eccentric = w_.chance(0.3);
  const double tilt = e.tilt + (eccentric ? pick_tilt(e.od / 2, e.drift) : 0);  // the flat side turns towards the pick
  if (!steady(e, tilt, l + e.od / 2) || !w_.free_from(e.at, e.od / 2, e.at + e.out * l, e.od / 2)) return false;
  const std::string part = w_.next_name(e.owner, "Reducer");
  const Point3 p = rim_pick(e, w_.one_of(squares_to(e.out)));
  w_.line("fv_reducer :normreihe " + text(e.type->name) + " :dia1 " + text(e.key) + " :connection_part " +
          pick(e.part, p) + " :dia2 " + text(to) + (eccentric ? " :excenp :on" : ""));
  w_.line("complete");
  w_.typed(p);
  w_.take(e.at, e.at + e.out * l, e.od / 2);
  w_.reduced_runs_.insert(e.owner);
  if (eccentric) return true;  // its small end stands off the axis
  End next = next_end(e, part, e.at + e.out * l, e.out, tilt);
  // From here on the chain has the smaller size; key and od must change together, as the table
  // lookups use one and the room tests the other.
  next.key = to;
  next.od = e.type->size(to)->od;
  at_end(next, depth + 1);
  return true;
}

void Chains::cap(const End& e) {
  if (e.type->name != "DIN") return;
  std::vector<std::string> kinds;
  for (const auto& [kind, keys] : tables().caps)
    if (keys.count(e.key)) kinds.push_back(kind);
  if (kinds.empty() || !steady(e, e.tilt, e.od)) return;
  const Point3 p = rim_pick(e, w_.one_of(squares_to(e.out)));
  // Called for its effect on the naming alone: nothing picks the cap later, and the chain stops at
  // it.
  w_.next_name(e.owner, "Cap");
  w_.line("fv_cap :normreihe " + text(w_.one_of(kinds)) + " :connection_part " + pick(e.part, p));
  w_.line("complete");
  w_.typed(p);
  w_.take(e.at, e.at + e.out * (e.od / 2), e.od / 2);
}

// Chooses the command and wheel for a valve, and the reach from the pipe's axis that callers keep
// free. For od 200 and length 600 the body is max(100, 130) = 130, so the wheel height is drawn
// from 360 to 560, and never below 300.
Chains::Actuator Chains::actuator(bool flanged, double od, double len) {
  const double body = std::max(len / 6, od / 2 * 1.3), h = std::max(300.0, w_.length(2 * body + 100, 2 * body + 300));
  const std::string prefix = flanged ? "fv_flange_valve_" : "fv_welding_valve_";
  switch (w_.below(3)) {
    case 0:
      return {prefix + "handwheel", " :wheel_at_h " + num(h) + " :wheel_dia 300", h + 150};
    case 1:
      return {prefix + "handle", " :wheel_at_h " + num(h) + " :wheel_rad 200", h + 200};
    default:
      return {prefix + "gearbox", " :wheel_at_h " + num(h) + " :wheel_dia 200 :wheel_at_x 100", h + 200};
  }
}

// For od 60 the draw lies between 150 and 210, so the minimum of 300 applies.
double Chains::valve_length(double od) { return std::max(300.0, w_.length(2.5 * od, 3.5 * od)); }

void Chains::welded_valve(const End& e, int depth) {
  if (e.type->name != "DIN") return;
  const double len = valve_length(e.od);
  const Point3 side = w_.one_of(squares_to(e.out));
  const Actuator a = actuator(false, e.od, len);
  const Point3 mid = e.at + e.out * (len / 2);
  const double tilt = e.tilt + pick_tilt(e.od / 2, e.drift);  // its actuator turns towards the pick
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
  // Goes on with e.tilt, not tilt: turning towards the pick moves the actuator round the pipe,
  // while the axis stays where it was.
  End next = next_end(e, part, e.at + e.out * len, e.out, e.tilt);
  next.valve = true;
  at_end(next, depth + 1);
}

// An empty string means that no pressure class lists this size; flange then gives up.
std::string Chains::pclass_for(const std::string& key) {
  std::vector<std::string> classes;
  for (const auto& [pclass, rows] : tables().flanges)
    if (rows.count(key)) classes.push_back(pclass);
  return classes.empty() ? "" : w_.one_of(classes);
}

void Chains::flange(const End& e, int depth) {
  if (!e.type->has_flanges) return;
  const std::string pclass = pclass_for(e.key);
  if (pclass.empty()) return;
  const FlangeRow& f = tables().flanges.at(pclass).at(e.key);
  // The flange's neck must have the pipe's outside diameter, or the two do not meet.
  if (std::abs(f.dy - e.od) > 1e-9) return;
  const Point3 face = e.at + e.out * f.h;
  const double tilt = e.tilt + pick_tilt(e.od / 2, e.drift);  // its holes turn towards the pick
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
  // The mean of dy / 2 - t1 and dt / 2, so that a pick at this radius falls between the two: with
  // dy 114, t1 4 and dt 158, (53 + 79) / 2 = 66.
  next.face_r = (f.dy / 2 - f.t1 + f.dt / 2) / 2;
  next.pclass = pclass;
  at_end(next, depth + 1);
}

// Needs an end whose pclass and key are in the flange table, since at throws otherwise. The gasket
// lies between the faces, so the weld end is its thickness plus f.h away.
void Chains::counter_flange(const End& e, int depth) {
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
  // A neck end gets no further flange from at_end and is not noted as open.
  next.neck = true;
  next.od = f.dy;
  if (w_.chance(0.5) && e.type->size(e.key)) at_end(next, depth + 1);
}

double Chains::gasket_thickness() { return w_.one_of(std::vector<double>{1.5, 2, 3}); }

// Both parts must already be written, as the command picks them by name.
void Chains::bolt(const std::string& a, const std::string& b) {
  w_.line("fv_flange_add_screws :rotpart1 " + pick(a) + " :rotpart2 " + pick(b) +
          (w_.chance(0.7) ? " :bolt-type-p" : " :hex-type-p"));
  w_.line("complete");
}

void Chains::flanged_valve(const End& e, int depth) {
  if (e.type->name != "DIN") return;
  const double len = valve_length(e.od), g = gasket_thickness();
  const Point3 side = w_.one_of(squares_to(e.out));
  const Actuator a = actuator(true, e.od, len);
  const FlangeRow& f = tables().flanges.at(e.pclass).at(e.key);
  // Lengths count from the face picked, gasket included: with a gasket of 2 and a valve of 600 the
  // actuator stands at 302 and the far face at 602.
  const Point3 far = e.at + e.out * (g + len), mid = e.at + e.out * (g + len / 2);
  if (!steady(e, e.tilt, std::hypot(g + len, a.reach)) || !w_.free_from(e.at, f.d / 2, far, f.d / 2) ||
      !w_.free(mid + side * (f.d / 2 + 250), mid + side * a.reach, 150))
    return;
  const std::string part = w_.next_name(e.owner, "FValve");
  w_.next_name(e.owner, "Gasket");
  const Point3 p = face_pick(e, side);
  w_.line(a.command + " :pclass " + text(e.pclass) + a.sizes + " :pipelen " + num(len) +
          " :add-gasket-p :on :gasket-t " + num(g) + " :connection_part " + pick(e.part, p));
  w_.line("complete");
  w_.typed(p);
  w_.take(e.at, far, f.d / 2);
  w_.take(mid + side * (f.d / 2 + 250), mid + side * a.reach, 150);
  w_.rotatable_.push_back(part);
  bolt(e.part, part);
  End next = next_end(e, part, far, e.out, e.tilt);
  // flange_face is not set here, which is how at_end knows to close a valve with a counter flange.
  next.face = true;
  at_end(next, depth + 1);
}

// Splits s in the model as the host does in the plant. Two positions are kept apart: picked, where
// the pointer goes, and at, where the tee ends up after a reference plane or steps have moved it.
void Chains::inserted_tee(Straight& s) {
  const auto it = s.type->tees.find({s.key, s.key});
  if (it == s.type->tees.end()) return;
  const auto [c, m] = it->second;
  const double len = s.length();
  if (len < 2 * c + 400) return;
  const Point3 d = s.dir(), side = w_.one_of(squares_to(d));
  // Exactly in the middle sometimes: of the pieces, equal, the straight keeps the one at its first end.
  const bool middle = w_.chance(0.25);
  const double picked = middle ? len / 2 : std::min(w_.length(c + 150, len - c - 150, 10), len - c - 150);
  double at = picked;
  std::string positioning;
  // A straight square to this one nearby: the plane through its axis,
  // normal to this straight, and the tee moved a distance from it on its side.
  for (const Straight& r : w_.straights_) {
    // The first straight that serves ends the search, since positioning is then filled. A tee
    // meant for the middle is not moved.
    if (middle || &r == &s || !nearby(r, s) || std::abs(dot(r.dir(), d)) > 1e-9 || positioning.size() ||
        !w_.chance(0.5))
      continue;
    const double plane = dot(r.a - s.a, d);
    if (plane < -1e-9 || plane > len + 1e-9) continue;
    const double want = w_.length(c + 100, std::max(c + 100, std::min(plane, len - plane) + 1000), 10);
    // The tee goes to the side of the plane where it was picked: plane at 500, pick at 800 and a
    // distance of 250 give 750.
    const double to = plane + (picked < plane ? -want : want);
    if (to < c + 100 || to > len - c - 100) continue;
    const Point3 rp = (r.a + r.b) * 0.5 + w_.one_of(squares_to(r.dir())) * (r.od / 2);
    positioning = " :ref-plane-create " + pick(r.part.empty() ? r.owner : r.part, rp) + " :dist1 " + num(want);
    w_.typed(rp);
    at = to;
  }
  // Moved towards the straight's first end circle, its end b as the pipe
  // run and the straight command build it (Move +), by steps that would land
  // the tee's run exactly on that end at the last one, which is refused: it
  // would leave no piece there.
  std::string steps;
  if (positioning.empty() && w_.chance(0.3)) {
    // With len 1000, c 100 and the tee at 400, 500 remain. Two steps of 250 divide that exactly:
    // the first takes the tee to 650, the second is the refused one. Three steps would be
    // 166.6667, whose triple misses 500, so that count is passed over.
    const double piece = len - at - c;
    for (const int n : {2, 3, 4, 5}) {
      const double step = rounded(piece / n, 4);
      if (std::abs(step * n - piece) > 1e-9 || step < 20) continue;
      steps = "\n  :delmove " + num(step);
      for (int k = 0; k < n; ++k) steps += " :movep";
      at += step * (n - 1);
      w_.refusals_.push_back("Move not possible !");
      break;
    }
  }
  const Point3 foot = s.a + d * at;
  if (!w_.free(foot + side * (s.od + 61), foot + side * std::max(m, s.od + 62), s.od / 2)) {
    // The expected refusal was noted before the room was tested; with no tee written it must go
    // again, or the list would no longer match the commands.
    if (!steps.empty()) w_.refusals_.pop_back();
    return;
  }
  const std::string part = w_.next_name(s.owner, "Tee");
  const Point3 p = s.a + d * picked + side * (s.od / 2);
  w_.line("fv_tee :normreihe " + text(s.type->name) + " :dia1 " + text(s.key) + " :dia2 " + text(s.key) +
          " :insert_to_part " + pick(s.part.empty() ? s.owner : s.part, p) + positioning + steps);
  w_.line("complete");
  w_.typed(p);
  if (middle) w_.made("a tee in the middle of a straight");
  if (!steps.empty()) w_.made("a tee stepped onto its straight's end");
  w_.take(foot, foot + side * m, s.od / 2);
  w_.rotatable_.push_back(part);
  // The two pieces: names the host gives by its rule, picked through the assembly.
  Straight after = s;
  // The copy keeps the old far end and starts beyond the tee, while s keeps its first end and
  // stops short of it; the copy must be made before s.b changes.
  after.a = foot + d * c;
  after.part.clear();
  s.b = foot - d * c;
  s.part.clear();
  s.busy = after.busy = true;
  const End branch =
      next_end(End{part, s.owner, foot, side, s.type, s.key, s.od}, part, foot + side * m, side, pick_tilt(s.od / 2));
  // s may itself be an element of this list, and adding to the list can move its elements, so s is
  // changed and read for the last time before this line.
  w_.straights_.push_back(after);
  if (w_.chance(0.6)) at_end(branch, 1);
}

// Puts a smaller pipe, from a quarter to under three quarters of the diameter, on the side of s.
// The foot stays 250 from either end, which is why at least 600 of length is asked for. The
// nozzle's length counts from the axis, so at least 150 stands out of the surface.
void Chains::nozzle(Straight& s) {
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
  // The hole is recorded under the straight's name, so a piece left unnamed by an inserted tee is
  // not punched.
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

}  // namespace generated_plants::plan
