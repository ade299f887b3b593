// `fluvane run` as a process of its own on each input journal, with a state
// file and a save, so that what runs only as a process ends (the persistent
// data's write at exit, static destruction) is fuzzed too. A sanitizer's
// report, an end by a signal or a run that does not end is a finding. The
// journal runs in the fuzzer's scratch folder. The children's coverage is
// not seen; what the fuzzer is given instead is what the run said (below),
// so that it keeps the journals that lead somewhere new.
//
// Starting the program afresh for each input spends most of its time in the
// dynamic linker (under the sanitizers about 0.4 s a run), so the runs are
// forked instead from a starter: a process split off before the fuzzer sets
// up anything of its own (its signal handlers, its check at exit, its
// timers), with the modules' libraries loaded and relocated once. Each child
// of it runs the whole command (fluvane::command, all main() does) and ends
// by exit(), as the program does.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sanitizer/common_interface_defs.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "command.hpp"
#include "fuzz_support.hpp"
#include "host/module.hpp"

// What each run said, as features of the fuzzer's own (its extra counters,
// cleared before each input): a line of the run's output, its journal's
// place and what it quotes left out and each number made its order of
// magnitude, and the run's exit status. Without them every journal covers the same code of this
// process, and the corpus shrinks to a byte at its start.
constexpr std::size_t kSaid = 1 << 14;
__attribute__((used, section("__libfuzzer_extra_counters"))) std::uint8_t g_said[kSaid];

namespace {

// The status a sanitizer's report ends a run with.
constexpr int kSanitizerStatus = 86;
// Under the fuzzer's own time limit for an input (scripts/fuzz.sh).
constexpr int kDeadlineSeconds = 50;

struct Starter {
  int ask = -1;     // a byte asks for a run
  int answer = -1;  // the run's pid, then its wait status
};
Starter g_starter;

// n bytes moved by io(offset) (a read or a write from there on), going on
// after a signal; false at an end or an error.
template <class Io>
bool whole(std::size_t n, Io io) {
  for (std::size_t done = 0; done < n;) {
    const ssize_t r = io(done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += static_cast<std::size_t>(r);
  }
  return true;
}

bool read_all(int fd, void* to, std::size_t n) {
  return whole(n, [&](std::size_t d) { return ::read(fd, static_cast<char*>(to) + d, n - d); });
}

bool write_all(int fd, const void* from, std::size_t n) {
  return whole(n, [&](std::size_t d) { return ::write(fd, static_cast<const char*>(from) + d, n - d); });
}

// One run in a child of the starter: the journal in the scratch folder.
[[noreturn]] void run_one(const std::filesystem::path& dir) {
  ::setpgid(0, 0);
  const std::string log = (dir / "run.log").string();
  const std::string state = (dir / "state.json").string();
  const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (out < 0 || in < 0 || ::chdir(dir.c_str()) != 0) ::_exit(126);
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(out, 2);
  __sanitizer_set_death_callback([] { ::_exit(kSanitizerStatus); });
  // The model key lives beside the state file, in the scratch folder.
  ::setenv("FLUVANE_STATE", state.c_str(), 1);
  std::vector<std::string> args = {"fluvane", "run", (dir / "run.jou").string(), "--keep-going",
                                   "--state", state,  "--save",                    "end.fvm"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::exit(fluvane::command(static_cast<int>(args.size()), argv.data()));
}

// The starter: a run for each byte asked, answering its pid and then its
// wait status; it ends with the fuzzer (its end of the pipe closed).
[[noreturn]] void serve(int ask, int answer, const std::filesystem::path& dir) {
  const std::string modules = host::default_module_dir();
  for (const auto& m : host::standard_modules()) ::dlopen((modules + "/" + m + ".so").c_str(), RTLD_NOW | RTLD_GLOBAL);
  for (char c = 0; read_all(ask, &c, 1);) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(ask);
      ::close(answer);
      run_one(dir);
    }
    int status = 0;
    if (pid > 0)
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    const int reply[2] = {static_cast<int>(pid), pid > 0 ? status : -1};
    if (!write_all(answer, reply, sizeof reply)) break;
  }
  ::_exit(0);
}

[[noreturn]] void finding(const std::string& what) {
  std::ifstream in(fvfuzz::scratch() / "run.log");
  std::stringstream text;
  text << in.rdbuf();
  std::fprintf(stderr, "fuzz_run: %s\n%s\n", what.c_str(), text.str().c_str());
  std::abort();
}

// One thing said: its hash (FNV-1a) a counter, each run of digits taken as
// its length, so that "12 parts" and "47 parts" are one feature and
// "3 parts" another, and what it quotes left out: a message naming each
// word the journal gave would make every word a feature.
void said(std::string_view line) {
  std::uint64_t h = 14695981039346656037ull;
  const auto add = [&](unsigned char c) { h = (h ^ c) * 1099511628211ull; };
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == '\'' || line[i] == '"') {
      const auto close = line.find(line[i], i + 1);
      add(static_cast<unsigned char>(line[i]));
      i = close == std::string_view::npos ? line.size() : close + 1;
      continue;
    }
    std::size_t digits = 0;
    while (i + digits < line.size() && line[i + digits] >= '0' && line[i + digits] <= '9') ++digits;
    if (digits) {
      add(static_cast<unsigned char>(0x80 + std::min<std::size_t>(digits, 0x7f)));
      i += digits;
    } else {
      add(static_cast<unsigned char>(line[i++]));
    }
  }
  std::uint8_t& n = g_said[h % kSaid];
  if (n < 255) ++n;
}

