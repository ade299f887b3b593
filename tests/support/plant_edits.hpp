// Edits a designer makes after placing what stands on the parts, for the
// plant generator: a U's middle straight stretched with a nozzle, insulation
// and (in a plant with supports) a guide and a hanger on it, then maybe
// refused for a straight standing on that nozzle; an insulated straight with
// a nozzle split and united again after a second nozzle; a tee put into an
// insulated straight beside a guide and moved along; a flange pair turned
// with its bolts.
#pragma once

#include "support/plant_parts.hpp"

namespace generated_plants::plan {

class Edits {
 public:
  explicit Edits(Writer& w) : w_(w) {}

  void stretch_after(const Point3& site);
  void split_after(const Point3& site);
  void tee_after(const Point3& site);
  void turn_bolted_pair(const Point3& site);
  void take_over_after(const Point3& site);
  void buttons_after(const Point3& site);
  void delete_after(const Point3& site);
  void stretch_annotated_after(const Point3& site);
  void across_runs_after(const Point3& site);

 private:
  // A DIN size with sizes for a nozzle on it, and one of those.
  bool sizes(const PipeSize*& pipe, const PipeSize*& nozzle);
  // A punched nozzle of size n, len long, on the straight at foot towards side; its path.
  std::string nozzle(const std::string& straight, const std::string& owner, const Point3& foot, const Point3& side,
                     double pipe_od, const PipeSize& n, double len);

  // A flange class and the DIN sizes its flanges fit.
  std::pair<std::string, std::vector<const PipeSize*>> flanged_sizes();
  // A U run through the four points where there is room for it: its three straights (none without room).
  std::vector<std::string> u_run(const PipeSize& size, const Point3& p0, const Point3& p1, const Point3& p2,
                                 const Point3& p3);
  // A one-leg run of the size from a along d; its assembly and its straight.
  std::pair<std::string, std::string> run(const PipeSize& size, const Point3& a, const Point3& d, double len);
  // A guide and a hanger on top of a level straight at the two distances from a along d.
  void supports(const std::string& straight, const std::string& owner, const Point3& a, const Point3& d, double od,
                double guide, double hanger);
  // A refusal the plant asks for: an edit of a part, for a part at its end.
  void refused_for_end(const std::string& edit, const std::string& top, const std::string& on, const std::string& why);

  Writer& w_;
};

}  // namespace generated_plants::plan
