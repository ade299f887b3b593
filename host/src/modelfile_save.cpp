// Writing model files and part packages (the format: modelfile.cpp): the
// JSON is written from the model directly, byte for byte the compact dump of
// its own document, each body encoded as its entry is written.
#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/error.hpp"
#include "host/files.hpp"
#include "host/geom/io.hpp"
#include "host/journal.hpp"
#include "host/json_value.hpp"
#include "host/model.hpp"
#include "host/modelfile.hpp"
#include "host/modelfile_geom.hpp"
#include "host/shells.hpp"
#include "host/text.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "kernel/internal.hpp"
#include "modelfile_internal.hpp"

namespace host {

using nlohmann::json;
using namespace model_file;

namespace {

// Whether the attributes hold any that are filed.
bool any_filed(const AttrMap& m) {
  return std::any_of(m.begin(), m.end(), [](const auto& a) { return a.second.filing; });
}

// The texts of records written lately, by the pairs they share: the same
// pairs (a run's parts mostly share theirs) are written once per save and
// copied after that. The model does not change while it is saved.
struct RecordTexts {
  struct Written {
    const PList* pairs = nullptr;
    bool on_copy = false;
    std::string text;
  };
  std::array<Written, 8> recent;
  std::size_t next = 0;
};

// The filed attributes, as {name: {"on_copy": b, "values": [[k, v], ...]}}.
void write_attrs(std::string& out, const AttrMap& m, RecordTexts& texts) {
  JsonObjectOut o(out);
  for (const auto& [name, rec] : m) {
    if (!rec.filing) continue;
    std::string& at = o.key(name);
    const PList* pairs = &rec.values.get();
    const bool on_copy = rec.on_copy;
    const auto seen = std::find_if(texts.recent.begin(), texts.recent.end(), [&](const RecordTexts::Written& w) {
      return w.pairs == pairs && w.on_copy == on_copy;
    });
    if (seen != texts.recent.end()) {
      at += seen->text;
      continue;
    }
    const std::size_t start = at.size();
    {
      JsonObjectOut r(at);
      append_json_bool(r.key("on_copy"), rec.on_copy);
      append_json_pairs(r.key("values"), rec.values);
    }
    RecordTexts::Written& w = texts.recent[texts.next++ % texts.recent.size()];
    w.pairs = pairs;
    w.on_copy = rec.on_copy;
    w.text.assign(at, start);
  }
}

// Entries keyed by element id, the keys in the text order a JSON object keeps
// ("10" before "9").
template <class Map>
std::vector<std::pair<std::string, const typename Map::mapped_type*>> by_id_text(const Map& m) {
  std::vector<std::pair<std::string, const typename Map::mapped_type*>> out;
  out.reserve(m.size());
  for (const auto& [id, v] : m) out.emplace_back(std::to_string(id), &v);
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

void write_elem_attrs(std::string& out, const std::map<std::uint64_t, AttrMap>& m, RecordTexts& texts) {
  JsonObjectOut o(out);
  for (const auto& [id, attrs] : by_id_text(m))
    if (any_filed(*attrs)) write_attrs(o.key(id), *attrs, texts);
}

void write_point(std::string& out, const Point3& p) { append_json_reals(out, {p.x, p.y, p.z}); }

// Writes the model's JSON straight into the file's text, keys in the order
// nlohmann's dump() gives them (the file is byte for byte what the document
// dumped was), each body encoded as its entry is written.
struct Saver {
  const Model& m;
  // The contents in the order the tree walk meets them, with their indexes.
  std::unordered_map<const PartContents*, std::size_t> index;
  std::vector<PartContents*> contents;
  // Per contents entry its body's bytes, encoded as the entry is written.
  std::vector<std::string> encoded;
  RecordTexts texts;

  // Numbers the contents under o (with o).
  void number(const Object& o) {
    if (o.kind == ObjKind::Part && index.emplace(o.contents.get(), contents.size()).second)
      contents.push_back(o.contents.get());
    for (auto c : o.children) number(*m.get(c));
  }

  // The contents list; out is handed to flush after each entry.
  void write_contents(std::string& out, const std::function<void()>& flush) {
    out += '[';
    encoded.resize(contents.size());
    for (std::size_t i = 0; i < contents.size(); ++i) {
      const PartContents& c = *contents[i];
      if (i) out += ',';
      JsonObjectOut e(out);
      write_attrs(e.key("attrs"), c.attrs, texts);
      std::string& body = e.key("body");
      if (!c.body) {
        body += "null";
      } else {
        encoded[i] = geom::encode_body(*c.body);
        // Base64 needs no escaping.
        body += '"';
        append_base64(body, encoded[i]);
        body += '"';
      }
      {
        JsonObjectOut cs(e.key("coord_systems"));
        for (const auto& [id, f] : by_id_text(c.coord_systems.view())) {
          JsonObjectOut p(cs.key(id));
          write_point(p.key("o"), f->origin);
          write_point(p.key("u"), f->u);
          write_point(p.key("v"), f->v);
          write_point(p.key("w"), f->w);
        }
      }
      write_elem_attrs(e.key("elem_attrs"), c.elem_attrs.view(), texts);
      {
        JsonObjectOut names(e.key("elem_names"));
        for (const auto& [id, n] : by_id_text(c.elem_names.view())) append_json_text(names.key(id), *n);
      }
      append_json_uint(e.key("next_cs_id"), c.next_cs_id);
      append_json_bool(e.key("read_only"), c.read_only);
      flush();
    }
    out += ']';
  }

  // The bodies written that were not read from a file, once it is written:
  // the model then holds what its file holds (each body as its bytes read
  // back, read when first used), so that inspecting it and the loaded file
  // agree to the last bit.
  // With the check of kept bodies on, each part's body so held is checked
  // where the part stands: a save that leaves one that reads back invalid
  // fails, the file written.
  void hold_as_saved() {
    for (std::size_t i = 0; i < contents.size(); ++i)
      if (PartContents* c = contents[i]; c->body && !geom::is_read_back(*c->body))
        c->body = std::make_shared<geom::Body>(geom::as_saved(*c->body, std::move(encoded[i])));
    kernel::check_kept_parts(m);
  }

  // The object and, with children, everything below it.
  void write_object(std::string& out, const Object& o, bool children = true) {
    JsonObjectOut j(out);
    if (o.kind == ObjKind::Annotation) j.key("annotation") += value_to_json(o.annotation).dump();
    write_attrs(j.key("attrs"), o.attrs, texts);
    if (children && !o.children.empty()) {
      std::string& ch = j.key("children");
      ch += '[';
      for (std::size_t i = 0; i < o.children.size(); ++i) {
        if (i) ch += ',';
        write_object(ch, *m.get(o.children[i]));
      }
      ch += ']';
    }
    if (o.color) write_point(j.key("color"), Point3{o.color->r, o.color->g, o.color->b});
    if (o.display.color_off) append_json_bool(j.key("color_off"), true);
    if (o.kind == ObjKind::Part) append_json_uint(j.key("contents"), index.at(o.contents.get()));
    if (o.kind == ObjKind::Workplane) write_elem_attrs(j.key("elem2d_attrs"), o.elem2d_attrs.view(), texts);
    append_json_text(j.key("kind"), obj_kind_name(o.kind));
    if (o.made_by_command) append_json_bool(j.key("made_by_command"), true);
    append_json_text(j.key("name"), o.name);
    if (o.own_use) append_json_bool(j.key("own_use"), true);
    if (o.kind == ObjKind::Part && !o.placement.is_identity()) {
      std::string& p = j.key("placement");
      p += '[';
      for (std::size_t i = 0; i < 12; ++i) {
        if (i) p += ',';
        append_json_real(p, i < 9 ? o.placement.get().r[i] : o.placement.get().t[i - 9]);
      }
      p += ']';
    }
    if (o.instance_read_only) append_json_bool(j.key("read_only"), true);
    if (o.display.semi_trans) append_json_bool(j.key("semi_trans"), true);
    append_json_text(j.key("sysid"), o.sysid);
    if (o.kind == ObjKind::Part) append_json_bool(j.key("wire"), o.wire);
    if (o.kind == ObjKind::Workplane) j.key("workplane") += encode_workplane(o).dump();
  }
};

// Writes the text to out in pieces of about a megabyte: a write of every
// body's text on its own was a system call each.
struct PieceWriter {
  std::ostream& out;
  std::string buf;
  void flush(bool all = false) {
    if (!all && buf.size() < (std::size_t{1} << 20)) return;
    out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
    buf.clear();
  }
};

// Objects made by the command still running, outermost first.
void warn_running_command(const Model& m) {
  const CommandDriver* d = default_command_driver();
  if (!d || !d->running()) return;
  const std::uint64_t first = d->first_object_of_run();
  std::string names;
  for (const Handle& h : m.tree(m.root())) {
    const Object* o = m.get(h);
    if (o->kind == ObjKind::Root || o->id < first || m.get(o->parent)->id >= first) continue;
    names += (names.empty() ? "" : ", ") + m.pathname(h);
  }
  show_warning("Saved while a command is still running" +
               (names.empty() ? std::string(".") : "; its unfinished objects are in the file: " + names));
}

// The shown dialog shells, each with its frame and every control below it:
// the colour legend belongs to the model whose colours it explains.
json windows_to_json() {
  json out = json::array();
  for (const Control& c : shells().controls()) {
    if (c.kind != ControlKind::Shell || !shells().shown(c.id)) continue;
    json controls = json::array();
    auto add = [&](const Control& k) {
      controls.push_back(json{{"id", k.id}, {"kind", kControlKinds.name(k.kind)}, {"parent", k.parent}, {"title", k.title}, {"color", k.color}});
    };
    if (const Control* frame = shells().find(c.parent)) add(*frame);
    add(c);
    for (const Control* k : shells().below(c.id)) add(*k);
    out.push_back(std::move(controls));
  }
  return out;
}

}  // namespace

void save_model(const std::string& path, bool overwrite_read_only) try {
  use_model_key(true);
  const Model& m = model();
  Saver s{m};
  const Object& root = *m.get(m.root());
  s.number(root);
  // The tree is put together first; it follows the contents in the file.
  std::string tree;
  s.write_object(tree, root);
  const json windows = windows_to_json();
  write_file_atomic(
      path,
      [&](std::ostream& out) {
        PieceWriter w{out};
        {
          JsonObjectOut doc(w.buf);
          s.write_contents(doc.key("contents"), [&] { w.flush(); });
          std::string& part = doc.key("current_part");
          if (m.current_part()) append_json_text(part, m.sysid(m.current_part()));
          else part += "null";
          std::string& wp = doc.key("current_wp");
          if (m.current_wp()) append_json_text(wp, m.sysid(m.current_wp()));
          else wp += "null";
          append_json_text(doc.key("format"), kFormat);
          if (m.last_placed()) append_json_text(doc.key("last_placed"), m.sysid(m.last_placed()));
          append_json_uint(doc.key("next_sysid"), m.next_sysid());
          doc.key("tree") += tree;
          append_json_int(doc.key("version"), kVersion);
          if (!windows.empty()) doc.key("windows") += windows.dump();
        }
        w.flush(true);
      },
      overwrite_read_only);
  s.hold_as_saved();
  warn_running_command(m);
} catch (...) {
  rethrow_kernel_failure("Model file '" + path + "' cannot be saved");
}

void save_package(const Value& part, const std::string& path) try {
  use_model_key(true);
  const Model& m = model();
  const Object* o = m.get(resolve_obj(part));
  if (!o || o->kind != ObjKind::Part) throw HostError("Cannot save package: '" + to_display(part) + "' is no part");
  Saver s{m};
  s.number(*o);
  write_file_atomic(path, [&](std::ostream& out) {
    PieceWriter w{out};
    {
      JsonObjectOut doc(w.buf);
      s.write_contents(doc.key("contents"), [&] { w.flush(); });
      append_json_text(doc.key("format"), kPackageFormat);
      s.write_object(doc.key("part"), *o, false);
      append_json_int(doc.key("version"), kPackageVersion);
    }
    w.flush(true);
  });
} catch (...) {
  rethrow_kernel_failure("Package file '" + path + "' cannot be saved");
}

}  // namespace host
