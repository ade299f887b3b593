// `fluvane run` as a process of its own on each input journal, with a state
// file and a save, so that what runs only as a process ends (the persistent
// data's write at exit, static destruction) is fuzzed too. A sanitizer's
// report, an end by a signal or a run that does not end is a finding. The
// journal runs in the fuzzer's scratch folder; the child's coverage is not
// seen, so the inputs are mutated blind.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "fuzz_support.hpp"

namespace {

// The status a sanitizer's report ends the child with.
constexpr int kSanitizerStatus = 86;
// Under the fuzzer's own time limit for an input (scripts/fuzz.sh).
constexpr auto kDeadline = std::chrono::seconds(50);

std::string with(const char* name, const std::string& more) {
  const char* v = std::getenv(name);
  return (v && *v ? std::string(v) + ":" : std::string()) + more;
}

[[noreturn]] void finding(const std::string& what, const std::string& log) {
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  std::fprintf(stderr, "fuzz_run: %s\n%s\n", what.c_str(), text.str().c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path& dir = fvfuzz::scratch();
  const std::string journal = fvfuzz::as_file("run.jou", data, size);
  const std::string log = (dir / "run.log").string();
  static const std::string asan = with("ASAN_OPTIONS", "exitcode=" + std::to_string(kSanitizerStatus));
  static const std::string ubsan = with("UBSAN_OPTIONS", "exitcode=" + std::to_string(kSanitizerStatus));
  const pid_t pid = ::fork();
  if (pid < 0) return 0;
  if (pid == 0) {
    ::setpgid(0, 0);
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (out < 0 || in < 0 || ::chdir(dir.c_str()) != 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
    ::setenv("UBSAN_OPTIONS", ubsan.c_str(), 1);
    // The model key lives beside the state file, in the scratch folder.
    ::setenv("FLUVANE_STATE", (dir / "state.json").c_str(), 1);
    const std::string state = (dir / "state.json").string();
    ::execl(FV_FUZZ_FLUVANE_EXE, FV_FUZZ_FLUVANE_EXE, "run", journal.c_str(), "--keep-going", "--state", state.c_str(),
            "--save", "end.fvm", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  for (const auto end = std::chrono::steady_clock::now() + kDeadline;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return 0;
    if (std::chrono::steady_clock::now() > end) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      finding("the run did not end within " + std::to_string(kDeadline.count()) + " s", log);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFSIGNALED(status)) finding("the run ended by signal " + std::to_string(WTERMSIG(status)), log);
  if (WEXITSTATUS(status) == kSanitizerStatus) finding("a sanitizer's report", log);
  if (WEXITSTATUS(status) >= 126) finding("fluvane could not be run", log);
  return 0;
}
