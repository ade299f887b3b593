// An irregular pipe run, as a real plant has them: from a fixed seed, legs of
// random lengths between 400 and 1,600 mm, each turning from the one before by
// a random bend between 20 and 90 degrees about a random axis square to it, so
// that no two elbows and no two straights are rigid copies of each other. A
// small linear congruential generator keeps the run the same on every machine
// and library.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace irregular {

struct Corner {
  std::array<double, 3> at;  // rounded to 0.001 mm, as the journal types it
  double bend_deg;           // the turn from the leg before (0 for the first leg)
};

inline std::vector<Corner> corners(int n, std::uint32_t seed = 20261218u) {
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed >> 8) / static_cast<double>(1u << 24);  // [0, 1)
  };
  auto unit = [](std::array<double, 3> v) {
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return std::array<double, 3>{v[0] / l, v[1] / l, v[2] / l};
  };
  auto cross = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  };
  std::vector<Corner> out;
  std::array<double, 3> p{0, 0, 0}, d{1, 0, 0};
  for (int i = 0; i < n; ++i) {
    double bend = 0;
    if (i > 0) {
      // Turn d by the bend about an axis square to it at a random angle round it.
      bend = 20 + 70 * next();
      const double around = 2 * M_PI * next();
      const std::array<double, 3> u = unit(cross(d, std::abs(d[2]) < 0.9 ? std::array<double, 3>{0, 0, 1}
                                                                            : std::array<double, 3>{1, 0, 0}));
      const std::array<double, 3> v = cross(d, u);
      const double b = bend * M_PI / 180, c = std::cos(around), s = std::sin(around);
      for (int k = 0; k < 3; ++k) d[k] = std::cos(b) * d[k] + std::sin(b) * (c * u[k] + s * v[k]);
      d = unit(d);
    }
    const double len = 400 + 1200 * next();
    for (int k = 0; k < 3; ++k) p[k] = std::round((p[k] + len * d[k]) * 1000) / 1000;
    out.push_back({p, bend});
  }
  return out;
}

inline std::string coords(const std::array<double, 3>& p) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%.3f,%.3f,%.3f", p[0], p[1], p[2]);
  return buf;
}

// The whole run as one journal text (DN50, DIN), ending the command.
inline std::string journal(int legs) {
  std::string text = "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pnt1 0,0,0 :pntx\n";
  for (const Corner& c : corners(legs)) text += coords(c.at) + "\n";
  return text + "complete\n";
}

}  // namespace irregular
