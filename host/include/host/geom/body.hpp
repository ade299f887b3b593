// A solid body with persistent element identity: the shape of a part's
// contents (a solid or a compound of solids; a compound of edges for a wire
// part) and one id for every face, edge and vertex of it.
//
// Identity rules (see docs: kernel):
// - Ids are unique within a body and come from the body's counter, which only
//   grows: next_id() is the id the next new element gets. Ids are never
//   reused within one line of bodies derived from each other.
// - A body made from scratch numbers its elements in element order: all
//   faces, then all edges, then all vertices, each in the order in which
//   TopExp::MapShapes meets them (a sweep lists its start caps first, so the
//   profile-side elements of an extrusion get the smaller ids).
// - A modelling operation returns a new body and a History. An element that
//   an operation leaves alone keeps its id; a modified element with one image
//   keeps its id; an element split into several images gives its id to the
//   first (in the result's element order) and the others get new ids and
//   inherit from it; an image merged from several elements takes the first
//   of them in blank-then-tools order (ascending id within each input).
//   Elements of tool bodies always get new ids in the blank's counter and
//   inherit from the tool element. New ids are handed out in order of origin
//   (input, then the source's id, then element order); elements without any
//   origin (intersection edges, caps of a new sweep) come last, in element
//   order.
// - Seam edges of periodic faces and degenerate edges have ids but are never
//   reported by the inquiries (see inquiry.hpp).
//
// Bodies are immutable values: copying is cheap and shares the shape;
// operations never change their inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <TopoDS_Shape.hxx>

namespace host::geom {

// The id of a face, edge or vertex of a body (0 = none).
using ElemId = std::uint64_t;

enum class ElemKind : std::uint8_t { Face, Edge, Vertex };

namespace detail {
struct BodyData;
struct SavedForm;
struct BodyAccess;
}  // namespace detail

class Body {
public:
  // The empty body (an empty part); its counter starts at 1.
  Body();

  // A body with fresh ids 1, 2, ... in element order. `shape` must be a solid,
  // a compound of solids, a compound of edges, an edge or a wire; anything
  // else (or a null shape, which gives the empty body) is an ActionError.
  static Body from_shape(const TopoDS_Shape& shape);

  bool empty() const;
  // A wire part's body: edges, no faces.
  bool is_wire() const;
  const TopoDS_Shape& shape() const;
  // The id the next new element will get.
  ElemId next_id() const;

  // Ids of all elements of a kind, ascending (seams and degenerate edges
  // included).
  std::vector<ElemId> ids(ElemKind kind) const;
  std::size_t count(ElemKind kind) const;
  bool contains(ElemId id) const;
  std::optional<ElemKind> kind(ElemId id) const;
  // The element with its orientation in the body; a null shape when absent.
  TopoDS_Shape element(ElemId id) const;
  // The id of a face, edge or vertex of this body (orientation ignored), or 0.
  ElemId id_of(const TopoDS_Shape& sub) const;
  // True for seam edges of periodic faces and degenerate edges: they have ids
  // but no inquiry reports them.
  bool is_hidden(ElemId id) const;

private:
  explicit Body(std::shared_ptr<const detail::BodyData> d);
  std::shared_ptr<const detail::BodyData> d_;
  // A body just saved, in place of d_ (a small block instead of a whole body's data).
  std::shared_ptr<const detail::SavedForm> saved_;
  friend struct detail::BodyAccess;
};

// An element of one input of an operation: input 0 is the body operated on
// (the blank), inputs 1.. are the tools in the order given.
struct ElemRef {
  std::size_t input = 0;
  ElemId id = 0;
  bool operator==(const ElemRef&) const = default;
  auto operator<=>(const ElemRef&) const = default;
};

// Where one element of a result came from.
struct Origin {
  ElemId id = 0;  // in the result
  ElemKind kind = ElemKind::Face;
  // The input elements it is an image of (unchanged, modified, split or
  // merged), blank-then-tools, ascending id; empty for a new element.
  std::vector<ElemRef> sources;

  // The element is the blank's element of the same id (unchanged, modified,
  // or the first image of a split, or a merge led by it).
  bool keeps_id() const { return !sources.empty() && sources.front() == ElemRef{0, id}; }
  // A new id that inherits attributes and names from sources.front().
  bool inherits() const { return !sources.empty() && !keeps_id(); }
  bool is_new() const { return sources.empty(); }
};

struct History {
  // Every element of the result, ascending id.
  std::vector<Origin> elements;
  // Input elements with no image in the result, ascending.
  std::vector<ElemRef> deleted;

  const Origin* find(ElemId id) const;
  // Result elements without any origin, ascending.
  std::vector<ElemId> created() const;
  // Result elements with a new id inheriting from an input element.
  std::vector<std::pair<ElemId, ElemRef>> inherited() const;
};

struct OpResult {
  Body body;
  History history;
};

}  // namespace host::geom
