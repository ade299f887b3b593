/*
 * Carries the geometry of a model between memory and outside forms: bodies as base64 text,
 * workplanes as JSON, objects as inspection reports and the part tree as a STEP file. Bodies read
 * in bulk go through BodyDecoder in two steps: adding a text decodes a sealed body at once, and
 * finish tries the rest in child processes, decodes them on its own thread and reports the first
 * failure in the order added. The inspection and export functions read the current model through
 * model() and work on parts' global bodies, while the workplane functions handle one object passed
 * in.
 */
#include "host/modelfile_geom.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <optional>
#include <unordered_set>

#include "host/enumeration.hpp"
#include "host/error.hpp"
#include "host/files.hpp"
#include "host/geom/body.hpp"
#include "host/geom/congruence.hpp"
#include "host/geom/frame.hpp"
#include "host/geom/inquiry.hpp"
#include "host/geom/io.hpp"
#include "host/geom/sketch.hpp"
#include "host/json_value.hpp"
#include "host/modelfile.hpp"
#include "host/text.hpp"
#include "host/vec.hpp"

#include "kernel/internal.hpp"

namespace host {

using nlohmann::json;

namespace {

json p2(const Point2& p) { return json::array({p.x, p.y}); }
json p3j(const Point3& p) { return json::array({p.x, p.y, p.z}); }
// at() and get throw on a short array or a value that is no number, which decode_workplane turns
// into a HostError; further entries are ignored.
Point2 p2_from(const json& j) { return {j.at(0).get<double>(), j.at(1).get<double>()}; }
Point3 p3_from(const json& j) { return {j.at(0).get<double>(), j.at(1).get<double>(), j.at(2).get<double>()}; }

// The 2D element kinds as model files name them.
constexpr Enumeration kElementKinds{
    "2D element kind", std::array{Enumerated<geom::ElementKind>{geom::ElementKind::Line, "line"},
                                  Enumerated<geom::ElementKind>{geom::ElementKind::Circle, "circle"},
                                  Enumerated<geom::ElementKind>{geom::ElementKind::Arc, "arc"},
                                  Enumerated<geom::ElementKind>{geom::ElementKind::InfiniteLine, "infinite-line"},
                                  Enumerated<geom::ElementKind>{geom::ElementKind::Text, "text"},
                                  Enumerated<geom::ElementKind>{geom::ElementKind::Vertex, "vertex"}}};

std::string without_load_failed(std::string why) {
  // The prefix is 13 characters long, its trailing space included; a text without it passes
  // unchanged.
  if (why.starts_with("Load failed: ")) why.erase(0, 13);
  return why;
}

}  // namespace

std::string encode_body(const geom::Body& b) { return base64(geom::encode_body(b)); }

// Bad base64 and bad shape data both end as a HostError, so a caller that gets a pointer back
// never gets a null one.
std::shared_ptr<geom::Body> decode_body(const std::string& text) {
  try {
    return std::make_shared<geom::Body>(geom::decode_body(unbase64(text)));
  } catch (const std::exception& e) {
    // "Load failed: " is said by the caller, who names the body and the file.
    throw HostError(without_load_failed(e.what()));
  }
}

// The slots stand in the order of adding, and a slot's index is the number given to the caller, so
// slots are never removed or reordered. A slot without a body is either waiting for finish
// (unchecked) or has failed, with the reason in why.
struct BodyDecoder::Work {
  struct Slot {
    std::string bytes;  // decoded, of a body left for finish
    std::shared_ptr<geom::Body> body;
    bool unchecked = false;  // of unknown origin, left for finish: decoded first in a child process
    bool outside = false;    // decoded, but far outside model space
    bool held_up = false;    // its trial was held up in every attempt
    std::string why;         // the error, if any
  };
  std::vector<Slot> slots;

