// Token adapters: oli::get_selection and the geometry inquiries with their
// record accessors.
//
// Records travel as property lists with a :type entry:
//   (:type :circle :center c :normal n :radius r)
//   (:type :plane :origin o :normal n)
//   (:type :cylinder :center c :axis_dir d :radius r)
//   (:type :torus :center c :axis_dir d :min_radius r :maj_radius R)
//   (:type :cone :apex a :axis_dir d :half_angle h)
//   (:type :edge :start_pnt p :end_pnt q :s_start s0 :s_end s1)
//   (:type :face_relax_pnt :u u :v v :point p)
// and the k2 accessors read them back.
#include "host/kernel.hpp"
#include "tokens_internal.hpp"

namespace host::tokens {

namespace {

// Adapts selection and geometry inquiries to the oli, elan and elan_ui calls. An inquiry adapter
// reads its item and space, finishes the stream, makes the call and packs the answer into a
// property list, or returns nil when there is none. The k2 accessors take such a record back as a
// token and return one entry, so the :type and key names written here must match those registered
// in define_select_ops. get_selection reads its options first and leaves the choice of elements to
// scope().
Value kw(std::string_view k) { return Value::kw(k); }

// One GeoRecord layout serves all shapes: center doubles as a plane's origin and a cone's apex,
// and direction as a normal or an axis. No record gives nil, which the accessors pass through.
Value geo_record(const std::optional<GeoRecord>& r) {
  if (!r) return {};
  PList pl;
  auto put = [&](std::string_view k, Value v) { pl.emplace_back(kw(k), std::move(v)); };
  switch (r->kind) {
    case GeoRecord::Kind::Circle:
      put("type", kw("circle"));
      put("center", r->center);
      put("normal", r->direction);
      put("radius", r->radius);
      break;
    case GeoRecord::Kind::Plane:
      put("type", kw("plane"));
      put("origin", r->center);
      put("normal", r->direction);
      break;
    case GeoRecord::Kind::Cylinder:
      put("type", kw("cylinder"));
      put("center", r->center);
      put("axis_dir", r->direction);
      put("radius", r->radius);
      break;
    case GeoRecord::Kind::Torus:
      put("type", kw("torus"));
      put("center", r->center);
      put("axis_dir", r->direction);
      // A torus keeps its minor radius in the field that holds the plain radius of circles and
      // cylinders.
      put("min_radius", r->radius);
      put("maj_radius", r->major_radius);
      break;
    case GeoRecord::Kind::Cone:
      put("type", kw("cone"));
      put("apex", r->center);
      put("axis_dir", r->direction);
      put("half_angle", r->half_angle);
      break;
    // With only a :type entry, such a record is refused by every accessor registered below.
    case GeoRecord::Kind::Other: put("type", kw("other")); break;
  }
  return pl;
}

// k2 accessor: the entry key of a record of that type; nil gives nil.
TokenAdapter accessor(std::string_view type, std::string_view key) {
  // The strings are copied into the lambda because the adapter stays in the registry after this
  // call's views are gone.
  return [type = std::string(type), key = std::string(key)](TokenStream& ts) {
    Value rec = ts.any();
    ts.finish();
    if (rec.is_nil()) return Value();
    // The type must match even if the key exists: a circle record has a :normal, yet
    // k2::sd_plane_normal rejects it.
    if (!rec.is_plist() || plist_get(rec.as_plist(), kw("type")) != kw(type))
      ts.fail("a " + type + " record expected, not " + TokenStream::describe(rec));
    return plist_get(rec.as_plist(), kw(key));
  };
}

// system::structure_subtype_p value type: record types k2::sd-circle ... and
// elan::sel_item (an item handle).
Value structure_subtype_p(TokenStream& ts) {
  Value v = ts.any();
  std::string type = ts.text();
  ts.finish();
  std::string_view t = type;
  // Drops the package, so "k2::sd-circle" is compared as "sd-circle".
  for (std::string_view pkg : {"k2::", "elan::"})
    if (t.starts_with(pkg)) t.remove_prefix(pkg.size());
  if (t == "sel_item") return Value(v.is_handle());
  // A known type that does not match v gives false: a plane record tested for "k2::sd-circle", for
  // example. Edge and face_relax_pnt records have no name here and end in the error below.
  for (std::string_view rec : {"circle", "plane", "cylinder", "torus", "cone"})
    if (t == "sd-" + std::string(rec))
      return Value(v.is_plist() && plist_get(v.as_plist(), kw("type")) == kw(rec));
  ts.fail("unknown structure type " + type);
}

// ------------------------------------------------------------ get_selection

bool in_part_type(SelType t) { return seltype_is_face(t) || seltype_is_edge(t) || t == SelType::CoordSys; }

// The scope after :select (or :select :start): the elements of type t in it.
List scope(TokenStream& ts, SelType t, bool wire, bool curr_wp_only) {
  // Called before the scope's item is read, so an unsuitable focus type is reported ahead of a bad
  // item.
  auto need = [&](bool ok, std::string_view scope_kw) {
    if (!ok)
      ts.fail(std::string(scope_kw) + " does not take the focus type " + std::string(seltype_name(t)));
  };
  // The case numbers are positions in this option list; the two must change together.
  switch (ts.choice({"in_part", "by_face", "by_edge_3d", "in_assembly", "all_2d", "all_at_top"})) {
    case 0: {
      need(in_part_type(t), ":in_part");
      Value p = ts.item(kPart);
      return oli::get_selection_in_part(t, p, wire);
    }
    case 1: {
      need(t == SelType::Circle3d || t == SelType::Arc3d, ":by_face");
      Value f = ts.item(kFace);
      return oli::get_selection_by_face(t, f);
    }
    case 2: {
      need(seltype_is_face(t), ":by_edge_3d");
      Value e = ts.item(kEdge);
      return oli::get_selection_by_edge(t, e);
    }
    case 3: {
      need(t == SelType::Part || t == SelType::Assembly || t == SelType::Annotation3d, ":in_assembly");
      Value a = ts.item(kAssembly);
      return oli::get_selection_in_assembly(t, a);
    }
    case 4:
      // MatchVertex2d is kept out here; get_selection finds such a vertex from a 2D point.
      need(seltype_is_2d(t) && t != SelType::MatchVertex2d, ":all_2d");
      // The selection call takes no workplane, so the form has to state :curr_wp_only.
      if (!curr_wp_only) ts.fail(":all_2d needs :curr_wp_only");
      return oli::get_selection_all_2d(t);
    default:
      need(t == SelType::Workplane, ":all_at_top");
      return oli::get_selection_all_at_top();
  }
}

// oli::get_selection
//   [:no_highlight] [:allow_wire_part] :focus_type T [:no_highlight] [:curr_wp_only] [:single_selection]
//   :select <scope> | :select :start <scope> :remove L :select_done | :select point
// with <scope> :in_part P, :by_face F, :by_edge_3d E, :in_assembly A, :all_2d, :all_at_top.
Value get_selection(TokenStream& ts) {
  bool wire = false, curr_wp_only = false, single = false;
  // Takes the options in either order until a pass accepts nothing. :no_highlight may repeat and
  // has no effect, but a second :allow_wire_part is not accepted and then fails at :focus_type.
  for (bool more = true; more;) {
    more = false;
    if (ts.accept("no_highlight")) more = true;
    if (!wire && ts.accept("allow_wire_part")) more = wire = true;
  }
  ts.expect("focus_type");
  const SelType t = ts.seltype();
  // The same scheme for the options after the type. :curr_wp_only and :single_selection are each
  // taken once; a repeat fails at :select.
  for (bool more = true; more;) {
    more = false;
    if (ts.accept("no_highlight")) more = true;
    if (!curr_wp_only && ts.accept("curr_wp_only")) more = curr_wp_only = true;
    if (!single && ts.accept("single_selection")) more = single = true;
  }
  ts.expect("select");
  // The point forms are told apart from a scope by the token itself, before scope() would demand a
  // keyword.
  if (ts.peek().is_point3()) {
    if (!single || t != SelType::Face) ts.fail("a 3D point after :select needs :focus_type face and :single_selection");
    Point3 p = ts.point3();
    ts.finish();
    return oli::get_selection_face_at(p);
  }
  if (ts.peek().is_point2()) {
    if (t != SelType::MatchVertex2d || !curr_wp_only)
      ts.fail("a 2D point after :select needs :focus_type match-vertex-2d and :curr_wp_only");
    Point2 p = ts.point2();
    ts.finish();
    return oli::get_selection_match_vertex(p);
  }
  // Both point forms have returned by now, so a scope follows, and that may yield many elements.
  if (single) ts.fail(":single_selection needs a point after :select");
  const bool start = ts.accept("start");
  // The query runs before the rest of the form is read; an error in the tail discards its result.
  List found = scope(ts, t, wire, curr_wp_only);
  // Without :start nothing may follow the scope.
  if (!start) {
    ts.finish();
    return found;
  }
  ts.expect("remove");
  // Empty and lenient are both allowed: nil or an empty list removes nothing, and items are not
  // tested against t, so one that has since been deleted does not stop the selection.
  Value rem = ts.items({t}, true, true);
  ts.expect("select_done");
  ts.finish();
  // items() returns a single item bare, so it is wrapped to make a list for the difference.
  return oli::selection_difference(found, rem.is_list() ? rem.as_list() : List{rem});
}

// ------------------------------------------------------------ inquiries

Value space_point(const Point3& global, const Space& s) {
  return oli::sd_vec_xform(global, Space::global(), s);
}

// A value that is not a 3D point, such as the nil of a failed inquiry, gives nil, so callers need
// a single test after the conversion.
Value space_dir(const Value& global, const Space& s) {
  if (!global.is_point3()) return {};
  return oli::sd_vec_xform_dir(global.as_point3(), Space::global(), s);
}

PList one(std::string_view key, Value v) { return PList{{kw(key), std::move(v)}}; }

}  // namespace

// Registers the select group; install_token_adapters runs it once. The inquiries below take their
// items with inq_item(), while the elan and elan_ui forms use the strict item().
void define_select_ops(OperationRegistry& r) {
  r.define("oli::get_selection", get_selection);

  r.define("oli::sd_inq_geo_props", [](TokenStream& ts) {
    Value item = ts.inq_item(kFaceOrEdge);
    ts.expect("dest-space");
    Space s = space(ts);
    ts.finish();
    return geo_record(oli::sd_inq_geo_props(item, s));
  });
  r.define("system::structure_subtype_p", structure_subtype_p);
  r.define("k2::sd_circle_center", accessor("circle", "center"));
  r.define("k2::sd_circle_normal", accessor("circle", "normal"));
  r.define("k2::sd_circle_radius", accessor("circle", "radius"));
  r.define("k2::sd_plane_normal", accessor("plane", "normal"));
  r.define("k2::sd_cylinder_radius", accessor("cylinder", "radius"));
  r.define("k2::sd_cylinder_center", accessor("cylinder", "center"));
  r.define("k2::sd_cylinder_axis_dir", accessor("cylinder", "axis_dir"));
  r.define("k2::sd_torus_min_radius", accessor("torus", "min_radius"));
  r.define("k2::sd_torus_maj_radius", accessor("torus", "maj_radius"));
  r.define("k2::sd_torus_center", accessor("torus", "center"));
  r.define("k2::sd_torus_axis_dir", accessor("torus", "axis_dir"));
  r.define("k2::sd_cone_apex", accessor("cone", "apex"));
  r.define("k2::sd_cone_axis_dir", accessor("cone", "axis_dir"));
  // The edge accessors read the record that oli::sd_inq_edge_geo builds.
  r.define("k2::sd_edge_start_pnt", accessor("edge", "start_pnt"));
  r.define("k2::sd_edge_end_pnt", accessor("edge", "end_pnt"));
  r.define("k2::sd_edge_s_start", accessor("edge", "s_start"));
  r.define("k2::sd_edge_s_end", accessor("edge", "s_end"));
  // These read the record of oli::sd_proj_pnt_on_face; the u and v can then go into
  // oli::sd_inq_face_pnt.
  r.define("k2::sd_face_relax_pnt_u", accessor("face_relax_pnt", "u"));
  r.define("k2::sd_face_relax_pnt_v", accessor("face_relax_pnt", "v"));

  // oli::sd_inq_edge_geo edge :dest-space S
  r.define("oli::sd_inq_edge_geo", [](TokenStream& ts) {
    const std::vector<SelType> edges{SelType::Edge3d, SelType::Edge2d, SelType::CEdge2d};
    Value e = ts.inq_item(edges);
    ts.expect("dest-space");
    Space s = space(ts);
    ts.finish();
    auto g = oli::sd_inq_edge_geo(e, s);
    if (!g) return Value();
    return Value(PList{{kw("type"), kw("edge")},
                       {kw("start_pnt"), g->start},
                       {kw("end_pnt"), g->end},
                       {kw("s_start"), g->s_start},
                       {kw("s_end"), g->s_end}});
  });
  // oli::sd_inq_edge_pnt edge :s s :coordinates t :dest-space S -> (:coordinates p)
  r.define("oli::sd_inq_edge_pnt", [](TokenStream& ts) {
    const std::vector<SelType> edges{SelType::Edge3d, SelType::Edge2d, SelType::CEdge2d};
    Value e = ts.inq_item(edges);
    ts.expect("s");
    double at = ts.number();
    ts.expect("coordinates");
    // The t is compulsory: coordinates are the one result this form gives.
    ts.expect_symbol(true);
    ts.expect("dest-space");
    Space s = space(ts);
    ts.finish();
    Value p = oli::sd_inq_edge_pnt(e, at, s);
    return p.is_nil() ? Value() : Value(one("coordinates", p));
  });
  // oli::sd_inq_exact_box part (0,0,1) (1,0,0) :source-space wp :dest-space wp
  r.define("oli::sd_inq_exact_box", [](TokenStream& ts) {
    Value part = ts.inq_item(kPart);
    Point3 z = ts.point3();
    Point3 x = ts.point3();
    ts.expect("source-space");
    Space src = space(ts);
    ts.expect("dest-space");
    Space dst = space(ts);
    ts.finish();
    // The axes are not used for the box, only compared exactly: 0,0,2 is refused although it
    // points the same way as 0,0,1.
    if (z != Point3{0, 0, 1} || x != Point3{1, 0, 0})
      ts.fail("the box is aligned with the space's own axes: 0,0,1 and 1,0,0 expected");
    // src serves this comparison alone; the box is computed in dst.
    if (src.wp != dst.wp) ts.fail("source and destination space must be the same");
    auto box = oli::sd_inq_exact_box(part, dst);
    if (!box) return Value();
    return Value(List{box->first, box->second});
  });
  // oli::sd_inq_edge_edge_int_pts e1 e2 [:dest-space S]
  r.define("oli::sd_inq_edge_edge_int_pts", [](TokenStream& ts) {
    const std::vector<SelType> e2d{SelType::Edge2d, SelType::CEdge2d};
    Value a = ts.inq_item(e2d);
    Value b = ts.inq_item(e2d);
    // Without :dest-space the default-constructed Space is passed on.
    Space s;
    if (ts.accept("dest-space")) s = space(ts);
    ts.finish();
    // When there are no intersection points, the empty list leaves OperationRegistry::call as nil.
    return Value(oli::sd_inq_edge_edge_int_pts(a, b, s));
  });
  // oli::sd_get_pnt_on_face face :dest-space S
  r.define("oli::sd_get_pnt_on_face", [](TokenStream& ts) {
    Value f = ts.inq_item(kFace);
    ts.expect("dest-space");
    Space s = space(ts);
    ts.finish();
    return oli::sd_get_pnt_on_face(f, s);
  });
  // oli::sd_proj_pnt_on_face face p :source-space :global :sf-space nil
  r.define("oli::sd_proj_pnt_on_face", [](TokenStream& ts) {
    Value f = ts.inq_item(kFace);
    Point3 p = ts.point3();
    ts.expect("source-space");
    Space src = space(ts);
    ts.expect("sf-space");
    // This form takes nil for :sf-space, whereas oli::sd_inq_face_pnt demands t.
    ts.expect_symbol(false);
    ts.finish();
    // The point is brought from its source space into global before it is projected. The resulting
    // point goes into the record as it comes, without conversion back to the source space.
    auto pr = oli::sd_proj_pnt_on_face(f, oli::sd_vec_xform(p, src, Space::global()));
    if (!pr) return Value();
    return Value(PList{{kw("type"), kw("face_relax_pnt")},
                       {kw("u"), pr->u},
                       {kw("v"), pr->v},
                       {kw("point"), pr->point}});
  });
  // oli::sd_inq_face_pnt face :u u :v v :normal t :dest-space S :sf-space t -> (:normal n)
  r.define("oli::sd_inq_face_pnt", [](TokenStream& ts) {
    Value f = ts.inq_item(kFace);
    ts.expect("u");
    double u = ts.number();
    ts.expect("v");
    double v = ts.number();
    ts.expect("normal");
    ts.expect_symbol(true);
    ts.expect("dest-space");
    Space s = space(ts);
    ts.expect("sf-space");
    ts.expect_symbol(true);
    ts.finish();
    // The normal is converted from global to the requested space as a direction; a nil normal
    // stays nil.
    Value n = space_dir(oli::sd_inq_face_pnt_normal(f, u, v), s);
    return n.is_nil() ? Value() : Value(one("normal", n));
  });
  // elan::measure_angle :dir :face_normal F1 :dir :face_normal F2
  r.define("elan::measure_angle", [](TokenStream& ts) {
    ts.expect("dir");
    ts.expect("face_normal");
    // The strict read refuses a face that is not among the planes of its part.
    Value a = ts.item(kPlane);
    ts.expect("dir");
    ts.expect("face_normal");
    Value b = ts.item(kPlane);
    ts.finish();
    return Value(elan::measure_angle_face_normals(a, b));
  });
  // elan::get_vol_prop :for_face f :centroid
  r.define("elan::get_vol_prop", [](TokenStream& ts) {
    ts.expect("for_face");
    Value f = ts.item(kFace);
    ts.expect("centroid");
    ts.finish();
    return elan::get_vol_prop_face_centroid(f);
  });
  // elan_ui::pos_create_coordinate_system :action :create :owner P :display-ui :pt_dir :point p :w_axis d
  r.define("elan_ui::pos_create_coordinate_system", [](TokenStream& ts) {
    ts.expect("action");
    ts.expect("create");
    ts.expect("owner");
    Value part = ts.item(kPart);
    ts.expect("display-ui");
    ts.expect("pt_dir");
    ts.expect("point");
    Point3 p = ts.point3();
    ts.expect("w_axis");
    Point3 d = ts.point3();
    ts.finish();
    return elan_ui::pos_create_coordinate_system(part, p, d);
  });
  // oli::sd_inq_coord_sys_elem_value cs :origin t / :z-axis t :dest-space S
  r.define("oli::sd_inq_coord_sys_elem_value", [](TokenStream& ts) {
    Value cs = ts.inq_item(kCoordSys);
    // Both choices share the rest of the form, so the branch waits until the stream is finished.
    const bool origin = ts.choice({"origin", "z-axis"}) == 0;
    ts.expect_symbol(true);
    ts.expect("dest-space");
    Space s = space(ts);
    ts.finish();
    if (origin) {
      Value o = oli::sd_inq_coord_sys_origin(cs);
      // The origin is converted as a point, the z axis below as a direction. The entry is named
      // after the keyword that asked for it.
      return o.is_nil() ? Value() : Value(one("origin", space_point(o.as_point3(), s)));
    }
    Value z = space_dir(oli::sd_inq_coord_sys_z_axis(cs), s);
    return z.is_nil() ? Value() : Value(one("z-axis", z));
  });
}

}  // namespace host::tokens
