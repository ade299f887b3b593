/*
 * Gets a fitting's solid at home, either as a copy of a kept one or from the caller's build, and
 * then moves it to its place. Both ways join before the move, so they share one placement and one
 * cleanup.
 */
#include "fv/kept_fittings.hpp"

#include "fv/kept_parts.hpp"
#include "fv/parts.hpp"
#include "fv/temp_objects.hpp"
#include "host/dialog/guard.hpp"

namespace fv {

using host::Value;

namespace {

// The four kinds share one store: a session's fitting sizes are few.
KeptParts<FittingKey>& kept_fittings() {
  static KeptParts<FittingKey> k;
  return k;
}

}  // namespace

Value fitting_at_home(const FittingKey& key, const Value& owner, std::string_view prefix, const host::Point3& origin,
                      const host::Point3& dir, const std::function<bool(const std::function<Value()>&)>& build,
                      std::optional<host::Point3> u) {
  Value part;
  if (const KeptGroup* kept = kept_fittings().find(key)) {
    part = copy_kept_part(*kept, [&](const elan_ui::KeptPart& p) { return create_next_part_from(p, owner, prefix); });
    if (part.is_nil()) return {};
  } else {
    // Must stand before build runs: it notes the current part and records what is shown from here
    // on.
    const KeptBuild record;
    bool asked = false;
    const bool built = build([&] {
      // The part is made on the first request only; later requests get the same one, even if it is
      // nil.
      if (!asked) part = create_next_empty_part_item_inside_assembly(owner, prefix);
      asked = true;
      return part;
    });
    if (!built || part.is_nil()) {
      delete_made(part);
      return {};
    }
    // Kept before the move, so the stored solid stays at home; if the move then fails, the next
    // call can still copy it.
    kept_fittings().keep(key, part, record);
  }
  const Value place = create_temp_wp(origin, dir, "Qel_temp_wp", u);
  const bool moved = !place.is_nil() && frame2::guard([&] {
                                          move_from_home(part, place);
                                          return Value(true);
                                        }).ok;
  delete_made(place);
  if (!moved) {
    delete_made(part);
    return {};
  }
  return part;
}

}  // namespace fv
