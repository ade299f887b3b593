// Model files. One JSON document, versioned:
//   {"format": "fluvane-model", "version": 1, "next_sysid": n,
//    "current_part": sysid|null, "current_wp": sysid|null, "last_placed": sysid (when a part was placed),
//    "contents": [ {body, attrs, elem_attrs, elem_names, coord_systems, read_only} ... ],
//    "tree": {root object with "children": [...]},
//    "windows": [ the shown dialog shells (the colour legend): [ {id, kind, parent, title, color} ... ] ]}
// Part instances refer to their contents by index, so share copies stay
// shared. Geometry is OpenCASCADE binary B-rep with the element-id table,
// base64 encoded (see geom_io). Only attributes filed with :sd-file are saved.
// Here the reading; the writing is modelfile_save.cpp's.
#include "host/modelfile.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "host/error.hpp"
#include "host/json_value.hpp"
#include "host/model.hpp"
#include "host/text.hpp"
#include "host/modelfile_geom.hpp"
#include "host/shells.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "host/modelfile_text.hpp"
#include "modelfile_internal.hpp"
#include "kernel/internal.hpp"

namespace host {

using nlohmann::json;

using namespace model_file;

namespace {

AttrMap attrs_from_json(const json& j) {
  AttrMap m;
  if (j.is_null()) return m;
  if (!j.is_object()) throw HostError("attributes are not an object");
  for (const auto& [name, rec] : j.items()) {
    AttrRecord r;
    for (const auto& kv : rec.at("values")) {
      if (!kv.is_array() || kv.size() != 2) throw HostError("malformed attribute '" + without_controls(name) + "'");
      r.values.emplace_back(value_from_json(kv[0]), value_from_json(kv[1]));
    }
    r.on_copy = rec.value("on_copy", true);
    r.values.share(name);
    m.emplace(name, std::move(r));
  }
  return m;
}

std::uint64_t id_key(const std::string& s) {
  std::size_t n = 0;
  unsigned long long v = 0;
  try {
    v = std::stoull(s, &n);
  } catch (const std::exception&) {
    n = 0;
  }
  if (n != s.size() || s.empty()) throw HostError("malformed element id '" + without_controls(s) + "'");
  return v;
}

std::map<std::uint64_t, AttrMap> elem_attrs_from_json(const json& j) {
  std::map<std::uint64_t, AttrMap> m;
  if (j.is_null()) return m;
  for (const auto& [k, v] : j.items()) m[id_key(k)] = attrs_from_json(v);
  return m;
}

// A stored value that is sound but lies outside model space.
struct OutsideSpace : HostError {
  using HostError::HostError;
};

// A point of a part's contents, in their own coordinates.
Point3 point_from(const json& j) {
  if (!j.is_array() || j.size() != 3) throw HostError("malformed point");
  const Point3 p{j[0].get<double>(), j[1].get<double>(), j[2].get<double>()};
  if (!within_reach(p)) throw OutsideSpace(outside_model_space("point " + to_display(p)));
  return p;
}

// The kind of an object below the root: any but the root's.
ObjKind kind_from(const std::string& s) {
  const ObjKind k = kObjKinds.from_name(s);
  if (k == ObjKind::Root) throw HostError(kObjKinds.unknown(s));
  return k;
}

struct Loader {
  Model& m;
  std::string file;
  std::vector<std::shared_ptr<PartContents>> contents;
  // What lies outside model space is left out alone, and said once the file
  // has loaded: per contents entry why its body was left out, and the notes.
  std::map<std::size_t, std::string> outside_bodies;
  std::vector<std::string> notes;
  // Bodies decode as the reading meets them: per contents entry its index
  // in the decoder (-1 for none yet), and per body its entry.
  BodyDecoder decoder;
  std::vector<std::ptrdiff_t> decoding;
  std::vector<std::size_t> owner;

