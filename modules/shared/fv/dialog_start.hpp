// The start every pick-and-report dialog shares: real 2D geometry (the
// host's refusal shown, the dialog starts all the same) and no must-variable
// check, since OK never asks for a value.
#pragma once

#include "host/dialog/dialog.hpp"
#include "host/value.hpp"

namespace fv {

host::Value start_real_geometry(host::dialog::Run& r);

}  // namespace fv
