// The nearest (or farthest) of candidates met in their own order, as a
// designer's positions are told apart: distances within tol::typed of the
// extreme one are equal, and the first of those in the candidates' own order
// is taken (an earlier end, face, hole or part), so float noise of a plant
// placed anywhere never chooses between candidates the designer placed alike.
// A candidate found through a typed direction over a lever (the far end of a
// straight placed by a point and a direction, a face of a part as long as
// that) is offered with it: it is equal to the extreme one within
// host::typed_reach of the longer of their levers.
//
//   host::Nearest<Value> face;
//   for (const Value& f : faces) face.offer(distance_of(f), f);
//   if (const auto f = face.best()) ...
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "host/vec.hpp"

namespace host {

namespace detail {

template <class T, bool Farthest>
class FirstOfEqual {
public:
  // A candidate at its distance, in the candidates' own order; lever: the mm
  // over which a typed direction carried it (0: typed itself).
  void offer(double distance, T candidate, double lever = 0) { all_.push_back({distance, lever, std::move(candidate)}); }

  bool empty() const { return all_.empty(); }

  // The place of the chosen candidate in the order offered; nullopt for none.
  std::optional<std::size_t> index() const {
    if (all_.empty()) return std::nullopt;
    std::size_t e = 0;
    for (std::size_t i = 1; i < all_.size(); ++i)
      if (Farthest ? all_[i].distance > all_[e].distance : all_[i].distance < all_[e].distance) e = i;
    for (std::size_t i = 0; i < all_.size(); ++i) {
      const double reach = typed_reach(std::max(all_[i].lever, all_[e].lever));
      if (Farthest ? all_[i].distance >= all_[e].distance - reach : all_[i].distance <= all_[e].distance + reach) return i;
    }
    return std::nullopt;
  }

  std::optional<T> best() const {
    const auto i = index();
    return i ? std::optional<T>(all_[*i].candidate) : std::nullopt;
  }

  // The chosen candidate's own distance; nullopt for none.
  std::optional<double> distance() const {
    const auto i = index();
    return i ? std::optional<double>(all_[*i].distance) : std::nullopt;
  }

private:
  struct Offered {
    double distance, lever;
    T candidate;
  };
  std::vector<Offered> all_;
};

}  // namespace detail

template <class T>
using Nearest = detail::FirstOfEqual<T, false>;
template <class T>
using Farthest = detail::FirstOfEqual<T, true>;

// Candidates in the order of their distances, nearest first, by the same
// rule: a run of distances each within typed_reach(lever) of the run's first
// is one distance, and keeps the candidates' own order (two supports at one
// point of a pipe stay in the order they were found, wherever the pipe
// stands); lever: the mm over which a typed direction carried them.
template <class T, class DistanceOf>
void sort_nearest_first(std::vector<T>& candidates, DistanceOf distance_of, double lever = 0) {
  const std::size_t n = candidates.size();
  std::vector<double> d(n);
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) d[i] = distance_of(candidates[i]), order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return d[a] < d[b]; });
  for (std::size_t i = 0; i < n;) {
    std::size_t j = i + 1;
    while (j < n && d[order[j]] <= d[order[i]] + typed_reach(lever)) ++j;
    std::sort(order.begin() + static_cast<std::ptrdiff_t>(i), order.begin() + static_cast<std::ptrdiff_t>(j));
    i = j;
  }
  std::vector<T> sorted;
  sorted.reserve(n);
  for (std::size_t i : order) sorted.push_back(std::move(candidates[i]));
  candidates = std::move(sorted);
}

}  // namespace host
