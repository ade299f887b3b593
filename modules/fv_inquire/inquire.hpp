// The command fv_inquire_part ("Part Info"): one picked part after another,
// each reported to the output box with its kind, family, standard, table
// file, sizes, temperature and pressure. The model never changes.
#pragma once

#include "host/value.hpp"

namespace fv_inquire {

inline constexpr const char* kCommand = "fv_inquire_part";

// Writes the report of part (its lines to the output box; "Not a Fluvane
// object !" as a message for a part without the application's kind).
void report_part(const host::Value& part);

void register_inquire_dialog();

}  // namespace fv_inquire
