// Bodies on disk, and STEP export.
//
// A body is written as: the 8 bytes "FVBODY3\n", the length (u64) and CRC-32
// (u32) of the rest, its seal (32 bytes: the HMAC-SHA-256 of the rest under
// this installation's key), then the counter (u64); the numbers of faces,
// edges and vertices (u32 each); their ids (u64 each), in the order
// TopExp::MapShapes lists faces, edges and vertices of the shape; the length
// (u64) of the shape data and the shape in OpenCASCADE's binary BRep format
// (BinTools, format version 4). Integers are little-endian. The shape read
// back lists its elements in the same order, so every element gets its id
// again. An empty body has no shape data. Without a key, bodies are written
// as "FVBODY2\n" (no seal). Bodies of "FVBODY1\n" have no length and checksum
// and still load.
//
// Only a body whose seal matches this installation's key was written here
// and is decoded with the quick checks; every other body (no seal, a seal of
// another key: anyone can recompute a checksum) is of unknown origin and is
// decoded and checked whole in a child process first, within a time and
// memory limit (see docs/chapters/kernel.md for what is checked).
//
// Failures raise host::ActionError: "Save failed: ...", "Load failed: ...",
// "STEP export failed: ...".
#pragma once

#include <array>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <TopoDS_Shape.hxx>

#include "host/error.hpp"
#include "host/geom/body.hpp"

namespace host::geom {

// This installation's key; bodies are sealed and recognised with it from
// now on (none: written unsealed, and every body read is of unknown origin).
inline constexpr std::size_t kSealSize = 32;
using SealKey = std::array<unsigned char, kSealSize>;
void set_seal_key(const std::optional<SealKey>& key);

// A body that decodes but lies far outside model space (a thousand times its
// extent): refused as such, not as damaged, so that a reader can leave out
// that body alone.
class OutsideModelSpace : public host::ActionError {
public:
  using host::ActionError::ActionError;
};

// A body's text (what follows its head) framed as a body with its length and
// checksum and no seal: what anyone can make of any bytes.
std::string checksummed_body(std::string_view text);
// The same sealed with this installation's key (as checksummed_body without
// one): what a writer here that went wrong could leave.
std::string sealed_body(std::string_view text);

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
// The body a save leaves in the model once `bytes` (encode_body of `made`)
// are written: it is what they read back as, read on its first use, and is
// written with them again while unchanged.
Body as_saved(const Body& made, std::string bytes);

// The body when this installation sealed the bytes, decoded with the quick
// checks; nullopt for a body of unknown origin. For many of those at once,
// first_undecodable tries them all in child processes (each body within a
// few seconds, the lot within its share of time per byte, each child within a
// bounded amount of memory) and returns the index of the first that fails
// there, or bodies.size(); the bodies it passed then decode with
// decode_tried_body, which skips the trial and the checks already made there.
// A body whose trial was held up in every attempt without failing is not
// checked rather than damaged: its trial neither passed nor failed it.
std::optional<Body> decode_sealed_body(const std::string& bytes);
// The same, keeping the bytes as the body's stored form when it decodes the
// body; they are left as they were otherwise.
std::optional<Body> decode_sealed_body(std::string&& bytes);
struct Undecodable {
  std::size_t index;
  bool held_up = false;
};
Undecodable first_undecodable(const std::vector<const std::string*>& bodies);
// Why such a body was not loaded.
inline constexpr const char* kNotChecked = "the shape data could not be checked: its check was held up";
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
