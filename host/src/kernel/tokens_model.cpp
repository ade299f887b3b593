// Token adapters: solid modelling, face operations, placement and copies.
// Every adapter reads its whole form (finish) before it calls the action, so
// a malformed form never changes the model.
#include "host/kernel.hpp"
#include "host/tree.hpp"
#include "tokens_internal.hpp"

namespace host::tokens {

namespace {

// A fixed option: the keyword followed by the one value the form allows.
void fixed(TokenStream& ts, std::string_view kw, std::string_view value) {
  ts.expect(kw);
  ts.expect(value);
}

// :keep_wp y/n :keep_profile y/n
template <class Opts>
void keep_flags(TokenStream& ts, Opts& o) {
  ts.expect("keep_wp");
  o.keep_wp = ts.yes_no();
  ts.expect("keep_profile");
  o.keep_profile = ts.yes_no();
}

elan::Direction direction(TokenStream& ts, bool both_sides) {
  std::size_t c = both_sides ? ts.choice({"+w", "-w", "both_sides"}) : ts.choice({"+w", "-w"});
  return c == 0 ? elan::Direction::PlusW : c == 1 ? elan::Direction::MinusW : elan::Direction::BothSides;
}

// elan::extrude :auto_direction :yes :keep_wp :yes/:no [:keep_profile :yes/:no] [:sel_part P]
//               [:direction :+w/:-w/:both_sides] :distance d
Value extrude(TokenStream& ts) {
  elan::ExtrudeOpts o;
  fixed(ts, "auto_direction", "yes");
  ts.expect("keep_wp");
  o.keep_wp = ts.yes_no();
  if (ts.accept("keep_profile")) o.keep_profile = ts.yes_no();
  if (ts.accept("sel_part")) o.part = ts.item(kPart);
  if (ts.accept("direction")) o.direction = direction(ts, true);
  ts.expect("distance");
  o.distance = ts.number();
  ts.finish();
  elan::extrude(o);
  return {};
}

void two_pta(TokenStream& ts, elan::TurnOpts& o) {
  o.axis = elan::TurnOpts::Axis::TwoPoints;
  o.a = ts.point3();
  o.b = ts.point3();
}

// elan::turn
//   :keep_wp y/n :keep_profile y/n [:sel_part P] :axis :u/:v/(:two_pta a b) :rotation_angle a
//   :part P :wp W :rotation_angle a :axis :two_pta p q :keep_wp y/n :keep_profile y/n
Value turn(TokenStream& ts) {
  elan::TurnOpts o;
  if (ts.accept("part")) {
    o.part = ts.item(kPart);
    ts.expect("wp");
    o.wp = ts.item(kWorkplane);
    ts.expect("rotation_angle");
    o.angle = ts.number();
    ts.expect("axis");
    ts.expect("two_pta");
    two_pta(ts, o);
    keep_flags(ts, o);
  } else {
    keep_flags(ts, o);
    if (ts.accept("sel_part")) o.part = ts.item(kPart);
    ts.expect("axis");
    switch (ts.choice({"u", "v", "two_pta"})) {
      case 0: o.axis = elan::TurnOpts::Axis::U; break;
      case 1: o.axis = elan::TurnOpts::Axis::V; break;
      default: two_pta(ts, o); break;
    }
    ts.expect("rotation_angle");
    o.angle = ts.number();
  }
  ts.finish();
  elan::turn(o);
  return {};
}

// elan::punch [:parts P] :keep_wp y/n :keep_profile y/n -> the parts split off
Value punch(TokenStream& ts) {
  elan::PunchOpts o;
  if (ts.accept("parts")) o.parts = ts.items(kPart);
  keep_flags(ts, o);
  ts.finish();
  return elan::punch(o);
}

// elan::mill :auto_direction :yes :keep_wp y/n :keep_profile y/n :direction :+w/:-w :distance d
Value mill(TokenStream& ts) {
  elan::MillOpts o;
  fixed(ts, "auto_direction", "yes");
  keep_flags(ts, o);
  ts.expect("direction");
  o.direction = direction(ts, false);
  ts.expect("distance");
  o.distance = ts.number();
  ts.finish();
  elan::mill(o);
  return {};
}

// elan::section
//   :keep_tool y/n :parts P :tool :type :plane :sectionplane :pt_dir p d
//   :keep_tool y/n :parts P [:keep_tool y/n]: by the current workplane's
//   profile; the last :keep_tool wins and must be :no (the profile is used up).
Value section(TokenStream& ts) {
  ts.expect("keep_tool");
  bool keep = ts.yes_no();
  ts.expect("parts");
  Value parts = ts.items(kPart);
  if (ts.accept("tool")) {
    fixed(ts, "type", "plane");
    ts.expect("sectionplane");
    ts.expect("pt_dir");
    Point3 p = ts.point3();
    Point3 d = ts.point3();
    ts.finish();
    return elan::section_plane(parts, p, d);
  }
  if (ts.accept("keep_tool")) keep = ts.yes_no();
  ts.finish();
  if (keep) ts.fail("a section by the workplane's profile uses the profile up: the last :keep_tool must be :no");
  return elan::section_profile(parts);
}

// The placing of a share or copy after :keep_attr :on.
elan_ui::Placing placing(TokenStream& ts) {
  elan_ui::Placing p;
  using K = elan_ui::Placing::Kind;
  switch (ts.choice({"rotate", "translate", "match_pt_dir_pt", "by_ref_coord_sys"})) {
    case 0:
      p.kind = K::Rotate;
      ts.expect("axis");
      ts.expect("two_pta");
      p.a = ts.point3();
      p.b = ts.point3();
      ts.expect("rotation_angle");
      p.value = ts.number();
      break;
    case 1:
      if (ts.choice({"two_pt", "dir_len"}) == 0) {
        p.kind = K::TranslateTwoPt;
        p.a = ts.point3();
        p.b = ts.point3();
      } else {
        p.kind = K::TranslateDirLen;
        p.a = ts.point3();
        p.value = ts.number();
      }
      break;
    case 2:
      p.kind = K::Match;
      p.a = ts.point3();
      p.b = ts.point3();
      p.c = ts.point3();
      p.d = ts.point3();
      p.e = ts.point3();
      p.f = ts.point3();
      break;
    default:
      p.kind = K::CoordSys;
      ts.expect("pos_obj_coord_sys");
      p.cs1 = ts.item(kCoordSys);
      ts.expect("ref_coord_sys");
      p.cs2 = ts.item(kCoordSys);
      break;
  }
  return p;
}

// elan_ui::create_multiple_pa
//   :share [:owner A] [:name n] :source X :keep_attr :on [:owner A] <placing>
//   :copy :source P
//   :copy :source (P1 ... Pn) :rotate :axis :two_pta a b :rotation_angle a
Value create_multiple_pa(TokenStream& ts) {
  if (ts.choice({"share", "copy"}) == 0) {
    Value owner;
    std::string name;
    if (ts.accept("owner")) owner = ts.item(kAssembly);
    if (ts.accept("name")) name = ts.text();
    ts.expect("source");
    Value src = ts.item(kPartOrAssembly);
    fixed(ts, "keep_attr", "on");
    if (owner.is_nil() && ts.accept("owner")) owner = ts.item(kAssembly);
    elan_ui::Placing p = placing(ts);
    ts.finish();
    return elan_ui::create_share(src, owner, name, p);
  }
  ts.expect("source");
  Value src = ts.items(kPart);
  elan_ui::Placing p;
  if (ts.accept("rotate")) {
    p.kind = elan_ui::Placing::Kind::Rotate;
    ts.expect("axis");
    ts.expect("two_pta");
    p.a = ts.point3();
    p.b = ts.point3();
    ts.expect("rotation_angle");
    p.value = ts.number();
  }
  ts.finish();
  if (!src.is_list()) return elan_ui::create_copy(src, p);
  // One copy per source, each in its source's owner; all or none.
  List made;
  const Value current = oli::sd_inq_curr_part();
  try {
    for (const Value& s : src.as_list()) made.push_back(elan_ui::create_copy(s, p));
  } catch (...) {
    for (const Value& m : made) elan::delete_3d(m);
    if (!current.is_nil()) elan::current_part(current);
    throw;
  }
  return made;
}

// elan::position_pa :part_assembly X, then
//   :rotate :axis :two_pta p q / :pt_dir p d / :u :rotation_angle a
//   :translate :dir_len v len / :dir_len :u/:w/:neg_v len / :w len / :two_ptv a b
//   :match_pt_dir_pt p1 q1 d1 e1 p3 q3
//   :by_ref_coord_sys :pos_obj_coord_sys c1 :ref_coord_sys c2
Value position_pa(TokenStream& ts) {
  ts.expect("part_assembly");
  Value what = ts.items(kPartOrAssembly);
  switch (ts.choice({"rotate", "translate", "match_pt_dir_pt", "by_ref_coord_sys"})) {
    case 0: {
      ts.expect("axis");
      const std::size_t axis = ts.choice({"two_pta", "pt_dir", "u"});
      Point3 a, b;
      if (axis < 2) {
        a = ts.point3();
        b = ts.point3();
      }
      ts.expect("rotation_angle");
      double angle = ts.number();
      ts.finish();
      if (axis == 0) elan::position_pa_rotate(what, a, b, angle);
      else if (axis == 1) elan::position_pa_rotate_pt_dir(what, a, b, angle);
      else elan::position_pa_rotate_wp_u(what, angle);
      return {};
    }
    case 1: {
      const std::size_t how = ts.choice({"dir_len", "two_ptv", "w"});
      if (how == 1) {
        Point3 a = ts.point3();
        Point3 b = ts.point3();
        ts.finish();
        elan::position_pa_translate_two_pt(what, a, b);
        return {};
      }
      if (how == 0 && !ts.peek().is_keyword()) {
        Point3 v = ts.point3();
        double len = ts.number();
        ts.finish();
        elan::position_pa_translate(what, v, len);
        return {};
      }
      const std::size_t axis = how == 2 ? 1 : ts.choice({"u", "w", "neg_v"});
      double len = ts.number();
      ts.finish();
      if (axis == 0) elan::position_pa_translate_wp(what, elan::WpAxis::U, len);
      else if (axis == 1) elan::position_pa_translate_wp(what, elan::WpAxis::W, len);
      else elan::position_pa_translate_wp(what, elan::WpAxis::V, -len);
      return {};
    }
    case 2: {
      Point3 p[6];
      for (auto& x : p) x = ts.point3();
      ts.finish();
      elan::position_pa_match(what, p[0], p[1], p[2], p[3], p[4], p[5]);
      return {};
    }
    default: {
      ts.expect("pos_obj_coord_sys");
      Value c1 = ts.item(kCoordSys);
      ts.expect("ref_coord_sys");
      Value c2 = ts.item(kCoordSys);
      ts.finish();
      elan::position_pa_coord_sys(what, c1, c2);
      return {};
    }
  }
}

// elan_ui::mirror_3d :parts P :copy_part :on :mirror_plane :face_normal F / :neg_v
//                    :parts S :copy_part :off :mirror_plane :face_normal F
Value mirror_3d(TokenStream& ts) {
  ts.expect("parts");
  Value part = ts.item(kPart);
  ts.expect("copy_part");
  const bool copy = ts.on_off();
  ts.expect("mirror_plane");
  if (copy && ts.accept("neg_v")) {
    ts.finish();
    return elan_ui::mirror_copy_neg_v(part);
  }
  ts.expect("face_normal");
  Value face = ts.item(kPlane);
  ts.finish();
  if (copy) return elan_ui::mirror_copy_face(part, face);
  elan_ui::mirror_in_place_face(part, face);
  return {};
}

}  // namespace

void define_model_ops(OperationRegistry& r) {
  r.define("elan::extrude", extrude);
  r.define("elan::turn", turn);
  r.define("elan::punch", punch);
  r.define("elan::mill", mill);
  r.define("elan::unite_3d", [](TokenStream& ts) {
    fixed(ts, "keep_tools", "no");
    ts.expect("blank");
    Value blank = ts.item(kPart);
    ts.expect("tools");
    Value tools = ts.items(kPart);
    ts.finish();
    elan::unite_3d(blank, tools);
    return Value();
  });
  r.define("elan::subtract_3d", [](TokenStream& ts) {
    fixed(ts, "keep_tool", "no");
    ts.expect("blanks");
    Value blanks = ts.items(kPart);
    ts.expect("tools");
    Value tools = ts.items(kPart);
    ts.finish();
    elan::subtract_3d(blanks, tools);
    return Value();
  });
  r.define("elan::section", section);
  r.define("elan::create_match_line", [](TokenStream& ts) {
    const std::vector<SelType> vertex{SelType::MatchVertex2d};
    Value a = ts.item(vertex);
    Value b = ts.item(vertex);
    ts.finish();
    elan::create_match_line(a, b);
    return Value();
  });
  // :loft_part P / :parts P, then :keep_tool y/n.
  auto loft = [](const char* target, void (*fn)(const Value&, bool)) {
    return [target, fn](TokenStream& ts) {
      ts.expect(target);
      Value p = ts.items(kPart);
      ts.expect("keep_tool");
      bool keep = ts.yes_no();
      ts.finish();
      fn(p, keep);
      return Value();
    };
  };
  r.define("elan::add_loft", loft("loft_part", elan::add_loft));
  r.define("elan::remove_loft", loft("parts", elan::remove_loft));
  r.define("blend_chamfer_ui::blend", [](TokenStream& ts) {
    ts.expect("init_defaults");
    ts.expect("check");
    ts.expect("nolabel_fdbk");
    ts.expect("const_rad");
    double rad = ts.number();
    ts.expect("new_selection");
    Value edges = ts.items(kEdge);
    ts.finish();
    blend_chamfer_ui::blend(edges, rad);
    return Value();
  });
  r.define("k2_ui::move", [](TokenStream& ts) {
    ts.expect("check");
    fixed(ts, "keep_tangent", "no");
    fixed(ts, "blend_auto", "yes");
    fixed(ts, "update_rels", "no");
    ts.expect("faces");
    Value faces = ts.items(kFace);
    fixed(ts, "transformation", "translate");
    ts.expect("dir_len");
    Point3 d = ts.point3();
    double len = ts.number();
    ts.finish();
    k2_ui::move_faces(faces, d, len);
    return Value();
  });
  r.define("qualifiers::offset", [](TokenStream& ts) {
    ts.expect("check");
    fixed(ts, "keep_tangent", "no");
    fixed(ts, "blend_auto", "yes");
    fixed(ts, "offset_blends", "yes");
    fixed(ts, "update_rels", "no");
    fixed(ts, "feat_select", "fr-boss-pocket");
    ts.expect("faces");
    Value face = ts.item(kFace);
    ts.expect("distance");
    double d = ts.number();
    ts.finish();
    qualifiers::offset(face, d);
    return Value();
  });
  r.define("k2_ui::remove_faces", [](TokenStream& ts) {
    ts.expect("check");
    ts.expect("faces");
    Value faces = ts.items(kFace);
    ts.finish();
    k2_ui::remove_faces(faces);
    return Value();
  });
  r.define("k2_ui::check_part", [](TokenStream& ts) {
    ts.expect("maximal_check");
    ts.expect("objects");
    Value p = ts.item(kPart);
    ts.finish();
    return Value(k2_ui::check_part(p));
  });
  r.define("elan::position_pa", position_pa);
  r.define("elan_ui::create_multiple_pa", create_multiple_pa);
  r.define("elan_ui::mirror_3d", mirror_3d);
  r.define("k2_ui::scale_3d", [](TokenStream& ts) {
    ts.expect("parts");
    Value parts = ts.items(kPart);
    ts.expect("center");
    Point3 c = ts.point3();
    ts.expect("global_scale");
    if (!ts.peek().is_number()) ts.number();  // the error names the token
    Value f = ts.any();
    ts.finish();
    k2_ui::scale_3d(parts, c, f);
    return Value();
  });
}

}  // namespace host::tokens
