// Instruction counts of a benchmark's steps against their floors, in one run:
// the benchmark runs itself again under callgrind (valgrind on the PATH),
// which counts nothing during the warm-up and dumps the count of each step
// on its own; the counts are read back from the dumps and the ratios
// printed. Callgrind's counts hold still on a busy machine, where CPU times
// vary by a third; it does not know the processor's SHA instructions, so
// OpenSSL's SHA-256 is counted on its plain path (about ten times the
// instructions), so each ratio is also given without the calls to OpenSSL's
// digests (EVP_Digest*) made from outside OpenSSL.
#pragma once

#include <sys/wait.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

struct CountedStep {
  const char* name;
  void (*run)();
  void (*prepare)() = nullptr;  // its set-up, left out of the count as the timed rounds leave it out
};

// What one dump gives: the step it counted, its count, and the inclusive
// count of the digest calls made from outside OpenSSL.
struct StepCount {
  std::string step;
  double all = -1, digests = 0;
};

inline StepCount read_dump(const std::filesystem::path& path) {
  StepCount c;
  std::ifstream in(path);
  std::map<std::string, std::string> names;  // "(n)" -> name, as callgrind compresses them
  auto name_of = [&](const std::string& field) {
    const std::size_t close = field.find(')');
    if (field.empty() || field[0] != '(' || close == std::string::npos) return field;
    const std::string id = field.substr(0, close + 1);
    if (close + 1 < field.size()) names[id] = field.substr(close + 2);
    return names[id];
  };
  const std::string trigger = "desc: Trigger: Client Request: ";
  std::string line, fn, callee;
  bool digest_call = false;
  while (std::getline(in, line)) {
    if (line.rfind(trigger, 0) == 0) {
      c.step = line.substr(trigger.size());
    } else if (line.rfind("summary: ", 0) == 0) {
      c.all = std::atof(line.c_str() + 9);
    } else if (line.rfind("fn=", 0) == 0) {
      fn = name_of(line.substr(3));
    } else if (line.rfind("cfn=", 0) == 0) {
      callee = name_of(line.substr(4));
    } else if (line.rfind("calls=", 0) == 0) {
      digest_call = callee.rfind("EVP_Digest", 0) == 0 && fn.rfind("EVP_", 0) != 0 && fn.rfind("0x", 0) != 0;
    } else if (digest_call) {
      // The line after calls= holds the call's inclusive count last.
      c.digests += std::atof(line.c_str() + line.rfind(' ') + 1);
      digest_call = false;
    }
  }
  return c;
}

// Under callgrind: runs the steps once each after the warm-up, dumping the
// count of each. Elsewhere: runs this program so and prints the ratios of the
// pairs {a, b, target}; `flag` is handed on to the run under callgrind.
template <class Pairs>
int run_instruction_ratios(const std::string& flag, const std::vector<CountedStep>& steps, const Pairs& pairs, void (*warm_up)()) {
  namespace fs = std::filesystem;
  if (RUNNING_ON_VALGRIND) {
    warm_up();
    CALLGRIND_START_INSTRUMENTATION;
    for (const CountedStep& s : steps) {
      if (s.prepare) s.prepare();
      CALLGRIND_ZERO_STATS;
      s.run();
      CALLGRIND_DUMP_STATS_AT(s.name);
    }
    return 0;
  }
  const fs::path dir = fs::temp_directory_path() / ("fluvane_bench_counts_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string out = "--callgrind-out-file=" + (dir / "cg").string();
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  std::vector<std::string> args = {"valgrind", "-q", "--tool=callgrind", "--instr-atstart=no", out, self, flag};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::printf("counting the steps under callgrind (minutes)\n");
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child == 0) {
    ::execvp("valgrind", argv.data());
    std::_Exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  std::map<std::string, StepCount> counts;
  for (const auto& f : fs::directory_iterator(dir))
    if (StepCount c = read_dump(f.path()); !c.step.empty() && c.all >= 0) counts[c.step] = c;
  fs::remove_all(dir);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || counts.empty()) {
    std::fprintf(stderr, "callgrind did not count the steps (is valgrind on the PATH?)\n");
    return 1;
  }
  std::printf("\ninstructions of this run (callgrind): all, of them in SHA-256 digests\n");
  for (const CountedStep& s : steps)
    if (const auto c = counts.find(s.name); c != counts.end())
      std::printf("  %-18s %8.3f G  %8.3f G\n", s.name, c->second.all / 1e9, c->second.digests / 1e9);
  std::printf("\nratios of this run: instructions, instructions without the SHA-256 digests\n");
  for (const auto& p : pairs) {
    const auto a = counts.find(p[0]);
    const auto b = counts.find(p[1]);
    if (a == counts.end() || b == counts.end() || b->second.all - b->second.digests <= 0) continue;
    const StepCount &x = a->second, &y = b->second;
    std::printf("  %-18s / %-20s %5.2f  %5.2f  (target <= %s)\n", p[0], p[1], x.all / y.all,
                (x.all - x.digests) / (y.all - y.digests), p[2]);
  }
  return 0;
}
