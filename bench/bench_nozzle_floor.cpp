// The first DIN nozzles DN20 to DN65 (standard walls, 200 long) inserted and
// punched into a DN150 straight, each against its floor of bare
// OpenCASCADE steps: the tube swept at home and moved onto its foot, and one
// cut of its filled rod from a bare DN150 tube at the same place; CPU times
// count every thread.
//
//   Nozzle_first_DN<n>  as shell statements: the pick on the pipe and "Punch
//                       Hole" through the journal, the dialog started with
//                       the size and the straight built untimed (kept tubes
//                       and the kernel's recent sweeps forgotten before each
//                       round, so that the tube is built, not copied)
//   Nozzle_floor_DN<n>  the bare steps, the bare tube built untimed
//
// Nine rounds of each, shuffled together, after one untimed build of each;
// the medians' ratios are printed, one line per size (target 1.2). Then the
// same as whole processes (whole_process.hpp): `fluvane run` of a journal
// that builds the straight and punches the nozzle less the one that builds
// the straight alone, against this program's process of the bare pipe and
// nozzle less its process of the bare pipe alone (--no-processes leaves them
// out).
#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <gp_Ax2.hxx>

#include <string>

#include "bare_annulus.hpp"
#include "bare_boolean.hpp"
#include "first_build.hpp"
#include "fv/kept_parts.hpp"
#include "host/format.hpp"
#include "host/tree.hpp"
#include "ratio_reporter.hpp"
#include "whole_process.hpp"

namespace {

// The DN150 straight's outside and wall, the nozzle's length from the pipe
// axis and where along the pipe it stands.
constexpr double kPipeOd = 168.3, kPipeT = 4.5, kNozzleLen = 200, kFootZ = 400;

struct Size {
  const char* key;  // the benchmark's name and the nozzle's key
  double od, t;
};
constexpr Size kSizes[] = {{"DN20", 26.9, 2.3}, {"DN25", 33.7, 2.6}, {"DN32", 42.4, 2.6},
                           {"DN40", 48.3, 2.6}, {"DN50", 60.3, 2.9}, {"DN65", 76.1, 2.9}};

std::string straight_line(double x) {
  return host::format("fv_straight :normreihe \"DIN\" :dia1 \"DN150\" :pipelen 1000 :origin ~a,0,0 :zdir dir 0,0,1\n"
                      "complete\n",
                      {host::Value(x)});
}
std::string nozzle_start(const Size& size) {
  return host::format("fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"~a\" :pipelen ~a\n",
                      {host::Value(size.key), host::Value(kNozzleLen)});
}
std::string nozzle_punch(const std::string& straight, double x) {
  return host::format(":insert_to_part pick ~a @ ~a,0,~a\n:punch-hole\n",
                      {host::Value(straight), host::Value(x + kPipeOd / 2), host::Value(kFootZ)});
}

// Deletes every part of the model, the newest first: a pipe with a nozzle on
// it is not deleted before the nozzle.
void clear_model() {
  const host::List parts = oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/"));
  for (auto c = parts.rbegin(); c != parts.rend(); ++c) elan::delete_3d(*c);
}

// One nozzle punched into a straight of its own; the punched pipe's and the
// nozzle's volume, or a negative one when the journal showed errors.
double nozzle_once(benchmark::State* st, const Size& size) {
  host::JournalRunner& r = fvbench::session_runner();
  static int n = 0;
  const double x = 400.0 * ++n;
  int errors = r.run_text(straight_line(x), "bench.jou");
  const host::Value straight = oli::sd_inq_curr_part();
  const std::string path = oli::sd_inq_obj_pathname(straight).as_text();
  errors += r.run_text(nozzle_start(size), "bench.jou");
  if (st) st->ResumeTiming();
  errors += r.run_text(nozzle_punch(path, x), "bench.jou");
  if (st) st->PauseTiming();
  errors += r.run_text("complete\n", "bench.jou");
  double volume = 0;
  for (const host::Value& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/"))) volume += oli::part_volume(c);
  clear_model();
  return errors == 0 ? volume : -1;
}

void Nozzle_first(benchmark::State& st, const Size& size) {
  double volume = 0;
  for (auto _ : st) {
    st.PauseTiming();
    fv::forget_kept_parts();
    host::forget_recent_sweeps();
    volume = nozzle_once(&st, size);
    if (volume < 0) {
      st.SkipWithError("the nozzle was not punched");
      return;
    }
    st.ResumeTiming();
  }
  st.counters["volume"] = volume;
}

TopoDS_Shape bare_pipe(double x) {
  return BRepPrimAPI_MakePrism(bare_annulus(gp_Pnt(x, 0, 0), gp_Dir(0, 0, 1), kPipeOd / 2, kPipeOd / 2 - kPipeT),
                               gp_Vec(0, 0, 1000))
      .Shape();
}

// The bare steps of the nozzle standing at (x, 0, kFootZ) on the pipe's axis
// along +x: its tube swept at home and moved there, its filled rod cut from
// the pipe; the pipe's and the tube's volume.
TopoDS_Shape bare_nozzle(const TopoDS_Shape& pipe, const Size& size, double x, TopoDS_Shape& tube) {
  const gp_Vec along(kNozzleLen, 0, 0);
  const gp_Pnt foot(x, 0, kFootZ);
  gp_Trsf move;
  move.SetTranslation(gp_Vec(gp_Pnt(0, 0, 0), foot));
  tube = BRepPrimAPI_MakePrism(bare_annulus(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0), size.od / 2, size.od / 2 - size.t), along)
             .Shape()
             .Moved(TopLoc_Location(move));
  const gp_Ax2 ax(foot, gp_Dir(1, 0, 0));
  const TopoDS_Face disk =
      BRepBuilderAPI_MakeFace(gp_Pln(ax), BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Circ(ax, size.od / 2))));
  return bare_cut(pipe, BRepPrimAPI_MakePrism(disk, along).Shape());
}

