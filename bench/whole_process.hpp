// Components against their floors as whole processes: each step a command
// line run as a process of its own and timed from outside (the CPU time of
// all its threads, user and system, as the kernel accounts the finished
// process, and its wall time), in rounds of a shuffled order. A component's
// cost is its process less the process that does all but it (the same
// journal without the component), its floor's the floor's process less the
// floor's own base: what the processes' start costs falls out, what a first
// build pays in a fresh process (its tables, dialog, the kernel's first
// calls) stays. The ratio is taken round by round, its median printed.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace fvbench {

// The fluvane command of this build.
inline std::string fluvane_command() { return FV_FLUVANE; }

// This program, to run its floor steps in processes of their own.
inline std::string this_program() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

struct ProcessTimes {
  double cpu_ms = -1, wall_ms = -1;
};

// Runs argv as a process of its own, its output thrown away; -1 figures when
// it could not be started or did not exit with 0.
inline ProcessTimes run_process(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) return {};
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  rusage u{};
  if (::wait4(pid, &status, 0, &u) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return {ms(u.ru_utime) + ms(u.ru_stime),
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count()};
}

// A journal file of the benchmark's own with `text`.
inline std::string journal_file(const std::string& name, const std::string& text) {
  const auto path = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()) + ".jou");
  std::ofstream(path) << text;
  return path.string();
}

// `fluvane run` of a journal, with a state file of its own.
inline std::vector<std::string> fluvane_run(const std::string& journal) {
  const auto state = std::filesystem::temp_directory_path() / ("fluvane_bench_state_" + std::to_string(::getpid()));
  return {fluvane_command(), "run", "--state", state.string(), journal};
}

// One row: the component's process and its base, the floor's and its base.
struct ProcessRow {
  std::string name;
  std::vector<std::string> with, without, floor, floor_base;
};

inline double median_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Runs every row's four processes in rounds (one untimed round first), each
// round's steps of all rows in a shuffled order, and prints per row the
// median of (with - without) / (floor - floor_base) in CPU and wall time and
// the medians of both differences. Answers false when a process failed.
inline bool print_process_ratios(const std::vector<ProcessRow>& rows, int rounds, const char* target) {
  struct Step {
    std::size_t row;
    int which;
  };
  std::vector<Step> steps;
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (int w = 0; w < 4; ++w) steps.push_back({i, w});
  auto command = [&](const Step& s) -> const std::vector<std::string>& {
    const ProcessRow& r = rows[s.row];
    return s.which == 0 ? r.with : s.which == 1 ? r.without : s.which == 2 ? r.floor : r.floor_base;
  };
  std::vector<std::vector<std::vector<ProcessTimes>>> times(rows.size(), std::vector<std::vector<ProcessTimes>>(4));
  std::mt19937 order(91);
  for (int round = 0; round <= rounds; ++round) {
    std::shuffle(steps.begin(), steps.end(), order);
    for (const Step& s : steps) {
      const ProcessTimes t = run_process(command(s));
      if (t.cpu_ms < 0) {
        std::fprintf(stderr, "the process of %s failed: %s\n", rows[s.row].name.c_str(), command(s).back().c_str());
        return false;
      }
      if (round > 0) times[s.row][s.which].push_back(t);
    }
  }
  std::printf("\nwhole processes, %d rounds: (with - without) / (floor - its base), medians of the rounds' ratios\n",
              rounds);
  std::printf("  %-22s %6s %6s  %9s %9s\n", "", "CPU", "wall", "ms CPU", "floor ms");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::vector<double> cpu, wall, cost, floor;
    for (int k = 0; k < rounds; ++k) {
      const auto& t = times[i];
      const double c = t[0][k].cpu_ms - t[1][k].cpu_ms, f = t[2][k].cpu_ms - t[3][k].cpu_ms;
      const double cw = t[0][k].wall_ms - t[1][k].wall_ms, fw = t[2][k].wall_ms - t[3][k].wall_ms;
      cost.push_back(c);
      floor.push_back(f);
      if (f > 0) cpu.push_back(c / f);
      if (fw > 0) wall.push_back(cw / fw);
    }
    std::printf("  %-22s %6.2f %6.2f  %9.1f %9.1f  (target <= %s)\n", rows[i].name.c_str(), median_of(cpu),
                median_of(wall), median_of(cost), median_of(floor), target);
  }
  return true;
}

// The instructions a process runs, counted by callgrind (valgrind on the
// PATH): the count holds still on a busy machine. -1 when it failed.
inline double process_instructions(const std::vector<std::string>& argv) {
  std::string command = "valgrind --tool=callgrind --callgrind-out-file=/dev/null";
  for (const std::string& a : argv) command += " '" + a + "'";
  command += " 2>&1 >/dev/null";
  std::FILE* p = ::popen(command.c_str(), "r");
  if (!p) return -1;
  char line[512];
  double count = -1;
  while (std::fgets(line, sizeof line, p)) {
    const std::string text = line;
    const std::size_t at = text.find("Collected : ");
    if (at == std::string::npos) continue;
    std::string digits;
    for (char c : text.substr(at + 12))
      if (c >= '0' && c <= '9') digits += c;
    if (!digits.empty()) count = std::stod(digits);
  }
  return ::pclose(p) == 0 ? count : -1;
}

