// Small layouts drawn once along the world axes and again turned, as real
// plants stand: the same journal text under a rigid motion, every point the
// designer types rounded to 4 decimals. A command must decide the same in
// every row.
#pragma once

#include <cmath>
#include <string>

#include "host/value.hpp"
#include "host/vec.hpp"

struct Turn {
  const char* name;
  host::Point3 axis;  // turned about this axis through the origin by degrees,
  double degrees;
  host::Point3 shift;  // then moved by shift

  host::Point3 dir(const host::Point3& d) const {
    if (degrees == 0) return d;
    return *oli::sd_vec_rotate(d, degrees * M_PI / 180, {0, 0, 0}, axis);
  }
  // A point of the layout as the designer types it.
  host::Point3 at(const host::Point3& p) const {
    const host::Point3 q = oli::sd_vec_add(dir(p), shift);
    auto typed = [](double x) { return std::round(x * 1e4) / 1e4; };
    return {typed(q.x), typed(q.y), typed(q.z)};
  }
  std::string text(const host::Point3& p) const { return host::to_display(host::Value(at(p))); }
  // A point of the model back in the layout's own coordinates.
  host::Point3 back(const host::Point3& p) const {
    const host::Point3 q = oli::sd_vec_subtract(p, shift);
    if (degrees == 0) return q;
    return *oli::sd_vec_rotate(q, -degrees * M_PI / 180, {0, 0, 0}, axis);
  }
};

// Along the axes, turned in plan by 10 to 80 degrees far from the origin, and
// a run tilted so that the layout's x runs along (0.36, 0.48, 0.8).
inline const Turn kTurns[] = {
    {"along the axes", {0, 0, 1}, 0, {0, 0, 0}},
    {"10 degrees in plan", {0, 0, 1}, 10, {12345.6789, -2345.6781, 120.5}},
    {"20 degrees in plan", {0, 0, 1}, 20, {-512.3456, 733.1234, 0}},
    {"37 degrees in plan", {0, 0, 1}, 37, {0, 0, 0}},
    {"80 degrees in plan", {0, 0, 1}, 80, {98765.4321, 4321.1234, -55.5}},
    {"tilted run", {0, -0.8, 0.48}, 68.89980397590698, {0, 0, 0}},
};
