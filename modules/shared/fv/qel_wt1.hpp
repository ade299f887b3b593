// Stand-in for the sibling screw-and-nut package qel_wt1: its package
// variables, the three table readers, the loading of its three native
// modules and the three actions that place one screw or nut each.
//
// Package variables are plain settings named "qel_wt1::<name>" (wt_path, b1,
// s1, d1, d2, r, z1, z2, b, s, k, dw, m, dir, *connection-p*, all_screws,
// all_nuts, and the three loaded flags). The tables lie in
// <wt_path>/data/din2510.dat, din931.dat and din934.dat, in the component
// table grammar (head, "VOID", one title line, rows of numbers).
//
// The parts the actions make carry the contents attribute QEL-TABLE-INFO
// with "Dia2510", "Dia931-2" or "Dia934" (the thread diameter) and
// "Creation" ("qel_wt1"). A failed action leaves no part behind; the actions
// keep the current workplane as it was and make the new part current.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/value.hpp"

namespace qel_wt1 {

struct screw_data_din2510 {
  double size, pitch, length, b1, s1, d1, d2, r, z1, z2;
};
struct screw_data_din931 {
  double size, pitch, length, b, s, k, dw;
};
struct nut_data_din934 {
  double size, pitch, m, s;
};

// The setting name of a package variable: "qel_wt1::" + name.
std::string var(std::string_view name);
// A package variable as a number; ActionError naming it when it is unset or no number.
double number_var(std::string_view name);

// Each reads its table, sets qel_wt1::all_screws (2510, 931) or
// qel_wt1::all_nuts (934) to the rows, newest first (the last row of the file
// is element 0), (a list of property lists keyed by the
// column names as keywords) and answers the rows. A missing file or a row
// with the wrong number of fields or a field that is no number: HostError
// naming the file and line.
std::vector<screw_data_din2510> read_file_scr_din2510();
std::vector<screw_data_din931> read_file_scr_din931();
std::vector<nut_data_din934> read_file_nut_din934();

// Directions are vectors or the direction form (vector point 0).
// Stud bolt (DIN 2510): a cylinder of diameter d1 and the given length from
// position along direction. Answers the new part.
host::Value scr_main_action_din2510(const host::Value& dirfd, const host::Value& owner, const host::Value& diameter,
                                    const host::Value& pitch, const host::Value& length, const host::Value& position,
                                    const host::Value& direction, const host::Value& selfitdia,
                                    const host::Value& ask_wm, const host::Value& material,
                                    const host::Value& density);
// Hexagon head screw (DIN 931): head s across flats and k high behind the
// position (against the axis), shank of the thread diameter and the given
// length from the position along the axis.
host::Value scr_main_action_din931(const host::Value& axis, const host::Value& owner, const host::Value& diameter,
                                   const host::Value& pitch, const host::Value& length, const host::Value& position,
                                   const host::Value& direction, const host::Value& selfitdia,
                                   const host::Value& ask_wm, const host::Value& material,
                                   const host::Value& density, const host::Value& add_washer,
                                   const host::Value& washtoadd, const host::Value& unused);
// Hexagon nut (DIN 934): s across flats, height m from the position along
// the direction, bored with the thread diameter.
host::Value main_action_nut_din934(const host::Value& dirfd, const host::Value& owner, const host::Value& diameter,
                                   const host::Value& pitch, const host::Value& position,
                                   const host::Value& direction, const host::Value& selfitdia,
                                   const host::Value& ask_wm, const host::Value& material,
                                   const host::Value& density);

}  // namespace qel_wt1

namespace frame2_ui {
// Loads one of the package's native modules ("<wt_path>/programs/wt_din2510.dll",
// ".../wt_din931-2.dll", ".../wt_din934.dll"; compared by file name) and
// defines its loaded flag (qel_wt1::qel-screw-din_2510_loaded,
// qel-screw-din_931_loaded, qel-nut-din_934_loaded). A module already loaded
// is not loaded again. Loading also defines the module's operations by name
// in host::functions() ("qel_wt1::read_file_nut_din934",
// "qel_wt1::main_action_nut_din934", ... for the three readers and actions),
// each taking exactly the values listed above (HostError otherwise). Any
// other file: ActionError.
void universal_load(std::string_view file);
}  // namespace frame2_ui