// The same rows counted in instructions, each process once: per row
// (with - without) / (floor - its base) and both differences.
inline bool print_process_instruction_ratios(const std::vector<ProcessRow>& rows, const char* target) {
  std::map<std::vector<std::string>, double> counted;
  auto count = [&](const std::vector<std::string>& argv) {
    auto it = counted.find(argv);
    if (it == counted.end()) it = counted.emplace(argv, process_instructions(argv)).first;
    return it->second;
  };
  std::printf("\nwhole processes in instructions: (with - without) / (floor - its base)\n");
  for (const ProcessRow& r : rows) {
    const double w = count(r.with), wo = count(r.without), f = count(r.floor), fb = count(r.floor_base);
    if (w < 0 || wo < 0 || f < 0 || fb < 0) {
      std::fprintf(stderr, "the instructions of %s could not be counted\n", r.name.c_str());
      return false;
    }
    std::printf("  %-22s %6.3f  (%.0f M against %.0f M; target <= %s)\n", r.name.c_str(), (w - wo) / (f - fb),
                (w - wo) / 1e6, (f - fb) / 1e6, target);
  }
  return true;
}

// One build as whole processes: its process and the one that does all but it.
struct BuildRow {
  std::string name;
  std::vector<std::string> with, without;
};

// Runs every row's two processes in rounds (one untimed round first, each
// round's steps in a shuffled order) and prints per row the median and the
// largest of (with - without) in CPU time against a target every build
// meets. Answers false when a process failed.
inline bool print_process_times(const std::vector<BuildRow>& rows, int rounds, const char* target) {
  std::vector<std::pair<std::size_t, bool>> steps;
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (bool with : {true, false}) steps.emplace_back(i, with);
  std::vector<std::vector<double>> with(rows.size()), without(rows.size());
  std::mt19937 order(91);
  for (int round = 0; round <= rounds; ++round) {
    std::shuffle(steps.begin(), steps.end(), order);
    for (const auto& [row, w] : steps) {
      const ProcessTimes t = run_process(w ? rows[row].with : rows[row].without);
      if (t.cpu_ms < 0) {
        std::fprintf(stderr, "the process of %s failed\n", rows[row].name.c_str());
        return false;
      }
      if (round > 0) (w ? with : without)[row].push_back(t.cpu_ms);
    }
  }
  std::printf("\nwhole processes, %d rounds: with - without, ms CPU\n", rounds);
  std::printf("  %-40s %7s %7s\n", "", "median", "largest");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::vector<double> cost;
    for (int k = 0; k < rounds; ++k) cost.push_back(with[i][k] - without[i][k]);
    std::printf("  %-40s %7.1f %7.1f  (target <= %s)\n", rows[i].name.c_str(), median_of(cost),
                *std::max_element(cost.begin(), cost.end()), target);
  }
  return true;
}

// A floor step's process for the size of `key`: make(size) built, nothing for "none".
template <class Size, std::size_t N, class Make>
int floor_of_size(const std::string& key, const Size (&sizes)[N], Make make) {
  if (key == "none") return 0;
  for (const Size& size : sizes)
    if (key == size.key) return make(size).IsNull() ? 1 : 0;
  return 2;
}

inline constexpr char kFloorFlag[] = "--floor-process=";

// This program's process of the floor step `key`.
inline std::vector<std::string> floor_command(const std::string& key) {
  return {this_program(), kFloorFlag + key};
}

// How a benchmark's whole processes are measured after its rounds.
enum class Processes {
  InTime,
  // A build of a millisecond or less, far under the spread of a process's time.
  InInstructions,
};

// The main of first builds measured in one process and as whole processes:
// "--floor-process=KEY" runs floor(KEY) as a floor step's process,
// "--process-instructions" counts the rows' processes in instructions only,
// "--no-processes" leaves the whole processes out; else rounds(argc, argv)
// (the builds in one process), then the rows as `measured` says.
template <class Rounds>
int main_with_processes(int argc, char** argv, int (*floor)(const std::string&), std::vector<ProcessRow> (*rows)(),
                        Rounds rounds, Processes measured = Processes::InTime) {
  if (argc == 2 && std::strncmp(argv[1], kFloorFlag, sizeof kFloorFlag - 1) == 0)
    return floor(argv[1] + sizeof kFloorFlag - 1);
  if (argc == 2 && std::strcmp(argv[1], "--process-instructions") == 0)
    return print_process_instruction_ratios(rows(), "1.2") ? 0 : 1;
  bool processes = true;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i)
    if (std::strcmp(argv[i], "--no-processes") == 0) processes = false;
    else args.push_back(argv[i]);
  const int rc = rounds(static_cast<int>(args.size()), args.data());
  if (rc != 0 || !processes) return rc;
  if (measured == Processes::InInstructions) return print_process_instruction_ratios(rows(), "1.2") ? 0 : 1;
  return print_process_ratios(rows(), 9, "1.2") ? 0 : 1;
}

}  // namespace fvbench