  void decode(std::size_t entry, std::string_view text) { placed(entry, decoder.add(text)); }
  // The same for a text of base64 digits throughout; false (nothing decoded) for any other.
  bool decode_if_base64(std::size_t entry, std::string_view text) {
    const std::optional<std::size_t> at = decoder.add_if_base64(text);
    if (at) placed(entry, *at);
    return at.has_value();
  }
  void placed(std::size_t entry, std::size_t at) {
    if (decoding.size() <= entry) decoding.resize(entry + 1, -1);
    owner.push_back(entry);
    decoding[entry] = static_cast<std::ptrdiff_t>(at);
  }

  // Entries read straight from the text (see quick_entry), by index.
  std::vector<bool> quick;

  // A contents entry as the saver writes it (its keys in their order, its
  // texts without escapes, no coordinate systems) read straight from the
  // text into its contents: building and freeing the document of 10,000
  // entries was a fifth of a load. Anything else, or anything the document's
  // reading would refuse, answers false and leaves the entry to it.
  bool quick_entry(std::size_t i, JsonCursor& c) {
    auto pc = std::make_shared<PartContents>();
    if (!c.eat('{') || !c.key("attrs") || !quick_attrs(c, pc->attrs, 3) || !c.eat(',') || !c.key("body")) return false;
    c.skip_space();
    // A body's text is read as its digits, which hold no quote, escape or
    // control character: any other text goes to the document's reading.
    std::optional<std::string_view> body;
    if (c.next() == 'n') {
      if (!c.value(0).is_null()) return false;
    } else if (!(body = c.quoted_run())) {
      return false;
    }
    if (!c.eat(',') || !c.key("coord_systems") || !c.eat('{') || !c.eat('}') || !c.eat(',') || !c.key("elem_attrs"))
      return false;
    if (!quick_by_id(c, [&](std::uint64_t id) { return quick_attrs(c, pc->elem_attrs.edit()[id], 4); })) return false;
    if (!c.eat(',') || !c.key("elem_names")) return false;
    if (!quick_by_id(c, [&](std::uint64_t id) {
          const auto name = c.plain_text();
          if (!name || first_refused_control(*name)) return false;
          pc->elem_names.edit()[id] = std::string(*name);
          return true;
        }))
      return false;
    if (!c.eat(',') || !c.key("next_cs_id")) return false;
    c.skip_space();
    const char n = c.next();
    if (n < '0' || n > '9') return false;
    const json next = c.number();
    if (!next.is_number_unsigned() || !c.eat(',') || !c.key("read_only")) return false;
    c.skip_space();
    const char b = c.next();
    if (b != 't' && b != 'f') return false;
    const json read_only = c.value(0);
    if (!read_only.is_boolean() || !c.eat('}')) return false;
    pc->next_cs_id = next.get<std::uint64_t>();
    pc->read_only = read_only.get<bool>();
    if (body && !decode_if_base64(i, *body)) return false;
    if (contents.size() <= i) contents.resize(i + 1);
    if (quick.size() <= i) quick.resize(i + 1);
    contents[i] = std::move(pc);
    quick[i] = true;
    return true;
  }

  // An object keyed by element ids as the saver writes them (in text order,
  // no leading zeros), each member read by `member`.
  template <class Member>
  static bool quick_by_id(JsonCursor& c, Member&& member) {
    if (!c.eat('{')) return false;
    if (c.eat('}')) return true;
    std::string_view last;
    do {
      const auto key = c.plain_text();
      if (!key || key->empty() || key->size() > 19 || (*key)[0] < '1' || (*key)[0] > '9' || (!last.empty() && *key <= last))
        return false;
      std::uint64_t id = 0;
      for (const char d : *key) {
        if (d < '0' || d > '9') return false;
        id = id * 10 + static_cast<std::uint64_t>(d - '0');
      }
      if (!c.eat(':') || !member(id)) return false;
      last = *key;
    } while (c.eat(','));
    return c.eat('}');
  }

  // Records read lately, each with its text: the same text at the same
  // depth under the same name reads as the same record, so it is taken again
  // without reading its values (a run's parts mostly hold the same records).
  struct RecentRecord {
    std::string_view name, text;
    int depth = 0;
    AttrRecord record;
  };
  std::array<RecentRecord, 8> recent_records;
  std::size_t next_recent = 0;

