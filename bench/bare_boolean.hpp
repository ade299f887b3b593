// One bare OpenCASCADE boolean with the host's options (fuzzy 1e-4,
// non-destructive, one thread): the floor the benchmarks compare against.
#pragma once

#include <TopTools_ListOfShape.hxx>
#include <TopoDS_Shape.hxx>

template <class Op>
TopoDS_Shape bare_boolean(const TopoDS_Shape& a, const TopTools_ListOfShape& tools) {
  Op op;
  TopTools_ListOfShape args;
  args.Append(a);
  op.SetArguments(args);
  op.SetTools(tools);
  op.SetRunParallel(Standard_False);
  op.SetNonDestructive(Standard_True);
  op.SetFuzzyValue(1e-4);
  op.Build();
  return op.Shape();
}
