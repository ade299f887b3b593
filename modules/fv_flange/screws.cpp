// The flange-screw command.
#include "flange.hpp"

namespace fv_flange {

void register_screw_dialog() {}

std::optional<int> get_a_good_dia(double) { return std::nullopt; }

}  // namespace fv_flange
