/*
 * Finds pipe types by name or norm text and returns pointers into one constant table, or nullptr
 * when nothing matches. The norm lookups chain: pipe_type_of_part tries tee norms, then the
 * reducer lookup, which ends in pipe_type_of_standard. Texts are compared exactly, and no text
 * belongs to two types, so the order of the tries does not change the answer.
 */
#include "fv/pipe_types.hpp"

namespace fv {

namespace {
constexpr PipeType kTypes[] = {
    {"DIN", "DIN", "pipdat11.dat", "pipdat12.dat", "DIN 2448", "DIN 2605", "DN50", "pipdat167.dat", "DIN 2615"},
    {"ANSI", "ANSI", "pipdat21.dat", "pipdat22.dat", "ANSI B 36-10-1975", "ANSI B 16-9-1978", "10", "pipdat26.dat", "ANSI B 16-9-1978"},
    {"Stainless Metric", "SM", "pipdat102.dat", "pipdat104.dat", "SSG 1361", "AVi 5111", "DN50", "pipdat111.dat", "AVi 5162"},
    {"Stainless ISO", "SI", "pipdat100.dat", "pipdat105.dat", "ISO", "AVi 5111-I", "DN50", "pipdat112.dat", "AVi 5162-I"},
    {"Stainless ANSI", "SA", "pipdat101.dat", "pipdatxxx.dat", "ANSI E36.19", "ANSI xxx", "10", "pipdatxxx.dat", "ANSI xxx"},
};
}  // namespace

std::span<const PipeType> pipe_types() { return kTypes; }

const PipeType* find_pipe_type(std::string_view name) {
  for (const auto& t : kTypes)
    if (name == t.name) return &t;
  return nullptr;
}

const PipeType* find_pipe_type(const host::Value& name) {
  return name.is_text() ? find_pipe_type(std::string_view(name.as_text())) : nullptr;
}

const PipeType* pipe_type_of_standard(std::string_view standard) {
  for (const auto& t : kTypes)
    if (standard == t.name || standard == t.straight_norm || standard == t.elbow_norm) return &t;
  return nullptr;
}

std::string pipe_dia_key(const PipeType& t) { return std::string("PIPE_DIA1_") + t.suffix; }
std::string elbow_dia_key(const PipeType& t) { return std::string("ELBOW_DIA1_") + t.suffix; }
std::string tee_dia_key(const PipeType& t) { return std::string("TEE_DIA1_") + t.suffix; }

namespace {
// In the order of kTypes; "pipdatxxx.dat" is not shipped.
constexpr ReducerTable kReducerTables[] = {
    {"pipdat13.dat", "DIN 2616", "DN50", "DN80"},   {"pipdat23.dat", "ANSI B 16-9-1978", "10", "14"},
    {"pipdat106.dat", "AVi 5173", "DN50", "DN80"},  {"pipdat109.dat", "AVi 5173-I", "DN50", "DN80"},
    {"pipdatxxx.dat", "ANSI xxx", "10", "14"},
};
}  // namespace

// The row comes from the place of t in kTypes, so t must refer to an element of that array, as the
// pointers from the lookups do; a copied PipeType gives no valid index. Stainless Metric stands at
// index 2 and gets "pipdat106.dat". A type added to kTypes needs its row at the same place here.
ReducerTable reducer_table(const PipeType& t) { return kReducerTables[&t - kTypes]; }

const PipeType* pipe_type_of_reducer_standard(std::string_view standard) {
  for (const auto& t : kTypes)
    if (standard == reducer_table(t).norm) return &t;
  return pipe_type_of_standard(standard);
}

const PipeType* pipe_type_of_part(std::string_view standard) {
  for (const auto& t : kTypes)
    if (standard == t.tee_norm) return &t;
  return pipe_type_of_reducer_standard(standard);
}

}  // namespace fv