  // Attribute records as the saver writes them, their names in text order;
  // `depth`: the records' depth in the document.
  bool quick_attrs(JsonCursor& c, AttrMap& m, int depth) {
    if (!c.eat('{')) return false;
    if (c.eat('}')) return true;
    std::string_view last;
    do {
      const auto name = c.plain_text();
      if (!name || (!last.empty() && *name <= last) || (last.empty() && name->empty())) return false;
      if (!c.eat(':')) return false;
      const char* const start = c.pos();
      const std::string_view rest(start, static_cast<std::size_t>(c.end() - start));
      const auto seen = std::find_if(recent_records.begin(), recent_records.end(), [&](const RecentRecord& r) {
        return !r.text.empty() && r.depth == depth && r.name == *name && rest.starts_with(r.text);
      });
      if (seen != recent_records.end()) {
        c.go(start + seen->text.size());
        m.emplace(std::string(*name), seen->record);
        last = *name;
        continue;
      }
      if (!c.eat('{') || !c.key("on_copy")) return false;
      c.skip_space();
      if (c.next() != 't' && c.next() != 'f') return false;
      const json on_copy = c.value(0);
      if (!on_copy.is_boolean() || !c.eat(',') || !c.key("values") || !c.eat('[')) return false;
      // Read into pairs the thread keeps, copied once at their size when no
      // record lately read holds the same (a run's parts mostly do).
      thread_local PList pairs;
      pairs.clear();
      if (!c.eat(']')) {
        do {
          Value k, v;
          if (!c.eat('[') || !quick_value(c, k, depth + 4) || !c.eat(',') || !quick_value(c, v, depth + 4) || !c.eat(']'))
            return false;
          pairs.emplace_back(std::move(k), std::move(v));
        } while (c.eat(','));
        if (!c.eat(']')) return false;
      }
      if (!c.eat('}')) return false;
      AttrRecord r;
      r.on_copy = on_copy.get<bool>();
      r.values = AttrValues::shared(*name, pairs);
      recent_records[next_recent++ % recent_records.size()] =
          RecentRecord{*name, std::string_view(start, static_cast<std::size_t>(c.pos() - start)), depth, r};
      m.emplace(std::string(*name), std::move(r));
      last = *name;
    } while (c.eat(','));
    return c.eat('}');
  }

  // A stored value at the depth given (below its record, its values and its
  // pair); false where value_from_json would refuse it.
  static bool quick_value(JsonCursor& c, Value& out, int depth) {
    c.skip_space();
    if (c.next() == '"') {
      if (const auto t = c.plain_text()) {
        out = Value(std::string(*t));
        return true;
      }
    }
    try {
      out = value_from_json(c.value(depth));
      return true;
    } catch (const HostError&) {
      return false;
    }
  }

  // How an object is shown and kept, as the tree's two readings take it.
  struct Shown {
    std::optional<Color> color;
    bool color_off = false, semi_trans = false, read_only = false, made_by_command = false, own_use = false;
  };
  static void show(Object& o, const Shown& s) {
    o.color = s.color;
    o.display.color_off = s.color_off;
    o.display.semi_trans = s.semi_trans;
    o.instance_read_only = s.read_only;
    // Only an assembly is a command's own.
    o.made_by_command = o.kind == ObjKind::Assembly && s.made_by_command;
    o.own_use = o.made_by_command && s.own_use;
  }

  // The tree as the saver writes it (objects of the root, assemblies and
  // parts, their keys in their order, their texts without escapes), read
  // straight from the text in the order its objects are made: building and
  // reading the document of 10,000 parts was a tenth of a load. Anything else
  // answers false and leaves the tree to the document's reading, which then
  // makes the same model or gives the same refusal.
  struct QuickObject {
    std::size_t parent = 0;
    ObjKind kind = ObjKind::Root;
    std::string_view name, sysid;
    AttrMap attrs;
    Shown shown;
    bool wire = false;
    std::uint64_t contents = 0;
    std::optional<std::array<double, 12>> placement;
  };
  std::vector<QuickObject> quick_tree;

  bool quick_tree_from(JsonCursor& c) {
    quick_tree.clear();
    if (quick_object(c, 0, 0)) return true;
    quick_tree.clear();
    return false;
  }

