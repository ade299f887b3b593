// Headless Chromium: the renderer of `fluvane render` and of the page tests.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <set>
#include <string_view>

#include "host/error.hpp"
#include "host/files.hpp"
#include "host/view.hpp"

namespace host {

namespace {

namespace fs = std::filesystem;

// Wall-clock limit of one browser run; the page itself is given less (below).
constexpr int kTimeoutSeconds = 120;
// Virtual time the page may use before the browser takes its DOM or picture:
// the page draws once, on its first animation frame after loading.
constexpr int kVirtualTimeMs = 30000;

// Shared by run() and check_render(), so a missing browser is reported in the same words whether
// it is noticed up front or at launch.
const char* const kNoBrowser =
    "no headless Chromium found: install the chromium-headless-shell package or set FLUVANE_CHROMIUM";

// Both bounds are inclusive: 16 and 8192 pass, 15 and 8193 throw. run() repeats the check because
// dump_dom() and screenshot() can be called without check_render_request().
void check_size(int width, int height) {
  if (width < 16 || height < 16 || width > 8192 || height > 8192)
    throw HostError("picture size " + std::to_string(width) + "x" + std::to_string(height) +
                    " is out of range (16 to 8192 pixels each way)");
}

// What the browser printed: on standard output (the page with --dump-dom)
// and the page's console messages.
struct Printed {
  std::string out, console;
};

// Runs the browser with the fixed headless flags plus extra; answers what it
// printed. Its helpers run in its own process group, which is ended when the
// time runs out or the process is ended by a signal (end_cleanly_on_signals).
Printed run(const std::vector<std::string>& extra, int width, int height) {
  const std::string exe = browser::find();
  if (exe.empty()) throw HostError(kNoBrowser);
  check_size(width, height);
  // Must stay in scope until the log inside it has been read at the end of this function.
  const TempFolder profile("fluvane-browser");
  const std::string log = profile.path() + "/console.log";
  std::vector<std::string> args{exe,
                                "--headless",
                                "--no-sandbox",
                                "--disable-gpu",
                                "--use-angle=swiftshader",
                                "--enable-unsafe-swiftshader",
                                "--disable-quic",
                                "--no-first-run",
                                "--disable-background-networking",
                                "--disable-component-update",
                                "--disable-sync",
                                "--disable-extensions",
                                "--disable-dev-shm-usage",
                                "--mute-audio",
                                "--hide-scrollbars",
                                "--force-device-scale-factor=1",
                                "--user-data-dir=" + profile.path() + "/profile",
                                // The page's console messages go to its log (standard error).
                                "--enable-logging=stderr",
                                "--v=0",
                                "--window-size=" + std::to_string(width) + "," + std::to_string(height),
                                "--virtual-time-budget=" + std::to_string(kVirtualTimeMs)};
  args.insert(args.end(), extra.begin(), extra.end());
  // argv points into the strings of args, so args must not grow or change from here to execv(),
  // which also needs the closing null pointer.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  // Close-on-exec keeps the original pipe ends out of the browser; the copy that dup2() puts on
  // descriptor 1 does not carry the flag and survives execv().
  if (pipe2(out, O_CLOEXEC) != 0) throw HostError("browser: cannot create a pipe");
  const pid_t pid = fork_helper();
  if (pid < 0) {
    close(out[0]);
    close(out[1]);
    throw HostError("browser: cannot start " + exe);
  }
  if (pid == 0) {
    dup2(out[1], 1);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) dup2(null, 0);
    // Console output goes to a file, not a second pipe: the parent drains only standard output,
    // and a full, unread pipe would stall the browser.
    const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err >= 0) dup2(err, 2);
    execv(argv[0], argv.data());
    // Reached only when execv() failed. _exit() skips the exit handlers and stream buffers copied
    // from the parent; the parent recognises status 127 below.
    _exit(127);
  }
  // While the parent holds this write end, read() can never report end of file and the loop would
  // last until the deadline.
  close(out[1]);
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kTimeoutSeconds);
  bool timed_out = false;
  char buf[65536];
  for (;;) {
    // Recomputed each round from one steady-clock deadline, so neither interruptions nor a trickle
    // of output extends the limit. Rounding down makes a remainder under 1 ms count as expired.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) continue;
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // Zero means every holder of the write end has closed it, the browser's helpers included if
    // they inherited it.
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  close(out[0]);
  // A negative pid addresses the whole process group. This comes before waitpid(), because an
  // unreaped pid cannot be reused for another process.
  if (timed_out) kill(-pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  forget_helper(pid);
  // Tested before the exit status: a killed browser would otherwise be reported below as a plain
  // failure with status -1.
  if (timed_out) throw HostError("browser: " + exe + " did not finish within " + std::to_string(kTimeoutSeconds) + " s");
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) throw HostError("browser: cannot run " + exe);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw HostError("browser: " + exe + " failed (exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")");
  // Read only after the browser has ended, so its messages are complete. A log that cannot be
  // opened gives an empty console, which drawn() takes as not drawn.
  std::ifstream in(log, std::ios::binary);
  std::ostringstream console;
  console << in.rdbuf();
  return {std::move(text), std::move(console).str()};
}

