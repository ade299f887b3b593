// The elbow's connection finder: the shared fitting finder with the elbow's
// texts (welded valves at their marked end edges, flanged valves refused); the
// elbow builds the end's size.
#include "elbow.hpp"
#include "fv/fitting_finder.hpp"
#include "fv/pipe_colors.hpp"
#include "host/tree.hpp"

namespace fv_elbow {

using host::List;
using host::Point3;
using host::Value;

Value get_closest_midpoint_and_outside_dir(Run& r, const Point3& pick, const Value& part) {
  // The elbow's diameter follows the end; an end the elbow table does not offer
  // is refused after the message.
  const Value dia1 = r.get("dia1");
  fv::DiameterChoice choice{dia1.is_text() ? dia1.as_text() : std::string(), elbow_keys(r),
                            [&r](const std::string& key) { r.set_value("dia1", Value(key)); },
                            [&r, &part](const fv::EndSize& size) -> std::optional<std::string> {
                              if (fv::take_size(size, size_taking(r)).kind != fv::SizeFit::Kind::Refused) return {};
                              return fv::size_refusal(part, size, "elbow table", "no elbow is placed there");
                            }};
  static const fv::FittingTexts texts = fv::FittingTexts::named("elbow");
  const auto end = fv::fitting_end(pick, part, choice, texts);
  if (!end) return {};
  locals(r).parts_color = fv::own_color(part);
  return List{Value(end->center), Value(end->direction)};
}

}  // namespace fv_elbow