  // The numbers of a list of n.
  static bool quick_reals(JsonCursor& c, double* out, std::size_t n) {
    if (!c.eat('[')) return false;
    for (std::size_t i = 0; i < n; ++i) {
      if (i && !c.eat(',')) return false;
      c.skip_space();
      const char d = c.next();
      if (d != '-' && (d < '0' || d > '9')) return false;
      out[i] = c.number().get<double>();
    }
    return c.eat(']');
  }
  static bool quick_bool(JsonCursor& c, bool& out) {
    c.skip_space();
    if (c.next() != 't' && c.next() != 'f') return false;
    const json b = c.value(0);
    if (!b.is_boolean()) return false;
    out = b.get<bool>();
    return true;
  }

  // The object at the cursor, `level` below the root, its parent's index given.
  bool quick_object(JsonCursor& c, std::size_t parent, int level) {
    if (level > Model::kMaxDepth) return false;
    const std::size_t at = quick_tree.size();
    quick_tree.emplace_back().parent = parent;
    const int depth = 1 + 2 * level;  // in the document
    if (!c.eat('{') || !c.key("attrs") || !quick_attrs(c, quick_tree[at].attrs, depth + 1)) return false;
    if (!c.eat(',')) return false;
    if (c.key("children")) {
      if (!c.eat('[')) return false;
      if (!c.eat(']')) {
        do {
          if (!quick_object(c, at, level + 1)) return false;
        } while (c.eat(','));
        if (!c.eat(']')) return false;
      }
      if (!c.eat(',')) return false;
    }
    QuickObject& o = quick_tree[at];
    if (c.key("color")) {
      double rgb[3];
      if (!quick_reals(c, rgb, 3) || !c.eat(',')) return false;
      o.shown.color = Color{rgb[0], rgb[1], rgb[2]};
    }
    if (c.key("color_off") && (!quick_bool(c, o.shown.color_off) || !c.eat(','))) return false;
    const bool part = c.key("contents");
    if (part) {
      c.skip_space();
      if (c.next() < '0' || c.next() > '9') return false;
      const json n = c.number();
      if (!n.is_number_unsigned() || !c.eat(',')) return false;
      o.contents = n.get<std::uint64_t>();
    }
    if (!c.key("kind")) return false;
    const auto kind = c.plain_text();
    if (!kind) return false;
    if (level == 0 && *kind == obj_kind_name(ObjKind::Root)) o.kind = ObjKind::Root;
    else if (level > 0 && !part && *kind == obj_kind_name(ObjKind::Assembly)) o.kind = ObjKind::Assembly;
    else if (level > 0 && part && *kind == obj_kind_name(ObjKind::Part)) o.kind = ObjKind::Part;
    else return false;
    if (!c.eat(',')) return false;
    if (c.key("made_by_command") && (!quick_bool(c, o.shown.made_by_command) || !c.eat(','))) return false;
    if (!c.key("name")) return false;
    const auto name = c.plain_text();
    if (!name || !c.eat(',')) return false;
    o.name = *name;
    if (c.key("own_use") && (!quick_bool(c, o.shown.own_use) || !c.eat(','))) return false;
    if (c.key("placement")) {
      std::array<double, 12> p;
      if (!part || !quick_reals(c, p.data(), 12) || !c.eat(',')) return false;
      o.placement = p;
    }
    if (c.key("read_only") && (!quick_bool(c, o.shown.read_only) || !c.eat(','))) return false;
    if (c.key("semi_trans") && (!quick_bool(c, o.shown.semi_trans) || !c.eat(','))) return false;
    if (!c.key("sysid")) return false;
    const auto sysid = c.plain_text();
    if (!sysid) return false;
    o.sysid = *sysid;
    if (part && (!c.eat(',') || !c.key("wire") || !quick_bool(c, o.wire))) return false;
    return c.eat('}');
  }

