// One input fed to a running dialog: what the journal, the shell or code
// (put-buffer) hands to the dialog engine, one per state.
#pragma once

#include <optional>
#include <string>

#include "host/value.hpp"

namespace host {

// Where an input came from, for messages ("demo.jou:12:5: ...").
struct SourcePos {
  std::string file;
  int line = 0;
  int column = 0;
  std::string str() const;
  bool empty() const { return file.empty() && line == 0; }
};

enum class InputKind {
  Value,      // a typed value: keyword, text, number, point (value holds it)
  Pick,       // pick PATH [@ x,y,z]: path names the object or scope, pos the pick point
  Direction,  // dir x,y,z  (value: Point3) or dir :face_normal x,y,z (face_normal set)
  Color,      // color r,g,b (value: Color, components 0..1) or color none (value nil)
  Drag,       // drag x,y,z (value: Point3 translation) or drag d (value: number distance)
  TableSelect,// table-select NAME ROW [COLUMN] (value: List (name row [column]))
  Complete,   // OK of the panel
  Cancel,     // Cancel of the panel
  Confirm,    // an answer to a confirmation: value :overwrite / :abort
  Exception,  // an error raised inside the step: enter the exception state
};

struct Input {
  InputKind kind = InputKind::Value;
  Value value;
  std::string path;               // Pick: the picked object's path ("/" = whole model)
  std::optional<Point3> pos;      // Pick: pick position; Direction: the face point
  bool face_normal = false;       // Direction: take the normal of the planar face at pos
  SourcePos where;
  std::string raw;                // the input as written, for messages

  static Input value_of(Value v, SourcePos at = {}) {
    Input i;
    i.value = std::move(v);
    i.where = std::move(at);
    return i;
  }
};

// The printed form of an input, for logs and messages.
std::string describe(const Input& in);

}  // namespace host
