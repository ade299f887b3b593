// The flange module: the flange command fv_flange (one flange at a time,
// placed at an open end or freely, face to face with an optional gasket,
// turned in steps, copy-mirrored at its sealing face) and the flange-screw
// command fv_flange_add_screws (stud bolts or hex screws through the bolt
// holes of a mated pair).
//
// Both commands are declarative dialogs (host/dialog/dialog.hpp); the
// operations below are their local operations, each working on one run.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fv/end_size.hpp"
#include "fv/flange_body.hpp"
#include "fv/flange_types.hpp"
#include "fv/rotation.hpp"
#include "host/dialog/dialog.hpp"
#include "host/value.hpp"

namespace fv_flange {

inline constexpr const char* kCommand = "fv_flange";
inline constexpr const char* kScrewCommand = "fv_flange_add_screws";
inline constexpr const char* kApp = "Fluvane";

using host::dialog::Run;

// The working values of one run of fv_flange.
struct FlangeLocals {
  host::Value curwp;                               // the workplane current at the start
  int ftype = 0;                                   // record code of the current table, 0 before the first choice
  std::string starttext;                           // class text of the table section read
  std::string stdname;                             // "Standard" of the flanges built
  int editnr = 0;                                  // "Edited"
  std::string nextname;                            // name of the flange built last
  host::Value our_part;                            // the flange built last
  std::optional<host::Point3> old_origin, rotvec;  // its origin and axis
  fv::PlacedAt placed;                             // where it stood when they were taken
  host::Value mirrored_part;                       // the copy of the last mirroring
  fv::FlangeMate mate;                             // the part met (face to face at a flange face), else nil
  fv::PlacedAt mate_at;                            // where it stood when it was met
  std::optional<fv::FaceRing> gasket_ring;         // the sealing face met there
  host::Value parts_color;                         // colour of the part connected to
  host::List changed_owners;                       // assemblies that got parts in this run
};

// Flange types, class lists, table files and "Standard" texts (shared).
using fv::class_list;
using fv::find_flange_type;
using fv::flange_types;
using fv::FlangeType;
using fv::standard_text;
using fv::table_file;

void register_flange_dialog();
void register_screw_dialog();

// ---- lookup.cpp ----
// Type and class -> table: class list and title, remembered class, table file,
// the table read and its keys offered (the first chosen, which builds).
host::Value read_again_the_values(Run& r);
// Whether a flange of the table type's row of key meets the size (its outside
// diameter, fv/end_size.hpp; a flange has no wall of its own).
bool meets_size(int ftype, const fv::EndSize& size, const std::string& key);
// The flange's keys (fv/end_size.hpp).
fv::KeyTable flange_keys();

// ---- build.cpp ----
// Builds one flange when placement, size and type are complete; then clears
// the direction. Face to face: built against the placement direction, moved by
// its width (and the gasket). Types that are not built say so, build nothing
// and use the placement up (origin and direction: OK waits for nothing).
host::Value create_flange(Run& r);
// The table's refusal of the row of the chosen key (its bolt holes no whole
// number from 1), without showing it; nullopt when the row can be used or none has the key.
std::optional<std::string> row_refusal(Run& r);
// "Rot +" (sense 1) / "Rot -": the last flange and its mirrored copy.
host::Value rotate_flange(Run& r, int sense);
// The copy-mirror of the picked flange, with the optional gasket.
host::Value mirror_flange(Run& r, bool without_feedback);

// ---- connection.cpp ----
// The open end of part nearest the pick: centre, outward direction, the key of
// its diameter (already offered by the table) and, at a sealing face, its ring.
// A pump's or flanged valve's sealing face picked is the end there.
struct FlangeEnd {
  host::Point3 center, direction;
  std::string key;
  bool face = false;  // a flange, pump or flanged-valve face: face to face
  std::optional<fv::FaceRing> ring;
};
std::optional<FlangeEnd> get_closest_midpoint_and_outside_dir(Run& r, const host::Point3& pick,
                                                              const host::Value& picked, const host::Value& part);

}  // namespace fv_flange