  // Makes the objects of the tree read quick, in their order, each as
  // `object` and `fill` make it from the document.
  void make_quick_tree() {
    std::vector<Handle> made(quick_tree.size());
    made[0] = m.root();
    for (std::size_t i = 0; i < quick_tree.size(); ++i) {
      QuickObject& q = quick_tree[i];
      if (i) made[i] = m.create_loaded(made[q.parent], q.kind, q.name, q.sysid);
      Object& o = *m.get(made[i]);
      o.attrs = std::move(q.attrs);
      show(o, q.shown);
      if (o.kind != ObjKind::Part) continue;
      o.wire = q.wire;
      take_contents(o, q.contents);
      if (q.placement) place(o, *q.placement);
    }
  }

  // A part's contents by their index in the file.
  void take_contents(Object& o, std::uint64_t idx) {
    if (idx >= contents.size()) throw HostError("part '" + without_controls(o.name) + "' names missing contents");
    o.contents = contents[idx];
  }

  // A part's placement, its rotation's nine numbers then its translation's three.
  void place(Object& o, const std::array<double, 12>& p) {
    Placement read;
    for (std::size_t i = 0; i < 9; ++i) read.r[i] = p[i];
    for (std::size_t i = 0; i < 3; ++i) read.t[i] = p[9 + i];
    // A zero row, a shear or a mirror is no place a part can stand.
    if (!is_rotation(read.r))
      throw HostError("malformed placement of '" + without_controls(o.name) + "': its turn is not a rotation");
    if (!read.is_rigid()) throw HostError("malformed placement of '" + without_controls(o.name) + "'");
    // A turn written to 12 or 13 digits (as another tool may write it) is a
    // rotation only to them, and OpenCASCADE moves no shape by it: it is made
    // one to the last bits, so that a model that loads can be shown and exported.
    if (!kernel::moves_shapes(kernel::trsf_of(read))) read.r = nearest_rotation(read.r);
    if (!kernel::moves_shapes(kernel::trsf_of(read)))
      throw HostError("malformed placement of '" + without_controls(o.name) + "': its turn is not a rotation");
    o.placement = read;
    const Point3 at{read.t[0], read.t[1], read.t[2]};
    // Where the part lies is known once its body is read.
    if (!in_model_space(at)) far_placed.push_back(Model::obj_handle(o.id));
  }

  void read_contents(const json& arr) {
    if (!arr.is_array()) throw HostError("contents are not a list");
    contents.resize(arr.size());
    for (std::size_t i = 0; i < arr.size(); ++i) {
      if (i < quick.size() && quick[i]) continue;
      const json& cj = arr[i];
      auto c = std::make_shared<PartContents>();
      const json& b = cj.at("body");
      // A text the file's reader handed over already reads here as "".
      if (!b.is_null() && (i >= decoding.size() || decoding[i] < 0)) decode(i, b.get<std::string>());
      c->attrs = attrs_from_json(cj.at("attrs"));
      c->elem_attrs = elem_attrs_from_json(cj.at("elem_attrs"));
      for (const auto& [k, v] : cj.at("elem_names").items()) {
        std::string name = v.get<std::string>();
        if (const auto ch = first_refused_control(name))
          throw HostError("the element name '" + without_controls(name) + "' holds " + control_character_name(*ch));
        c->elem_names.edit()[id_key(k)] = std::move(name);
      }
      for (const auto& [k, v] : cj.at("coord_systems").items()) {
        const std::uint64_t id = id_key(k);
        try {
          const CoordSys cs{point_from(v.at("o")), point_from(v.at("u")), point_from(v.at("v")), point_from(v.at("w"))};
          if (!is_rotation({cs.u.x, cs.u.y, cs.u.z, cs.v.x, cs.v.y, cs.v.z, cs.w.x, cs.w.y, cs.w.z}))
            throw HostError("malformed coordinate system " + std::to_string(id) + " of body " + std::to_string(i + 1));
          c->coord_systems.edit()[id] = cs;
        } catch (const OutsideSpace& e) {
          notes.push_back("Coordinate system " + std::to_string(id) + " of body " + std::to_string(i + 1) + " of " +
                          file + " was not loaded: " + e.what());
        }
      }
      c->next_cs_id = whole_number<std::uint64_t>(cj.at("next_cs_id"), "next_cs_id");
      c->read_only = cj.at("read_only").get<bool>();
      contents[i] = std::move(c);
    }
  }