void Nozzle_floor(benchmark::State& st, const Size& size) {
  for (auto _ : st) {
    st.PauseTiming();
    const TopoDS_Shape pipe = bare_pipe(0);
    TopoDS_Shape tube;
    st.ResumeTiming();
    benchmark::DoNotOptimize(bare_nozzle(pipe, size, 0, tube));
  }
}

void warm_up() {
  for (const Size& size : kSizes) {
    fv::forget_kept_parts();
    nozzle_once(nullptr, size);
    TopoDS_Shape tube;
    bare_nozzle(bare_pipe(0), size, 0, tube);
  }
}

// In a process of its own: the bare pipe, and the nozzle of `key` punched
// into it unless key is "pipe".
int floor_process(const std::string& key) {
  const TopoDS_Shape pipe = bare_pipe(0);
  if (key == "pipe") return pipe.IsNull() ? 1 : 0;
  for (const Size& size : kSizes)
    if (key == size.key) {
      TopoDS_Shape tube;
      return bare_nozzle(pipe, size, 0, tube).IsNull() || tube.IsNull() ? 1 : 0;
    }
  return 2;
}

std::vector<fvbench::ProcessRow> process_rows() {
  const std::string straight = straight_line(0);
  const std::string alone = fvbench::journal_file("nozzle_straight", straight);
  std::vector<fvbench::ProcessRow> rows;
  for (const Size& size : kSizes) {
    const std::string with = fvbench::journal_file(std::string("nozzle_") + size.key,
                                                   straight + nozzle_start(size) + nozzle_punch("/Straight1", 0) +
                                                       "complete\n");
    rows.push_back({size.key, fvbench::fluvane_run(with), fvbench::fluvane_run(alone),
                    fvbench::floor_command(size.key),
                    fvbench::floor_command("pipe")});
  }
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  return fvbench::main_with_processes(argc, argv, floor_process, process_rows, [](int n, char** args) {
    return run_sizes_in_rounds(n, args, kSizes, "Nozzle_first_", Nozzle_first, "Nozzle_floor_",
                               Nozzle_floor, warm_up);
  });
}
