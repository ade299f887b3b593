// The flange's connection finder, composed from the shared finder's building
// blocks: flanged valves, pumps and flanges at their marked sealing faces (face
// to face), welded valves at their named end edges, concentric reducers at
// their planar end faces, everything else at the nearest end circle.
#include "fv/connection.hpp"

#include <algorithm>

#include "flange.hpp"
#include "fv/pipe_colors.hpp"
#include "fv/plant_parts.hpp"
#include "fv/tables.hpp"
#include "fv/welded_valve_end.hpp"
#include "host/dialog/guard.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/nearest.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"

namespace fv_flange {

using host::List;
using host::Point3;
using host::Value;

namespace {

const char* const kNoMarkedFace = "Cannot find marked face to determine reference point ";

struct FaceEnd {
  fv::FoundEnd found;
  Value face;
};

std::optional<FaceEnd> face_end(const Value& face, std::string key) {
  auto c = fv::face_circle_center(face);
  if (!c) return std::nullopt;
  auto n = fv::outward_face_normal(face);
  if (!n) return std::nullopt;
  // Face to face no weld is met: the key alone, no size to build.
  return FaceEnd{fv::FoundEnd{{*c, *n, {std::move(key), {}, {}}}, 0}, face};
}

double distance(const Point3& a, const Point3& b) { return oli::sd_vec_length(oli::sd_vec_subtract(a, b)); }

bool is_among(const Value& face, const List& faces) { return std::find(faces.begin(), faces.end(), face) != faces.end(); }

// Flanged valve: exactly two marked faces; the one picked, else the one the
// host lists last when nearer the pick by more than the typed tolerance. The
// direction runs from the other end.
std::optional<FaceEnd> flanged_valve_end(const Point3& pick, const Value& picked, const Value& part) {
  const List faces = fv::marked_faces(part);
  std::optional<FaceEnd> a, b;
  if (faces.size() == 2) {
    a = face_end(faces[1], fv::end_size(part).key);
    b = face_end(faces[0], fv::end_size(part).key);
  }
  if (!a || !b) {
    host::show_refusal("Cannot find marked faces on Valve to make connection !");
    return std::nullopt;
  }
  const double lever = distance(a->found.end.center, b->found.end.center);
  host::Nearest<bool> nearest;
  nearest.offer(distance(b->found.end.center, pick), false, lever);
  nearest.offer(distance(a->found.end.center, pick), true, lever);
  const bool first = is_among(picked, faces) ? picked == faces[1] : *nearest.best();
  FaceEnd chosen = first ? *a : *b;
  const Point3 other = first ? b->found.end.center : a->found.end.center;
  chosen.found.end.direction = oli::sd_vec_subtract(chosen.found.end.center, other);
  chosen.found.away_from_other_end = true;
  return chosen;
}

// Pump: the marked face picked, else the one whose centre lies nearest (the
// first of faces as near within the typed tolerance); its key is the face's
// own "Dia". A picked sealing face without a circle to centre the flange on
// is refused: the flange never goes on another face.
std::optional<FaceEnd> pump_end(const Point3& pick, const Value& picked, const Value& part) {
  const List faces = fv::marked_faces(part);
  auto end_at = [](const Value& f) {
    const Value dia = oli::sd_inq_item_attribute(f, "FV_FACE_INFO", "Dia");
    return face_end(f, dia.is_text() ? dia.as_text() : host::to_display(dia));
  };
  std::optional<FaceEnd> best;
  if (is_among(picked, faces)) {
    best = end_at(picked);
  } else {
    std::vector<FaceEnd> ends;
    std::vector<Point3> centres;
    for (const auto& f : faces)
      if (auto e = end_at(f)) ends.push_back(*e), centres.push_back(e->found.end.center);
    const double lever = host::farthest_apart(centres);
    host::Nearest<FaceEnd> nearest;
    for (const FaceEnd& e : ends) nearest.offer(distance(e.found.end.center, pick), e, lever);
    best = nearest.best();
  }
  if (!best) host::show_refusal(kNoMarkedFace);
  return best;
}

// Flange: its first marked face, wherever it was picked.
std::optional<FaceEnd> flange_face_end(const Value& part) {
  const List faces = fv::marked_faces(part);
  std::optional<FaceEnd> e = faces.empty() ? std::nullopt : face_end(faces.front(), fv::end_size(part).key);
  if (!e) host::show_refusal(kNoMarkedFace);
  return e;
}

// The end found, of the flange's size: the placement, the key checked (the
// caller sets it and builds once), the outward direction and a face's ring.
std::optional<FlangeEnd> at_end(Run& r, const std::optional<fv::FoundEnd>& found, const Value& part,
                                const std::string& message, const Value& face, bool outward_check) {
  if (!found) return std::nullopt;
  const Value dia1 = r.get("dia1");
  // A flange welded to an end has the end's outside diameter: its row's.
  const int ftype = r.locals<FlangeLocals>().ftype;
  fv::DiameterChoice choice{dia1.is_text() ? dia1.as_text() : std::string(), flange_keys(), {}, {}};
  choice.take_size = [ftype, &part, &choice](const fv::EndSize& size) -> std::optional<std::string> {
    if (meets_size(ftype, size, choice.current)) return std::nullopt;
    return fv::size_refusal(part, size, "flange table", "no flange is placed there");
  };
  if (!fv::take_over_diameter(*found, choice, message)) return std::nullopt;

  r.locals<FlangeLocals>().parts_color = fv::own_color(part);
  FlangeEnd end;
  end.center = found->end.center;
  end.direction = outward_check ? fv::outward_direction(part, *found) : found->end.direction;
  end.key = choice.current;
  end.face = !face.is_nil();
  if (end.face) end.ring = fv::sealing_face_ring(face);
  return end;
}

}  // namespace

std::optional<FlangeEnd> get_closest_midpoint_and_outside_dir(Run& r, const Point3& pick, const Value& picked,
                                                               const Value& part) {
  const List circles = fv::part_circles(part);
  const std::string typ = fv::kind_of(part);
  // Ends at marked faces or named edges are refused by their own rule, which names why.
  const bool marked = fv::is_flanged_valve(typ) || fv::is_welded_valve(typ) || typ == "PUMP" || typ == "Flange";
  if (circles.empty() && !marked) return std::nullopt;

  std::optional<fv::FoundEnd> found;
  Value face;
  bool outward_check = true;
  const char* const kValve = "Selected valve is for ~a but it is not available for the selected reducer type !";
  std::string message = "Selected part is for ~a but it is not available for the selected flange type !";
  auto take = [&](std::optional<FaceEnd> e) {
    if (!e) return;
    found = e->found;
    face = e->face;
  };
  if (fv::is_flanged_valve(typ)) {
    take(flanged_valve_end(pick, picked, part));
    message = kValve;
  } else if (typ == "PUMP") {
    take(pump_end(pick, picked, part));
    outward_check = false;
    message = "Selected pump is for ~a but it is not available for the selected (new)flange type !";
  } else if (typ == "Flange") {
    take(flange_face_end(part));
    message = "Selected (old)flange is for ~a but it is not available for the selected (new)flange type !";
  } else {
    // Welded valves, reducers and pipes at their ends, by the shared road (a taken end refused there).
    const fv::FinderTexts texts{message, message, message, kValve};
    found = fv::end_by_kind(pick, part, circles, texts, true, message);
    return at_end(r, found, part, message, face, outward_check);
  }
  // A sealing face met already (a counter flange, a gasket on it) takes no second part.
  if (found && fv::refuse_taken_end(part, found->end.center)) return std::nullopt;
  return at_end(r, found, part, message, face, outward_check);
}

}  // namespace fv_flange