  // Waits for the bodies and gives each to its contents; a body far outside
  // model space is left out.
  void attach_bodies() {
    std::vector<std::shared_ptr<geom::Body>> bodies;
    std::vector<BodyDecoder::Outside> outside;
    std::size_t failed = 0;
    try {
      bodies = decoder.finish(failed, &outside);
    } catch (const BodyDecoder::NotChecked& e) {
      throw HostError("body " + std::to_string(owner[failed] + 1) + " of " + file + " was not loaded (" + e.what() + ")");
    } catch (const HostError& e) {
      throw HostError("body " + std::to_string(owner[failed] + 1) + " of " + file + " is damaged (" + e.what() + ")");
    }
    for (const auto& o : outside) outside_bodies[owner[o.index]] = o.why;
    for (std::size_t i = 0; i < contents.size() && i < decoding.size(); ++i)
      if (decoding[i] >= 0) contents[i]->body = bodies[static_cast<std::size_t>(decoding[i])];
  }

  // Parts placed far from their contents that lie outside model space stay,
  // at their contents' own place and without geometry (after attach_bodies).
  std::vector<Handle> far_placed;
  void place_far_parts() {
    for (const Handle& h : far_placed) {
      Object& o = *m.get(h);
      if (lies_in_model_space(o.contents.get(), o.placement)) continue;
      const Point3 at{o.placement.get().t[0], o.placement.get().t[1], o.placement.get().t[2]};
      notes.push_back("Part '" + without_controls(m.pathname(h)) + "' of " + file +
                      " was loaded without its geometry: " + outside_model_space("its placement " + to_display(at)));
      auto bare = std::make_shared<PartContents>(*o.contents);
      bare->body = nullptr;
      o.contents = std::move(bare);
      o.placement = Placement{};
    }
    far_placed.clear();
  }

  // Names the parts whose geometry was left out (after attach_bodies, with
  // the tree loaded).
  void note_outside_parts() {
    for (const Handle& h : m.tree(m.root())) {
      const Object* o = m.get(h);
      if (o->kind != ObjKind::Part) continue;
      for (const auto& [entry, why] : outside_bodies)
        if (entry < contents.size() && o->contents == contents[entry])
          notes.push_back("Part '" + without_controls(m.pathname(h)) + "' of " + file +
                          " was loaded without its geometry: " + why);
    }
  }

  void object(const Handle& owner, const json& j) {
    ObjKind k = kind_from(j.at("kind").get<std::string>());
    const std::string name = j.at("name").get<std::string>();
    if (k == ObjKind::Workplane) {
      const json& origin = j.at("workplane").at("origin");
      if (!origin.is_array() || origin.size() != 3) throw HostError("malformed workplane '" + without_controls(name) + "'");
      const Point3 o{origin[0].get<double>(), origin[1].get<double>(), origin[2].get<double>()};
      if (!in_model_space(o)) {
        notes.push_back("Workplane '" + without_controls(m.pathname(owner) + (m.pathname(owner) == "/" ? "" : "/") + name) +
                        "' of " + file + " was not loaded: " + outside_model_space("its origin " + to_display(o)));
        return;
      }
    }
    Handle h = m.create_loaded(owner, k, name, j.at("sysid").get<std::string>());
    Object* o = m.get(h);
    fill(*o, j);
    if (j.contains("children"))
      for (const auto& c : j.at("children")) object(h, c);
  }

