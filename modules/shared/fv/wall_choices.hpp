// Wall-thickness choices of a nominal diameter and the sizes that follow from
// the chosen row: one implementation for every command that offers a pipe,
// elbow or fitting thickness (the pipe run, straight, elbow ...).
//
// A command names its cells (diameter key, choice position, thickness, the
// local that keeps the thicknesses) and passes its current table list; the
// choice chain itself runs through the dialog: setting the position runs the
// position handler, which sets the thickness, whose handler renews the sizes.
//
// Order: table lists hold rows newest first, so the choices run in the reverse
// order of the file: the last row of the diameter is position 0. Thicknesses
// are read with the strict number reader (a row whose thickness is not a number
// is reported and left out). Numbers are compared with the host's numeric
// tolerance (host::tol::numeric).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fv/tables.hpp"
#include "host/dialog/dialog.hpp"
#include "host/value.hpp"
#include "host/vec.hpp"

namespace fv {

// The cells of one thickness choice.
struct WallCells {
  std::string dia;   // nominal-diameter key ("pipe_dia1")
  std::string nr;    // choice position, counted from 0 ("pipe_t1_nr")
  std::string t;     // thickness, mm ("pipe_t1")
  std::string list;  // local keeping the thicknesses in choice order ("straight_t")
};

// One row of a diameter in choice order.
struct WallRow {
  double t = 0;
  bool standard = false;  // stat "s" or "S"
};

// The label of a thickness: t rounded to 4 decimals printed with ~f when that
// equals t, else t as it is; " (S)" added for the standard position.
std::string thickness_label(double t, bool standard);

// The position that counts as standard: the standard row last in choice order,
// else 0.
std::size_t standard_position(const std::vector<WallRow>& rows);

// Stores the thicknesses in the list cell, installs the labelled positions as
// the range of the position variable and answers it.
host::List install_wall_choices(host::dialog::Run& r, const WallCells& c, const std::vector<WallRow>& rows);

// The rows of key in a table list, in choice order.
template <class R>
std::vector<WallRow> wall_rows(const std::vector<R>& rows, std::string_view key) {
  std::vector<WallRow> out;
  for (const R& row : rows) {
    if (!(row.d1 == key)) continue;
    auto t = table_number(row, &R::t1);
    if (!t) continue;
    out.push_back({*t, row.stat == "s" || row.stat == "S"});
  }
  return out;
}

// get_t: the choices of the diameter in c.dia; the position variable is set to
// the standard position through the dialog (its handler runs).
template <class R>
void get_t(host::dialog::Run& r, const std::vector<R>& rows, const WallCells& c) {
  const host::Value& key = r.get(c.dia);
  std::vector<WallRow> wr = key.is_text() ? wall_rows(rows, key.as_text()) : std::vector<WallRow>{};
  install_wall_choices(r, c, wr);
  r.set_value(c.nr, host::Value(static_cast<int>(standard_position(wr))));
}

// The thickness at the chosen position of the list cell (nil when there is none).
host::Value chosen_wall(host::dialog::Run& r, const WallCells& c);
// The position handler: thickness := chosen_wall, through the dialog.
host::Value choose_wall(host::dialog::Run& r, const WallCells& c);
// True when the thickness held is not the chosen position's: a typed one.
bool wall_typed(host::dialog::Run& r, const WallCells& c);
// The thicknesses the list cell holds, in choice order.
std::vector<double> wall_list(host::dialog::Run& r, const WallCells& c);

// The outside diameter of the rows of key in a table list (one per key), or nullopt.
template <class R>
std::optional<double> key_diameter(const std::vector<R>& rows, std::string_view key) {
  for (const R& row : rows)
    if (row.d1 == key)
      if (auto dy = table_number(row, &R::dy)) return dy;
  return std::nullopt;
}

// One size that follows from the chosen row: the field read as a number goes
// into cell; show: the variable is shown afterwards (value_to_gui).
template <class R>
struct WallOutput {
  Field R::*field;
  std::string cell;
  bool show = false;
};

// get_other_params: for the row of c.dia whose thickness equals c.t, every
// output is set; when several rows match, the first row of the file decides.
// No matching row: the outputs keep their values. Answers whether a row matched.
template <class R>
bool get_other_params(host::dialog::Run& r, const std::vector<R>& rows, const WallCells& c,
                      const std::vector<WallOutput<R>>& outs) {
  const host::Value& key = r.get(c.dia);
  const host::Value& t = r.get(c.t);
  if (!key.is_text() || !t.is_number()) return false;
  const R* found = nullptr;
  for (const R& row : rows) {  // newest first: the last match is the first row of the file
    if (!(row.d1 == key.as_text())) continue;
    auto rt = table_number(row, &R::t1);
    if (rt && oli::sd_num_equal_p(*rt, t.as_number())) found = &row;
  }
  if (!found) return false;
  for (const auto& o : outs) {
    auto v = table_number(*found, o.field);
    if (!v) continue;
    r.set(o.cell, host::Value(*v));
    if (o.show) r.value_to_gui(o.cell);
  }
  return true;
}

// get_same_t_for_elbow: when the fitting table has rows for the pipe's key
// (pipe.dia), the fitting's key cell (fit.dia) takes it, its choices are
// installed and the wall that best matches the pipe's (pipe.t) is chosen: its
// row; for a wall of the pipe's rows the fitting lacks, the next heavier row;
// a wall typed (or one no row is heavier than) is typed on the fitting too,
// over the sizes of its standard row. Without rows nothing changes. Answers
// whether rows were found.
template <class R>
bool get_same_t(host::dialog::Run& r, const std::vector<R>& rows, const WallCells& pipe, const WallCells& fit) {
  const host::Value& key = r.get(pipe.dia);
  if (!key.is_text()) return false;
  std::vector<WallRow> wr = wall_rows(rows, key.as_text());
  bool any = false;
  for (const R& row : rows)
    if (row.d1 == key.as_text()) any = true;
  if (!any) return false;
  r.set(fit.dia, key);
  const host::Value pt = r.get(pipe.t);
  std::optional<std::size_t> same, heavier;
  for (std::size_t i = 0; i < wr.size() && pt.is_number(); ++i) {
    if (oli::sd_num_equal_p(wr[i].t, pt.as_number())) same = i;
    else if (wr[i].t > pt.as_number() && (!heavier || wr[i].t < wr[*heavier].t)) heavier = i;
  }
  install_wall_choices(r, fit, wr);
  const bool typed = wall_typed(r, pipe);
  const std::size_t pos = same ? *same : heavier && !typed ? *heavier : standard_position(wr);
  r.set_value(fit.nr, host::Value(static_cast<int>(pos)));
  if (!same && (typed || !heavier) && pt.is_number()) r.set_value(fit.t, pt);
  return true;
}

// A typed bend radius must exceed half the outside diameter: answers the
// message "Value must be bigger than ~a !" (half rounded up to a whole
// number), or an empty text when the radius is accepted. A radius beyond model
// space answers the model-space message of fv/limits.hpp.
std::string check_bend_radius(const host::Value& radius, const host::Value& outside_diameter);

}  // namespace fv
