// Soak run (not part of the test suite): thousands of random statements, valid
// and invalid, against the pipe run, the straight and the elbow in one host
// session, then the model must save, load and inspect identically.
//   fvsoak [STATEMENTS] [SEED] [FOLDER]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/dialog/engine.hpp"
#include "host/journal.hpp"
#include "host/modelfile.hpp"
#include "host/session.hpp"
#include "host/ui.hpp"

namespace fs = std::filesystem;

namespace {

// Reads in binary so that the byte comparison of the two saved models sees the files as they are
// on disk. A file that cannot be opened gives an empty string.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// One generator, seeded once, feeds each choice, so the same build with the same seed and count
// repeats the same statements. Adding, removing or reordering a draw changes what follows it for a
// given seed. The standard distributions may also give other values under another standard
// library.
class Statements {
public:
  explicit Statements(unsigned seed) : rng_(seed) {}

  std::string next() {
    // Twelve equally likely kinds, 0 to 11; the default takes just 11, so about one statement in
    // twelve is garbage.
    switch (pick(12)) {
      case 0: return one_of({"qel_create_polygon_pipe", "fv_straight", "fv_elbow"});
      case 1: return one_of({"complete", "cancel", ":next", ":delete_last"});
      case 2: return ":pnt1 " + point();
      case 3: return ":pntx " + point() + " " + point();
      case 4: return ":origin " + point() + " :zdir dir " + direction();
      case 5: return one_of({":pipelen ", ":pipe_t1 ", ":eb_t1 ", ":t1 ", ":rad ", ":delang ", ":pipe_press "}) + number();
      case 6: return ":ang1 " + number();
      case 7: return one_of({":normreihe \"DIN\"", ":normreihe \"ANSI\"", ":normreihe \"XX\"", ":dia1 \"DN50\"",
                             ":dia1 \"DN80\"", ":pipe_dia1 \"DN50\"", ":pipe_dia1 \"DN100\"", ":dia1 \"DN9999\""});
      case 8: return ":connection_part pick " + path() + " @ " + point();
      case 9: return one_of({":same_like_other pick ", ":editp pick "}) + path() + " @ " + point();
      case 10: {
        // All five strings are built before one is picked, so the draws for number, point and
        // direction are spent even when ":on" is chosen.
        const std::string forms[] = {"drag " + number(), "drag " + point(), "dir " + direction(), ":on", ":off"};
        return forms[pick(5)];
      }
      default: return garbage();
    }
  }

private:
  // Both bounds of the distribution are inclusive, hence n - 1; n must be at least 1.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  std::string one_of(std::initializer_list<const char*> xs) { return *(xs.begin() + pick(static_cast<int>(xs.size()))); }
  // One draw in six gives an edge value, one a whole number from -10000 to 9999, and the other
  // four a value between 0.5 and 3000.
  std::string number() {
    switch (pick(6)) {
      case 0: return one_of({"0", "-1", "1e308", "-0.0", "0.0001", "1e15"});
      case 1: return std::to_string(pick(20000) - 10000);
      default: return std::to_string(std::uniform_real_distribution<double>(0.5, 3000)(rng_));
    }
  }
  // Apart from one extreme draw in twenty, values lie on a coarse grid of 500 from -2500 to 2500
  // (a draw of -3 gives "-1500"), so points often coincide or line up.
  std::string coordinate() {
    if (pick(20) == 0) return one_of({"1e308", "-1e200", "1e7", "0"});
    return std::to_string(std::uniform_int_distribution<int>(-5, 5)(rng_) * 500);
  }
  std::string point() { return coordinate() + "," + coordinate() + "," + coordinate(); }
  std::string direction() { return one_of({"1,0,0", "0,1,0", "0,0,1", "-1,0,0", "0,0,0", "1,1,0"}); }
  std::string path() { return one_of({"/", "/Piping1", "/Piping1/Straight1", "/Straight1", "/Elbow1", "/nothing"}); }
  std::string garbage() {
    // pick(12) below must match the number of entries here.
    static const char* bits[] = {"@", "::", "\"open", ":", "1,,2", "/", "op", "pick", "#", "1/0", "nil", "t"};
    return std::string(bits[pick(12)]) + " " + bits[pick(12)];
  }
  std::mt19937 rng_;
};

}  // namespace

int main(int argc, char** argv) {
  // atoi turns text that is not a number into 0, which skips the statements and goes straight to
  // the save and load check.
  const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
  const unsigned seed = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 1;
  const fs::path dir = argc > 3 ? fs::path(argv[3]) : fs::temp_directory_path() / "fvsoak";
  fs::create_directories(dir);
  host::HostOptions o;
  o.state_file = (dir / "state.json").string();
  host::start_host(o);
  host::JournalRunner r;
  r.set_stop_on_error(false);
  Statements gen(seed);
  std::ofstream journal(dir / "soak.jou");
  double slowest = 0;
  for (int i = 0; i < count; ++i) {
    const std::string s = gen.next();
    journal << s << '\n' << std::flush;  // the statement that hangs or crashes is the last one written
    const auto t0 = std::chrono::steady_clock::now();
    r.run_text(s + "\n", "soak.jou");
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    slowest = std::max(slowest, secs);
    // Measured after the statement returns. i + 1 is also its line in soak.jou, as each statement
    // takes one line.
    if (secs > 10) {
      std::cerr << "fvsoak: statement " << i + 1 << " took " << secs << " s: " << s << '\n';
      return 1;
    }
    // What the recording keeps of the statement goes with it, the dialog
    // engine's trace as the UI log's messages and calls.
    host::ui_log().clear();
    host::dialog::clear_trace();
  }
  // Ends what the last statements left running before the save: up to eight completes, then up to
  // eight cancels if it still runs. The limits keep a dialog that refuses both from looping
  // forever.
  for (int i = 0; i < 8 && r.driver() && r.driver()->running(); ++i) r.run_text("complete\n", "soak.jou");
  for (int i = 0; i < 8 && r.driver() && r.driver()->running(); ++i) r.run_text("cancel\n", "soak.jou");
  const fs::path a = dir / "a.fvm", b = dir / "b.fvm";
  // The order matters: the first dump is taken before the load, the second dump and b.fvm after
  // it, so both comparisons span the round trip.
  host::save_model(a.string());
  const std::string first = host::inspect_model().dump(1);
  host::load_model(a.string());
  const std::string second = host::inspect_model().dump(1);
  host::save_model(b.string());
  std::ofstream(dir / "inspect_saved.json") << first;
  std::ofstream(dir / "inspect_loaded.json") << second;
  const bool same = first == second && slurp(a) == slurp(b);
  std::cout << "fvsoak: " << count << " statements (seed " << seed << "), " << r.errors() << " journal errors, slowest "
            << slowest << " s, " << host::inspect_model()["objects"].size() << " objects; save/load/inspect "
            << (same ? "identical" : "DIFFER") << '\n';
  // Journal errors are reported but do not affect the exit code, since many statements are invalid
  // on purpose.
  return same ? 0 : 1;
}
