// The check of kept bodies: each body the model keeps, at the place its part
// stands, written to a STEP file as the export writes it and read back
// without healing. Off, it is one load of a flag per kept body.
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>

#include <Standard_Failure.hxx>
#include <TopLoc_Location.hxx>

#include "body_internal.hpp"
#include "host/geom/ops.hpp"
#include "ops_internal.hpp"

namespace host::geom {

using namespace detail;

namespace {

// -1 until first asked: then what the environment says.
std::atomic<int> g_checked{-1};
// Counts refusals, not distinct bodies: a body refused twice at one place adds two.
std::atomic<std::uint64_t> g_refused{0};

int from_environment() {
  const char* s = std::getenv("FLUVANE_CHECK_BODIES");
  // Only the exact text "1" turns the check on; unset, empty or "true" all leave it off.
  return s && std::string_view(s) == "1" ? 1 : 0;
}

// Flattens the top three rows of the transform row by row. gp_Trsf counts from 1, so row 2, column
// 3 lands at index 6.
std::array<double, 12> numbers_of(const gp_Trsf& t) {
  std::array<double, 12> n{};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 4; ++j) n[static_cast<std::size_t>((i - 1) * 4 + (j - 1))] = t.Value(i, j);
  return n;
}

bool read_back_before(const BodyData& d, const std::array<double, 12>& at) {
  std::lock_guard<std::mutex> lock(d.lazy_mutex());
  const BodyData::Extras* x = d.extras_if();
  if (!x) return false;
  // Places match only when all twelve doubles are equal, so a slightly different placement is
  // checked afresh.
  for (const auto& p : x->read_back_at)
    if (p == at) return true;
  return false;
}

void remember(const BodyData& d, const std::array<double, 12>& at) {
  std::lock_guard<std::mutex> lock(d.lazy_mutex());
  d.extras().read_back_at.push_back(at);
}

}  // namespace

bool kept_bodies_checked() {
  int on = g_checked.load(std::memory_order_relaxed);
  if (on < 0) {
    const int read = from_environment();
    // If another thread has set the flag meanwhile, the exchange fails and that value stands. A
    // successful exchange leaves "on" at -1, hence the reload.
    g_checked.compare_exchange_strong(on, read);
    on = g_checked.load(std::memory_order_relaxed);
  }
  return on == 1;
}

bool check_kept_bodies(bool on) {
  // Asking first settles a flag still at -1, so the caller gets back a real setting it can restore
  // later.
  const bool was = kept_bodies_checked();
  g_checked.store(on ? 1 : 0, std::memory_order_relaxed);
  return was;
}

std::uint64_t kept_bodies_refused() { return g_refused.load(std::memory_order_relaxed); }

void check_kept(const Body& body, const gp_Trsf& at, std::string_view what) {
  if (!kept_bodies_checked() || body.empty() || body.is_wire()) return;
  const BodyData& d = data(body);
  const std::array<double, 12> place = numbers_of(at);
  // The lock is not held from here to remember(), so two threads may both do the check and record
  // the same place twice; the lookup still works.
  if (read_back_before(d, place)) return;
  const TopoDS_Shape placed = at.Form() == gp_Identity ? body.shape() : body.shape().Moved(TopLoc_Location(at));
  std::string why;
  try {
    if (!reads_back_valid(placed)) why = "would read back from a STEP file as an invalid solid";
  } catch (const host::HostError& e) {
    why = std::string("cannot be read back from a STEP file (") + e.what() + ")";
  } catch (const Standard_Failure& e) {
    why = std::string("cannot be read back from a STEP file (") + without_addresses(e.GetMessageString()) + ")";
  }
  if (why.empty()) {
    // Only a pass is recorded. A refused body is read back, counted and thrown for again on the
    // next call.
    remember(d, place);
    return;
  }
  g_refused.fetch_add(1, std::memory_order_relaxed);
  const std::string text = std::string(what) + " " + why;
  std::fprintf(stderr, "fluvane: kept body check: %s\n", text.c_str());
  throw host::ActionError(text);
}

}  // namespace host::geom
