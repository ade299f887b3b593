#include "fv/kept_parts.hpp"

#include <mutex>
#include <utility>
#include <vector>

namespace fv {

namespace {
struct Forgetters {
  std::mutex mutex;
  std::size_t next = 0;
  std::vector<std::pair<std::size_t, std::function<void()>>> clears;
};
Forgetters& forgetters() {
  static Forgetters f;
  return f;
}
}  // namespace

namespace detail {
std::size_t on_forget_kept_parts(std::function<void()> clear) {
  Forgetters& f = forgetters();
  const std::lock_guard lock(f.mutex);
  f.clears.emplace_back(++f.next, std::move(clear));
  return f.next;
}

void drop_forget_kept_parts(std::size_t id) {
  Forgetters& f = forgetters();
  const std::lock_guard lock(f.mutex);
  std::erase_if(f.clears, [id](const auto& c) { return c.first == id; });
}
}  // namespace detail

void forget_kept_parts() {
  Forgetters& f = forgetters();
  const std::lock_guard lock(f.mutex);
  for (const auto& [id, clear] : f.clears) clear();
}

}  // namespace fv