// The page says so on its console when it has drawn the model.
bool drawn(const std::string& console) {
  std::istringstream lines(console);
  for (std::string line; std::getline(lines, line);)
    if (line.find(":CONSOLE") != std::string::npos && line.find("\"fluvane-view ready: ") != std::string::npos) return true;
  return false;
}

// Answers the first error the page logged, or an empty string. A line holding "fluvane-view error:
// no context", source: x (3) gives: no context. The last source mark is the one cut at, so a
// message containing the same words stays whole.
std::string page_error(const std::string& console) {
  std::istringstream lines(console);
  constexpr std::string_view kError = "\"fluvane-view error: ";
  for (std::string line; std::getline(lines, line);)
    if (const auto at = line.find(kError); at != std::string::npos && line.find(":CONSOLE") != std::string::npos) {
      std::string why = line.substr(at + kError.size());
      if (const auto end = why.rfind("\", source:"); end != std::string::npos) why.erase(end);
      return why;
    }
  return {};
}

// The error_code overload turns a missing path into false instead of an exception. Folders can
// carry the execute bit too, hence the regular-file test.
bool executable(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec) && access(p.c_str(), X_OK) == 0;
}

}  // namespace

namespace browser {

// A non-empty FLUVANE_CHROMIUM decides alone: if it names no executable file the answer is empty,
// without falling back to PATH.
std::string find() {
  if (const char* e = std::getenv("FLUVANE_CHROMIUM"); e && *e) return executable(e) ? e : std::string();
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "/usr/bin:/bin";
  // Names are the outer loop, so a chromium-headless-shell in the last folder of PATH wins over a
  // chromium in the first.
  for (std::string_view name : {"chromium-headless-shell", "chromium"}) {
    std::size_t start = 0;
    // For "/a:/b" start goes 0, 3, 6 and stops past the size of 5. Empty entries are stepped over
    // by the end > start test below.
    while (start <= dirs.size()) {
      std::size_t end = dirs.find(':', start);
      if (end == std::string::npos) end = dirs.size();
      const fs::path p = fs::path(dirs.substr(start, end - start)) / name;
      if (end > start && executable(p)) return p.string();
      start = end + 1;
    }
  }
  return {};
}

// Encodes byte by byte, so a '#' or '?' in the path becomes %23 or %3F and cannot begin a fragment
// or query. The fragment is appended as given: the caller must pass text that is already valid
// there.
std::string file_url(const std::string& path, const std::string& fragment) {
  std::string url = "file://";
  for (unsigned char c : fs::absolute(path).string()) {
    if (std::isalnum(c) || std::string_view("/-_.~").find(static_cast<char>(c)) != std::string_view::npos) {
      url += static_cast<char>(c);
    } else {
      // High half first: a space, 0x20, gives %20. The unsigned loop variable keeps both indices
      // within 0 to 15 for bytes above 127.
      static const char* hex = "0123456789ABCDEF";
      url += '%';
      url += hex[c >> 4];
      url += hex[c & 15];
    }
  }
  if (!fragment.empty()) url += "#" + fragment;
  return url;
}

// Drops the console, so unlike screenshot() it does not tell whether the page was drawn.
std::string dump_dom(const std::string& url, int width, int height) { return run({"--dump-dom", url}, width, height).out; }

void screenshot(const std::string& url, const std::string& png_path, int width, int height) {
  create_parent_folders(png_path);
  // The browser writes the picture itself, in a folder of its own (it takes
  // the picture's format from the name's extension); only a picture of the
  // drawn page is put in place.
  const TempFolder folder("fluvane-picture");
  const std::string picture = folder.path() + "/picture.png";
  const Printed printed = run({"--screenshot=" + picture, url}, width, height);
  // A successful exit is not enough, since the browser also takes a picture of a page that failed
  // to draw.
  if (!drawn(printed.console)) {
    const std::string why = page_error(printed.console);
    throw HostError("the page of " + png_path + " was not drawn" + (why.empty() ? std::string() : ": " + why) +
                    "; no picture was written");
  }
  std::ifstream in(picture, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // A missing file fails the input stream; an empty one leaves no bytes. Either way the existing
  // target stays untouched.
  if (!in || bytes.view().empty()) throw HostError("browser: no picture was written for " + png_path);
  write_file_atomic(png_path, bytes.view());
}

}  // namespace browser

bool is_view_name(const std::string& name) {
  static const std::set<std::string, std::less<>> views{"iso", "top", "front", "right"};
  return views.count(name) != 0;
}

void check_render_request(const RenderOptions& options) {
  if (!is_view_name(options.view))
    throw HostError("unknown view '" + options.view + "' (iso, top, front or right)");
  check_size(options.width, options.height);
}

// Options are checked before the browser is searched for, so a bad view or size is reported even
// where none is installed.
void check_render(const RenderOptions& options) {
  check_render_request(options);
  if (browser::find().empty()) throw HostError(kNoBrowser);
}

// The page must stay in its temporary folder until screenshot() returns. The view name goes into
// the fragment unescaped, which holds because check_render() admits only the four plain names.
void render_view(const std::string& path, const RenderOptions& options) {
  check_render(options);
  const TempFolder dir("fluvane-render");
  const std::string page = dir.path() + "/model.html";
  write_file_atomic(page, view_html(fs::path(path).filename().string()));
  browser::screenshot(browser::file_url(page, "view=" + options.view + "&ui=0"), path, options.width, options.height);
}

}  // namespace host
