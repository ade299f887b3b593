// Bodies on disk, and STEP export.
//
// A body is written as: the 8 bytes "FVBODY2\n", the length (u64) and CRC-32
// (u32) of the rest, then the counter (u64); the numbers of faces, edges and
// vertices (u32 each); their ids (u64 each), in the order TopExp::MapShapes
// lists faces, edges and vertices of the shape; the length (u64) of the shape
// data and the shape in OpenCASCADE's binary BRep format (BinTools, format
// version 4). Integers are little-endian. The shape read back lists its
// elements in the same order, so every element gets its id again. An empty
// body has no shape data. Bodies of "FVBODY1\n" have no length and checksum
// and still load (see docs/chapters/kernel.md for what is checked on reading).
//
// Failures raise host::ActionError: "Save failed: ...", "Load failed: ...",
// "STEP export failed: ...".
#pragma once

#include <array>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <TopoDS_Shape.hxx>

#include "host/geom/body.hpp"

namespace host::geom {

void write_body(std::ostream& out, const Body& body);
// Reads exactly one body written by write_body from the stream's position.
Body read_body(std::istream& in);
// The same as a byte string (for embedding in other files).
std::string encode_body(const Body& body);
Body decode_body(const std::string& bytes);
// Whether the body came from such bytes (decode_body, read_body): then it
// is what they read back as. A body made otherwise may differ from its
// decoded bytes in the last bits (OpenCASCADE's reader rebuilds axes and
// placements from the stored numbers).
bool is_read_back(const Body& body);

// Bodies of the first format carry no checksum and may hold anything:
// decode_body tries each such body in a child process before decoding it
// here. For many bodies at once, first_undecodable tries them all in one
// child (at most 5 s and a bounded amount of memory for the lot) and returns
// the index of the first that fails there, or bodies.size(); the bodies it
// passed then decode with decode_tried_body, which skips the trial.
std::size_t first_undecodable(const std::vector<const std::string*>& bodies);
Body decode_tried_body(const std::string& bytes);

// The same to a file; saving writes a temporary file beside the target and
// renames it, so a failed save leaves any old file as it was.
void save_body(const Body& body, const std::filesystem::path& path);
Body load_body(const std::filesystem::path& path);

// One node of a STEP export: a part (a shape, with an optional colour, and
// faces of it with colours of their own) or an assembly (children; it may
// have a colour of its own, which its parts without one show).
struct StepNode {
  std::string name;
  std::optional<TopoDS_Shape> shape;
  std::optional<std::array<double, 3>> color;  // RGB 0..1
  std::vector<StepNode> children;
  std::vector<std::pair<TopoDS_Shape, std::array<double, 3>>> face_colors;  // faces of `shape`
};

// Writes the tree as STEP AP214 (names, assembly structure, colours, mm) to
// path, atomically as save_body. A node with neither shape nor children is an
// empty assembly; a node with both is an assembly whose first component is
// its own shape under its name.
void write_step(const StepNode& root, const std::filesystem::path& path);

}  // namespace host::geom
