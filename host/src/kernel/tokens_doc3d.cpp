// Token adapters: 3D distance dimensions and their inquiries.
#include "host/doc3d.hpp"
#include "tokens_internal.hpp"

namespace host::tokens {

namespace {

// Adapts the keyword forms of 3D annotations to the doc3d actions and the annotation inquiries.
// Each adapter reads its tokens in a fixed order, finishes the stream and then makes its call, so
// a malformed form throws before anything is changed. Actions take the annotation with item(),
// which insists on a live Annotation3d; inquiries use the lenient inq_item().
const std::vector<SelType> kAnnotation{SelType::Annotation3d};

// doc3d::doc3d_create_distance :a3d_dim :free_dim :tol_type :tol_none F1 p1 F2 p2 location
Value create_distance(TokenStream& ts) {
  ts.expect("a3d_dim");
  ts.expect("free_dim");
  ts.expect("tol_type");
  ts.expect("tol_none");
  Value f1 = ts.item(kPlane);
  Point3 p1 = ts.point3();
  Value f2 = ts.item(kPlane);
  Point3 p2 = ts.point3();
  Point3 at = ts.point3();
  // A leftover token throws here, before a dimension exists.
  ts.finish();
  return doc3d::doc3d_create_distance(f1, p1, f2, p2, at);
}

// doc3d::doc3d_change_anno_settings :selected_anno A [:dim_size s] [:arrow_size s]
Value change_settings(TokenStream& ts) {
  ts.expect("selected_anno");
  Value a = ts.item(kAnnotation);
  // A size left out stays empty and is passed on as not given. The order is fixed: with
  // :arrow_size first, a following :dim_size is left over and finish() throws.
  std::optional<double> dim, arrow;
  if (ts.accept("dim_size")) dim = ts.number();
  if (ts.accept("arrow_size")) arrow = ts.number();
  ts.finish();
  doc3d::doc3d_change_anno_settings(a, dim, arrow);
  return {};
}

// doc3d::doc3d_edit_anno_text :anno A :dim_value text [:dim_underline :on/:off]
Value edit_text(TokenStream& ts) {
  ts.expect("anno");
  Value a = ts.item(kAnnotation);
  ts.expect("dim_value");
  std::string text = ts.text();
  // Leaving out :dim_underline passes false.
  bool underline = false;
  if (ts.accept("dim_underline")) underline = ts.on_off();
  ts.finish();
  doc3d::doc3d_edit_anno_text(a, text, underline);
  return {};
}

// doc3d::doc3d_delete_anno A
Value delete_anno(TokenStream& ts) {
  Value a = ts.item(kAnnotation);
  ts.finish();
  doc3d::doc3d_delete_anno(a);
  return {};
}

// oli::sd_inq_3d_annotation_value A / oli::sd_inq_3d_annotation_reference A :refs
Value anno_value(TokenStream& ts) {
  Value a = ts.inq_item(kAnnotation);
  ts.finish();
  return oli::sd_inq_3d_annotation_value(a);
}

Value anno_refs(TokenStream& ts) {
  Value a = ts.inq_item(kAnnotation);
  ts.expect("refs");
  ts.finish();
  return oli::sd_inq_3d_annotation_reference(a);
}

}  // namespace

void define_doc3d_ops(OperationRegistry& r) {
  r.define("doc3d::doc3d_create_distance", create_distance);
  r.define("doc3d::doc3d_change_anno_settings", change_settings);
  r.define("doc3d::doc3d_edit_anno_text", edit_text);
  r.define("doc3d::doc3d_delete_anno", delete_anno);
  r.define("oli::sd_inq_3d_annotation_value", anno_value);
  r.define("oli::sd_inq_3d_annotation_reference", anno_refs);
}

}  // namespace host::tokens