  void fill(Object& o, const json& j) {
    o.attrs = attrs_from_json(j.at("attrs"));
    Shown shown;
    if (j.contains("color")) {
      const auto& c = j.at("color");
      shown.color = Color{c.at(0).get<double>(), c.at(1).get<double>(), c.at(2).get<double>()};
    }
    shown.color_off = j.value("color_off", false);
    shown.semi_trans = j.value("semi_trans", false);
    shown.read_only = j.value("read_only", false);
    shown.made_by_command = j.value("made_by_command", false);
    shown.own_use = j.value("own_use", false);
    show(o, shown);
    if (o.kind == ObjKind::Part) {
      o.wire = j.at("wire").get<bool>();
      take_contents(o, whole_number<std::size_t>(j.at("contents"), "contents index"));
      if (j.contains("placement")) {
        const auto& p = j.at("placement");
        if (!p.is_array() || p.size() != 12) throw HostError("malformed placement of '" + without_controls(o.name) + "'");
        std::array<double, 12> numbers;
        for (std::size_t i = 0; i < 12; ++i) numbers[i] = p[i].get<double>();
        place(o, numbers);
      }
    }
    if (o.kind == ObjKind::Workplane) {
      decode_workplane(o, j.at("workplane"));
      o.elem2d_attrs = elem_attrs_from_json(j.at("elem2d_attrs"));
    }
    if (o.kind == ObjKind::Annotation) {
      Value a = value_from_json(j.at("annotation"));
      if (a.is_plist()) o.annotation = a.as_plist();
    }
  }
};

std::vector<std::vector<Control>> windows_from_json(const json& j) {
  std::vector<std::vector<Control>> out;
  for (const json& w : j) {
    auto& controls = out.emplace_back();
    std::set<std::string> ids;
    for (const json& c : w) {
      Control k{c.at("id").get<std::string>(), kControlKinds.from_name(c.at("kind").get<std::string>()),
                c.at("parent").get<std::string>(), c.at("title").get<std::string>(), c.at("color").get<std::string>(), {}};
      // Parents come first, so that showing the window cannot fail half-way.
      if (k.id.empty() || ids.count(k.id) || (!k.parent.empty() && !ids.count(k.parent)))
        throw HostError("window control '" + k.id + "' is out of order");
      ids.insert(k.id);
      controls.push_back(std::move(k));
    }
    if (std::none_of(controls.begin(), controls.end(), [](const Control& c) { return c.kind == ControlKind::Shell; }))
      throw HostError("a window without its shell");
  }
  return out;
}

// A loaded model's windows replace the ones of the same names and are shown.
void show_windows(const std::vector<std::vector<Control>>& windows) {
  for (const auto& controls : windows) {
    for (const Control& c : controls) shells().destroy(c.id);
    for (const Control& c : controls) shells().add(c);
    for (const Control& c : controls)
      if (c.kind == ControlKind::Shell) shells().show(c.id, true);
  }
}

}  // namespace

void load_model(const std::string& path) {
  use_model_key(false);
  // In one block, the size known and nothing written in it first: the text
  // is tens of megabytes for a plant.
  std::unique_ptr<char[]> block;
  const std::size_t size = read_regular_file(path, kModelFileLimit, block, "Cannot read model file '" + path + "'");
  const std::string_view text(block.get(), size);
  Model fresh;
  std::vector<std::vector<Control>> windows;
  std::vector<std::string> notes;
  try {
    Loader l{fresh, path, {}};
    std::optional<json> parsed =
        parse_model_text(text, [&](std::size_t entry, std::string_view body) { l.decode(entry, body); },
                         [&](std::size_t entry, JsonCursor& c) { return l.quick_entry(entry, c); },
                         [&](JsonCursor& c) { return l.quick_tree_from(c); });
    // A text refused there is no JSON or nests too deep: the depth check, then
    // nlohmann's parser, throws the error at its place (the reader itself
    // refuses what nests too deep, so a good file is not scanned twice).
    json doc = parsed ? std::move(*parsed) : parse_json(text);
    if (!doc.is_object() || doc.value("format", "") != kFormat)
      throw HostError("not a Fluvane model file");
    const int version = whole_number<int>(doc.at("version"), "version");
    if (version != kVersion)
      throw HostError("model file version " + std::to_string(version) + " is not supported (this host reads " +
                      std::to_string(kVersion) + ")");
    l.read_contents(doc.at("contents"));
    const json& root = doc.at("tree");
    if (!l.quick_tree.empty()) {
      l.make_quick_tree();
    } else {
      if (kObjKinds.find(root.value("kind", std::string())) != ObjKind::Root) throw HostError("the tree has no root");
      l.fill(*fresh.get(fresh.root()), root);
      if (root.contains("children"))
        for (const auto& c : root.at("children")) l.object(fresh.root(), c);
    }
    if (!fresh.set_next_sysid(whole_number<std::uint64_t>(doc.at("next_sysid"), "next_sysid")))
      throw HostError("\"next_sysid\" leaves no object id to draw");
    if (doc.at("current_part").is_string())
      fresh.set_current_part(fresh.find_by_sysid(doc.at("current_part").get<std::string>()));
    // The designer goes on where the part placed last stands; a file without it, at its current part.
    fresh.note_placed(doc.contains("last_placed") && doc.at("last_placed").is_string()
                          ? fresh.find_by_sysid(doc.at("last_placed").get<std::string>())
                          : fresh.current_part());
    if (doc.at("current_wp").is_string())
      fresh.set_current_wp(fresh.find_by_sysid(doc.at("current_wp").get<std::string>()));
    if (doc.contains("windows")) windows = windows_from_json(doc.at("windows"));
    l.attach_bodies();
    l.place_far_parts();
    // A file may hold a body that reads back invalid where its part stands.
    kernel::check_kept_parts(l.m);
    l.note_outside_parts();
    notes = std::move(l.notes);
  } catch (const HostError& e) {
    throw HostError("Model file '" + path + "' cannot be loaded: " + e.what());
  } catch (const std::exception& e) {
    throw HostError("Model file '" + path + "' is corrupt or truncated: " + e.what());
  } catch (...) {
    rethrow_kernel_failure("Model file '" + path + "' cannot be loaded");
  }
  model() = std::move(fresh);
  show_windows(windows);
  for (const std::string& n : notes) show_warning(n);
}


Handle read_package(const std::string& path) {
  use_model_key(false);
  std::unique_ptr<char[]> block;
  const std::size_t size = read_regular_file(path, kModelFileLimit, block, "Cannot read package file '" + path + "'");
  const std::string_view text(block.get(), size);
  // Read into a scratch model first, so that a bad file changes nothing.
  Model scratch;
  Handle loaded;
  try {
    json doc = parse_json(text);
    if (!doc.is_object() || doc.value("format", "") != kPackageFormat) throw HostError("not a Fluvane package file");
    const int version = whole_number<int>(doc.at("version"), "version");
    if (version != kPackageVersion)
      throw HostError("package version " + std::to_string(version) + " is not supported (this host reads " +
                      std::to_string(kPackageVersion) + ")");
    Loader l{scratch, path, {}};
    l.read_contents(doc.at("contents"));
    l.attach_bodies();
    const json& pj = doc.at("part");
    if (kind_from(pj.at("kind").get<std::string>()) != ObjKind::Part) throw HostError("the package holds no part");
    loaded = scratch.create_loaded(scratch.root(), ObjKind::Part, pj.at("name").get<std::string>(),
                                   pj.at("sysid").get<std::string>());
    l.fill(*scratch.get(loaded), pj);
    l.place_far_parts();
    // A file may hold a body that reads back invalid where its part stands.
    kernel::check_kept_parts(l.m);
    // A package is its part: one that lies outside model space is no use.
    if (!l.outside_bodies.empty()) throw HostError("its part " + l.outside_bodies.begin()->second);
    if (!l.notes.empty()) throw HostError(l.notes.front());
  } catch (const HostError& e) {
    throw HostError("Package file '" + path + "' cannot be loaded: " + e.what());
  } catch (const std::exception& e) {
    throw HostError("Package file '" + path + "' is corrupt or truncated: " + e.what());
  } catch (...) {
    rethrow_kernel_failure("Package file '" + path + "' cannot be loaded");
  }
  const Object& src = *scratch.get(loaded);
  Model& m = model();
  const Handle root = m.root();
  std::string name = src.name;
  if (m.find_child(root, name)) name = m.gen_basename(root, name + "_");
  Handle h = m.create_part(root, name, src.wire);
  Object& dst = *m.get(h);
  dst.attrs = src.attrs;
  dst.color = src.color;
  dst.display = src.display;
  dst.instance_read_only = src.instance_read_only;
  dst.contents = src.contents;
  dst.placement = src.placement;
  return h;
}

}  // namespace host
