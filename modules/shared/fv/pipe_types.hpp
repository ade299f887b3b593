// The five pipe types: which tables each reads, the norm texts written under
// "Standard", and the suffix of its persistent-data keys ("PIPE_DIA1_DIN").
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "host/value.hpp"

namespace fv {

struct PipeType {
  const char* name;           // "DIN", "ANSI", "Stainless Metric", "Stainless ISO", "Stainless ANSI"
  const char* suffix;         // "DIN", "ANSI", "SM", "SI", "SA"
  const char* straight_file;  // straight-pipe table
  const char* elbow_file;     // elbow table ("pipdatxxx.dat" for Stainless ANSI: not shipped)
  const char* straight_norm;  // "Standard" of a straight written by the straight command
  const char* elbow_norm;     // "Standard" of an elbow written by the elbow command
  const char* default_dia;    // diameter key offered when none is remembered
  const char* tee_file;       // tee table ("pipdatxxx.dat" for Stainless ANSI: not shipped)
  const char* tee_norm;       // "Standard" of a tee written by the tee command
};

// The types in the order of the type choices.
std::span<const PipeType> pipe_types();
// The type of that name, or nullptr (also for a value that is no text).
const PipeType* find_pipe_type(std::string_view name);
const PipeType* find_pipe_type(const host::Value& name);
// The type a "Standard" text names in any written form: the type itself, its
// straight norm or its elbow norm; nullptr for anything else.
const PipeType* pipe_type_of_standard(std::string_view standard);
// The type whose parts a "Standard" text names, whatever part wrote it: the
// type itself or its straight, elbow, tee or reducer norm; nullptr for
// anything else (a flange's or a cap's norm is a table of its own).
const PipeType* pipe_type_of_part(std::string_view standard);
// "PIPE_DIA1_<suffix>" / "ELBOW_DIA1_<suffix>".
std::string pipe_dia_key(const PipeType& t);
std::string elbow_dia_key(const PipeType& t);
std::string tee_dia_key(const PipeType& t);  // "TEE_DIA1_<suffix>"

// The reducer table of a type: its file, the norm written under "Standard"
// ("pipdat13.dat", "DIN 2616") and the diameter pair offered when none is
// remembered.
struct ReducerTable {
  const char* file;
  const char* norm;
  const char* default_dia1;
  const char* default_dia2;
};
ReducerTable reducer_table(const PipeType& t);
// The type a reducer's "Standard" names: its reducer norm or any form
// pipe_type_of_standard accepts; nullptr for anything else.
const PipeType* pipe_type_of_reducer_standard(std::string_view standard);

}  // namespace fv