// The run's output line by line, a journal error's "path:line:column: " left
// out, and its exit status (a run ended by a signal is a finding before this).
void count_what_was_said(int status) {
  std::ifstream in(fvfuzz::scratch() / "run.log");
  const std::string journal = (fvfuzz::scratch() / "run.jou").string() + ":";
  std::string line;
  for (int lines = 0; lines < 4096 && std::getline(in, line); ++lines) {
    std::string_view l(line);
    if (l.starts_with(journal)) {
      l.remove_prefix(journal.size());
      for (int colons = 0; colons < 2 && !l.empty(); ++colons)
        if (const auto at = l.find(':'); at != std::string_view::npos) l.remove_prefix(at + 1);
    }
    said(l);
  }
  said("status " + std::to_string(WEXITSTATUS(status)));
}

}  // namespace

// Before the fuzzer's own set-up: the starter forks from a process that has
// only the program's libraries and their static objects.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::filesystem::path& dir = fvfuzz::scratch();
  int ask[2], answer[2];
  if (::pipe2(ask, O_CLOEXEC) != 0 || ::pipe2(answer, O_CLOEXEC) != 0) return 0;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ask[1]);
    ::close(answer[0]);
    serve(ask[0], answer[1], dir);
  }
  ::close(ask[0]);
  ::close(answer[1]);
  if (pid > 0) g_starter = {ask[1], answer[0]};
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (g_starter.ask < 0) finding("the starter of runs could not be made");
  fvfuzz::as_file("run.jou", data, size);
  const char go = 1;
  int reply[2] = {-1, -1};
  if (!write_all(g_starter.ask, &go, 1) || !read_all(g_starter.answer, reply, sizeof(int)))
    finding("the starter of runs has ended");
  pollfd p{g_starter.answer, POLLIN, 0};
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kDeadlineSeconds);
  bool late = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    const int r = ::poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
    if (r > 0) break;
    if (r < 0 && errno == EINTR) continue;
    // Out of time: the run's whole process group goes; the starter answers its status.
    if (reply[0] > 0) ::kill(-reply[0], SIGKILL);
    late = true;
    break;
  }
  if (!read_all(g_starter.answer, reply + 1, sizeof(int))) finding("the starter of runs has ended");
  if (reply[0] <= 0) return 0;  // no process for this input
  const int status = reply[1];
  if (late) finding("the run did not end within " + std::to_string(kDeadlineSeconds) + " s");
  if (WIFSIGNALED(status)) finding("the run ended by signal " + std::to_string(WTERMSIG(status)));
  if (WEXITSTATUS(status) == kSanitizerStatus) finding("a sanitizer's report");
  if (WEXITSTATUS(status) >= 126) finding("fluvane could not be run");
  count_what_was_said(status);
  return 0;
}
