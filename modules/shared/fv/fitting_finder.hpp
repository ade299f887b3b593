// The open-end finder of fittings that may also sit on a welded valve (elbow,
// tee, reducer, cap): the shared finder's road (connection.hpp) plus welded
// valves at their marked end edges, and flanged valves refused with a message.
#pragma once

#include <optional>
#include <string>

#include "fv/connection.hpp"
#include "host/value.hpp"

namespace fv {

// The "not available" texts of one fitting command (~a: the end's key), e.g.
// "Selected part is for ~a but it is not available for the selected tee type !".
struct FittingTexts {
  std::string part, reducer, flange, valve;
  // The four texts for a command whose texts name it: "elbow", "tee" ...
  static FittingTexts named(const std::string& kind);
};

// The whole road for a fitting: flanged valves refused ("You cannot connect
// directly to a flange valve !..."), welded valves, flanges, concentric
// reducers, else the nearest circle; the end's key taken over through dia (a
// key the table lacks is refused after the message); an end taken refused
// where the joining connects; the outward test. nullopt when no end was found
// or the connection is refused.
std::optional<OpenEnd> fitting_end(const host::Point3& pick, const host::Value& part, DiameterChoice& dia,
                                   const FittingTexts& texts, const Joining& joining = {});

}  // namespace fv
