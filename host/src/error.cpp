/*
 * Turns an Open CASCADE exception that is being handled into a HostError naming the failed
 * operation; other exceptions pass through unchanged.
 */
#include "host/error.hpp"

#include <Standard_Failure.hxx>

#include "geom/body_internal.hpp"

namespace host {

void rethrow_kernel_failure(std::string_view what) {
  try {
    // Call it only from a catch block: a bare throw with no current exception ends the process.
    throw;
  } catch (const Standard_Failure& e) {
    const char* msg = e.GetMessageString();
    std::string text = std::string(what) + ": kernel error (" + e.DynamicType()->Name();
    if (msg && *msg) text += ": " + geom::detail::without_addresses(msg);
    throw HostError(text + ")");
  }
}

}  // namespace host