  // Runs decode, keeping its body or why it failed.
  static void keep(Slot& s, const std::function<std::optional<geom::Body>()>& decode) {
    // An empty result is no error: the slot is left without body or reason, and decode itself has
    // marked it unchecked.
    try {
      if (auto b = decode()) s.body = std::make_shared<geom::Body>(std::move(*b));
    } catch (const geom::OutsideModelSpace& e) {
      // Kept apart from other failures, since finish can report such a body and go on. This
      // handler has to stand before the general one, or the mark would be lost.
      s.outside = true;
      s.why = without_load_failed(e.what());
    } catch (const std::exception& e) {
      s.why = without_load_failed(e.what());
    }
  }

  // Bodies this installation sealed decode here; the others wait for finish.
  // bytes_of: the body's bytes from its text.
  template <class Bytes>
  static void decode(Slot& s, Bytes&& bytes_of) {
    // bytes_of runs inside keep, so text that is not base64 is recorded in the slot too, not
    // thrown out of add.
    keep(s, [&]() -> std::optional<geom::Body> {
      std::string bytes = bytes_of();
      auto b = geom::decode_sealed_body(std::move(bytes));
      if (!b) {
        s.bytes = std::move(bytes);  // left as they were: not sealed here
        s.unchecked = true;
      }
      return b;
    });
  }
};

BodyDecoder::BodyDecoder() : work_(std::make_unique<Work>()) {}

// Defined here because the unique_ptr needs the complete Work to delete it.
BodyDecoder::~BodyDecoder() = default;

// Takes a slot even when decoding fails; the error waits there for finish. The third text added
// gets 2, and its body is entry 2 of what finish returns.
std::size_t BodyDecoder::add(std::string_view text) {
  Work& w = *work_;
  Work::decode(w.slots.emplace_back(), [&] { return unbase64(text); });
  return w.slots.size() - 1;
}

// Text that is not base64 takes no slot, so the numbers of the other bodies do not shift; with add
// it would become a failed slot.
std::optional<std::size_t> BodyDecoder::add_if_base64(std::string_view text) {
  std::optional<std::string> bytes = unbase64_if(text);
  if (!bytes) return std::nullopt;
  Work& w = *work_;
  Work::decode(w.slots.emplace_back(), [&] { return std::move(*bytes); });
  return w.slots.size() - 1;
}

// Gives one entry per slot, in order. If a slot has failed, its index is put in failed before the
// throw; otherwise failed is left alone. A body outside model space gives a null entry and a note
// in outside, or counts as a failure when outside is null. The bodies are moved out of their
// slots.
std::vector<std::shared_ptr<geom::Body>> BodyDecoder::finish(std::size_t& failed, std::vector<Outside>* outside) {
  Work& w = *work_;
  // Bodies of unknown origin are first tried in child processes, which must
  // be forked from one thread: they come now, all in one trial.
  std::vector<std::size_t> unchecked;
  // Runs parallel to unchecked: trial[n] is the text of slot unchecked[n]. The pointers lead into
  // the slots, so none may be added while they are in use.
  std::vector<const std::string*> trial;
  for (std::size_t i = 0; i < w.slots.size(); ++i)
    if (w.slots[i].unchecked) {
      unchecked.push_back(i);
      trial.push_back(&w.slots[i].bytes);
    }
  const geom::Undecodable untried = geom::first_undecodable(trial);
  // An index past the end means that no trial failed.
  if (untried.index < unchecked.size()) {
    Work::Slot& s = w.slots[unchecked[untried.index]];
    s.held_up = untried.held_up;
    s.why = untried.held_up ? geom::kNotChecked : "the shape data is damaged";
    // The bad body and those after it are not decoded, since the loop below throws at that slot at
    // the latest. With unchecked slots 1, 4 and 6 and index 1, slot 4 gets the reason and only
    // slot 1 is decoded; slot 6 is never reached.
    unchecked.resize(untried.index);
  }
  // On this thread, for the reason the class gives.
  for (const std::size_t k : unchecked) {
    Work::Slot& s = w.slots[k];
    // A body that passed its trial can still throw here, so its error is kept in the slot like the
    // others.
    Work::keep(s, [&] { return std::optional<geom::Body>(geom::decode_tried_body(s.bytes)); });
  }
  std::vector<std::shared_ptr<geom::Body>> out;
  out.reserve(w.slots.size());
  for (std::size_t i = 0; i < w.slots.size(); ++i) {
    Work::Slot& s = w.slots[i];
    // Asked before the body is, because an outside slot has none either. The null pointer pushed
    // below keeps the later entries at their own indexes.
    if (s.outside && outside) {
      outside->push_back({i, s.why});
    } else if (!s.body) {
      failed = i;
      // A type of its own lets the caller tell a body that could not be tried from a damaged one.
      if (s.held_up) throw NotChecked(s.why);
      throw HostError(s.why);
    }
    out.push_back(std::move(s.body));
  }
  return out;
}

// The workplane must have both its frame and its sketch. The numeric fields are written for all
// kinds of element, while construction, fillet and text are left out when false or empty;
// decode_workplane fills those in.
json encode_workplane(const Object& wp) {
  json j;
  const geom::Frame& f = *wp.frame;
  j["origin"] = p3j(f.origin());
  j["u"] = p3j(f.u());
  j["v"] = p3j(f.v());
  j["w"] = p3j(f.w());
  j["next_id"] = wp.sketch->next_id();
  json els = json::array();
  for (const auto& e : wp.sketch->elements()) {
    json x;
    x["id"] = e.id;
    x["kind"] = std::string(kElementKinds.name(e.kind));
    if (e.construction) x["construction"] = true;
    if (e.fillet) x["fillet"] = true;
    x["start"] = p2(e.start);
    x["end"] = p2(e.end);
    x["centre"] = p2(e.centre);
    x["radius"] = e.radius;
    x["start_angle"] = e.start_angle;
    x["sweep"] = e.sweep;
    x["direction"] = p2(e.direction);
    if (!e.text.empty()) x["text"] = e.text;
    els.push_back(std::move(x));
  }
  j["elements"] = std::move(els);
  return j;
}

// The frame is replaced before the elements are read, so a throw can leave wp with the new frame
// and its former sketch.
void decode_workplane(Object& wp, const json& j) {
  try {
    // Files from before "w" was stored: the axes as the frame makes them.
    const Point3 o = p3_from(j.at("origin")), u = p3_from(j.at("u")), v = p3_from(j.at("v"));
    wp.frame = std::make_shared<geom::Frame>(j.contains("w") ? geom::Frame::from_stored(o, u, v, p3_from(j.at("w")))
                                                             : geom::Frame::from_axes(o, u, v));
    std::vector<geom::Element> els;
    for (const auto& x : j.at("elements")) {
      geom::Element e;
      e.id = whole_number<geom::ElementId>(x.at("id"), "2D element id");
      e.kind = kElementKinds.from_name(x.at("kind").get<std::string>());
      e.construction = x.value("construction", false);
      e.fillet = x.value("fillet", false);
      e.start = p2_from(x.at("start"));
      e.end = p2_from(x.at("end"));
      e.centre = p2_from(x.at("centre"));
      e.radius = x.at("radius").get<double>();
      e.start_angle = x.at("start_angle").get<double>();
      e.sweep = x.at("sweep").get<double>();
      e.direction = p2_from(x.at("direction"));
      e.text = x.value("text", "");
      els.push_back(std::move(e));
    }
    wp.sketch = std::make_shared<geom::Sketch>(geom::Sketch::restore(std::move(els), whole_number<geom::ElementId>(j.at("next_id"), "next_id")));
  } catch (const HostError&) {
    // Already worded for the user, so it passes as it is; other errors, such as a missing key, get
    // the workplane's name below.
    throw;
  } catch (const std::exception& e) {
    throw HostError("malformed workplane '" + wp.name + "': " + e.what());
  }
}

namespace {

// Takes all attributes, where saving skips those not filed. A key that is not text goes by its
// display form; if two keys read alike, the later one wins.
json attrs_json(const AttrMap& m) {
  json o = json::object();
  for (const auto& [name, rec] : m) {
    json vals = json::object();
    for (const auto& [k, v] : rec.values) vals[k.is_text() ? k.as_text() : to_display(k)] = value_to_json(v);
    o[name] = vals;
  }
  return o;
}

using Box = std::optional<std::pair<gp_Pnt, gp_Pnt>>;

// `body` and `box`: the part's global body and plain box when worked out before.
json inspect_object(const Model& m, const Object& o, bool measure = true, const geom::Body* body = nullptr,
                    const Box* box = nullptr) {
  json j;
  j["path"] = m.pathname(Model::obj_handle(o.id));
  j["kind"] = std::string(obj_kind_name(o.kind));
  j["sysid"] = o.sysid;
  j["color"] = o.color ? json::array({o.color->r, o.color->g, o.color->b}) : json(nullptr);
  json attrs = attrs_json(o.attrs);
  if (o.kind == ObjKind::Part) {
    json contents_attrs = attrs_json(o.contents->attrs);
    // On a shared name the contents' attribute replaces the object's own.
    for (auto it = contents_attrs.begin(); it != contents_attrs.end(); ++it) attrs[it.key()] = it.value();
    j["wire"] = o.wire;
    const geom::Body b = body ? *body : kernel::global_body(o);
    if (!b.empty()) {
      j["faces"] = geom::elements(b, SelType::Face).size();
      j["edges"] = geom::elements(b, SelType::Edge3d).size();
      if (!o.wire) {
        // Without measure no volume is worked out: one already known is given, else the key is
        // left out.
        if (measure) j["volume"] = geom::volume(b);
        else if (const auto v = geom::measured_volume(b)) j["volume"] = *v;
        if (const Box bx = !measure ? std::nullopt : box ? *box : geom::plain_box(b)) {
          j["box"] = json::array({json::array({bx->first.X(), bx->first.Y(), bx->first.Z()}),
                                  json::array({bx->second.X(), bx->second.Y(), bx->second.Z()})});
        }
      }
      json elems = json::object();
      for (const auto& [id, am] : o.contents->elem_attrs.view()) {
        // Attributes can be held for ids the body does not have; contains is asked before kind for
        // that reason.
        if (am.empty() || !b.contains(id)) continue;
        auto k = b.kind(id);
        json e;
        e["kind"] = k == geom::ElemKind::Face ? "face" : k == geom::ElemKind::Edge ? "edge" : "vertex";
        e["attributes"] = attrs_json(am);
        if (auto n = o.contents->elem_names.view().find(id); n != o.contents->elem_names.view().end())
          e["name"] = n->second;
        elems[std::to_string(id)] = e;
      }
      // Picks up elements that have a name but no attributes: these get the name alone, without a
      // kind.
      for (const auto& [id, n] : o.contents->elem_names.view()) {
        if (elems.contains(std::to_string(id)) || !b.contains(id)) continue;
        elems[std::to_string(id)] = json{{"name", n}};
      }
      if (!elems.empty()) j["elements"] = elems;
    } else {
      // An empty part, wire or not, reports zeros and has no box or elements.
      j["faces"] = 0;
      j["edges"] = 0;
      j["volume"] = 0.0;
    }
  }
  if (o.kind == ObjKind::Workplane) {
    j["origin"] = p3j(o.frame->origin());
    j["u"] = p3j(o.frame->u());
    j["v"] = p3j(o.frame->v());
    j["elements_2d"] = o.sketch->elements().size();
  }
  j["attributes"] = attrs;
  return j;
}

}  // namespace

json inspect_model() try {
  const Model& m = model();
  // The volumes first, each body once and all of them on all cores.
  std::vector<const geom::Body*> bodies;
  // Parts can share one body: ten placings of it are measured once.
  std::unordered_set<const geom::Body*> seen;
  for (const Handle& h : m.tree(m.root()))
    if (const Object* o = m.get(h); o->kind == ObjKind::Part && !o->wire && o->contents && o->contents->body &&
                                    seen.insert(o->contents->body.get()).second)
      bodies.push_back(o->contents->body.get());
  geom::measure_volumes(bodies);
  // The parts' boxes on all cores too.
  std::vector<const Object*> objects;
  std::vector<geom::Body> globals;
  std::vector<const geom::Body*> solids;
  for (const Handle& h : m.tree(m.root()))
    if (const Object* o = m.get(h); o->kind != ObjKind::Root) objects.push_back(o);
  // Needed for more than speed: solids points into globals, and a reallocation would leave those
  // pointers dangling.
  globals.reserve(objects.size());
  for (const Object* o : objects) {
    // Objects that are no parts get an empty body, so that globals[i] belongs to objects[i].
    globals.push_back(o->kind == ObjKind::Part ? kernel::global_body(*o) : geom::Body());
    if (o->kind == ObjKind::Part && !o->wire && !globals.back().empty()) solids.push_back(&globals.back());
  }
  const std::vector<Box> boxes = geom::plain_boxes(solids);
  json objs = json::array();
  for (std::size_t i = 0, k = 0; i < objects.size(); ++i) {
    const Object& o = *objects[i];
    // Must be the same test as the one that filled solids, since k moves on only for those. With a
    // workplane, a part, a wire part and a part, the second object takes boxes[0] and the fourth
    // boxes[1].
    const bool solid = o.kind == ObjKind::Part && !o.wire && !globals[i].empty();
    objs.push_back(inspect_object(m, o, true, &globals[i], solid ? &boxes[k++] : nullptr));
  }
  return json{{"objects", objs},
              {"current_part", m.current_part() ? json(m.pathname(m.current_part())) : json(nullptr)},
              {"current_workplane", m.current_wp() ? json(m.pathname(m.current_wp())) : json(nullptr)}};
} catch (...) {
  rethrow_kernel_failure("The model cannot be inspected");
}

json inspect_object(const Handle& h, bool measure) try {
  const Model& m = model();
  const Object* o = m.get(h);
  // A handle without an object, or the root's, gives JSON null instead of an error.
  if (!o || o->kind == ObjKind::Root) return nullptr;
  return inspect_object(m, *o, measure);
} catch (...) {
  rethrow_kernel_failure("The object cannot be inspected");
}

void export_step(const std::string& path, bool overwrite_read_only) try {
  // Asked first, so that a refusal comes before the shapes are gathered.
  check_replaceable(path, overwrite_read_only);
  const Model& m = model();
  // A std::function, because the lambda calls itself by name for the children.
  std::function<geom::StepNode(const Object&)> node = [&](const Object& o) {
    geom::StepNode n;
    n.name = o.name;
    if (o.kind == ObjKind::Part) {
      geom::Body b = kernel::global_body(o);
      // The shape is already in global position, so no placement goes with the node. A wire or
      // empty part keeps its node, for its name and children, but has no shape.
      if (!b.empty() && !o.wire) n.shape = b.shape();
      // What the model page shows: the part's colour and its faces' own.
      const Color c = shown_color(o);
      n.color = std::array<double, 3>{c.r, c.g, c.b};
      if (n.shape)
        for (const auto& [id, attrs] : o.contents->elem_attrs.view()) {
          if (b.kind(id) != geom::ElemKind::Face) continue;
          const Value rgb = m.attribute_value(kernel::elem_handle(o, id), "FACE_COLOR", "RGB");
          // Red, green and blue come as the x, y and z of a point; a face without such a value
          // adds no colour of its own.
          if (const Point3* p = rgb.point3_if()) n.face_colors.push_back({b.element(id), {p->x, p->y, p->z}});
        }
    }
    for (auto c : o.children) {
      const Object* x = m.get(c);
      // Other kinds are left out together with all that stands below them, as only parts and
      // assemblies are descended into.
      if (x->kind == ObjKind::Part || x->kind == ObjKind::Assembly) n.children.push_back(node(*x));
    }
    return n;
  };
  geom::StepNode root = node(*m.get(m.root()));
  root.name = "Fluvane";
  geom::write_step(root, path);
} catch (...) {
  rethrow_kernel_failure("STEP file '" + path + "' cannot be written");
}

}  // namespace host
