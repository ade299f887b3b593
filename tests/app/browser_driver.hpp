// Headless Chromium driven over its DevTools pipe, as a designer uses a page:
// open an address, move and click the mouse, resize the window, and read the
// page's state back. For the page tests and the live view's benchmark.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/view.hpp"

// A browser test where no headless Chromium is installed: skipped, but failed
// where FLUVANE_REQUIRE_BROWSER=1 (CI), so that it never passes unchecked.
#define FV_NEED_BROWSER()                                                                                     \
  do {                                                                                                        \
    if (host::browser::find().empty()) {                                                                      \
      const char* required = std::getenv("FLUVANE_REQUIRE_BROWSER");                                          \
      if (required && std::string(required) == "1")                                                           \
        FAIL() << "no headless Chromium (chromium-headless-shell or chromium) installed, and this run needs it"; \
      GTEST_SKIP() << "no headless Chromium (chromium-headless-shell or chromium) installed: browser test skipped"; \
    }                                                                                                         \
  } while (0)

namespace testing_browser {

using nlohmann::json;

class Browser {
public:
  // A page of width x height CSS pixels showing about:blank.
  Browser(int width, int height) {
    const std::string exe = host::browser::find();
    if (exe.empty()) throw std::runtime_error("no headless Chromium");
    profile_ = std::filesystem::temp_directory_path() / ("fv_cdp_" + std::to_string(::getpid()) + "_" +
                                                         std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::filesystem::create_directories(profile_);
    int to_browser[2], from_browser[2];
    if (pipe(to_browser) != 0 || pipe(from_browser) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> args{exe, "--headless", "--no-sandbox", "--disable-gpu", "--use-angle=swiftshader",
                                  "--enable-unsafe-swiftshader", "--no-first-run", "--disable-background-networking",
                                  "--disable-component-update", "--disable-sync", "--disable-extensions",
                                  "--disable-dev-shm-usage", "--mute-audio", "--hide-scrollbars",
                                  "--force-device-scale-factor=1", "--remote-debugging-pipe",
                                  "--user-data-dir=" + profile_.string(),
                                  "--window-size=" + std::to_string(width) + "," + std::to_string(height), "about:blank"};
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      // The browser reads commands on fd 3 and writes answers on fd 4.
      dup2(to_browser[0], 3);
      dup2(from_browser[1], 4);
      const int null = ::open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      // Nothing else of the test (a shell's pipes) stays open in the browser.
      for (int fd = 5; fd < 1024; ++fd) close(fd);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    setpgid(pid_, pid_);
    close(to_browser[0]);
    close(from_browser[1]);
    out_ = to_browser[1];
    in_ = from_browser[0];
    fcntl(out_, F_SETFD, FD_CLOEXEC);
    fcntl(in_, F_SETFD, FD_CLOEXEC);
    // A page of its own, driven in one session.
    const std::string target = send("Target.createTarget", {{"url", "about:blank"}}, "")["targetId"];
    session_ = send("Target.attachToTarget", {{"targetId", target}, {"flatten", true}}, "")["sessionId"];
    call("Page.enable");
    call("Runtime.enable");
  }
  ~Browser() {
    if (pid_ > 0) {
      kill(-pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    close(out_);
    close(in_);
    std::error_code ec;
    std::filesystem::remove_all(profile_, ec);
  }
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  // A DevTools command on the page; its result, or std::runtime_error.
  json call(const std::string& method, const json& params = json::object()) { return send(method, params, session_); }

  // A command to the browser itself (permissions, windows).
  json browser_call(const std::string& method, const json& params = json::object()) { return send(method, params, ""); }

  void open(const std::string& url) { call("Page.navigate", {{"url", url}}); }
  // Another page of the browser, opened at url; the session that drives it
  // (for eval and wait_for).
  std::string open_page(const std::string& url) {
    const std::string target = send("Target.createTarget", {{"url", url}}, "")["targetId"];
    return send("Target.attachToTarget", {{"targetId", target}, {"flatten", true}}, "")["sessionId"];
  }
  // The value of a JavaScript expression (promises awaited), on the page or
  // on the one a session drives.
  json eval(const std::string& expression, const std::string& session = {}) {
    const json r = send("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}},
                        session.empty() ? session_ : session);
    if (r.contains("exceptionDetails")) throw std::runtime_error("page script failed: " + r["exceptionDetails"].dump());
    return r["result"].value("value", json());
  }
  // Waits until the expression is true; false when the time runs out.
  bool wait_for(const std::string& expression, int seconds = 60, const std::string& session = {}) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (eval("(() => { try { return !!(" + expression + "); } catch (e) { return false; } })()", session) == json(true))
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // The page's data-fv-NAME attribute on <body>, or "".
  std::string state(const std::string& name) {
    const json v = eval("document.body.getAttribute('data-fv-" + name + "')");
    return v.is_string() ? v.get<std::string>() : std::string();
  }
  void move(double x, double y) { mouse("mouseMoved", x, y, "none", 0); }
  // A left click at a page pixel: press and release where it was pressed;
  // presses 2 is the second click of a double click.
  void click(double x, double y, int presses = 1) {
    move(x, y);
    mouse("mousePressed", x, y, "left", presses);
    mouse("mouseReleased", x, y, "left", presses);
  }
  void wheel(double x, double y, double delta) {
    call("Input.dispatchMouseEvent", {{"type", "mouseWheel"}, {"x", x}, {"y", y}, {"deltaX", 0}, {"deltaY", delta}});
  }
  void resize(int width, int height) {
    call("Emulation.setDeviceMetricsOverride",
         {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}});
  }

private:
  void mouse(const char* type, double x, double y, const char* button, int clicks) {
    call("Input.dispatchMouseEvent", {{"type", type}, {"x", x}, {"y", y}, {"button", button}, {"clickCount", clicks},
                                      {"buttons", std::string(type) == "mousePressed" ? 1 : 0}});
  }
  json send(const std::string& method, const json& params, const std::string& session) {
    json m{{"id", ++id_}, {"method", method}, {"params", params}};
    if (!session.empty()) m["sessionId"] = session;
    std::string text = m.dump();
    text.push_back('\0');
    for (std::size_t at = 0; at < text.size();) {
      const ssize_t n = write(out_, text.data() + at, text.size() - at);
      if (n <= 0) throw std::runtime_error("the browser is gone");
      at += static_cast<std::size_t>(n);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
      for (std::size_t z; (z = buffer_.find('\0')) != std::string::npos;) {
        const json reply = json::parse(buffer_.substr(0, z));
        buffer_.erase(0, z + 1);
        if (reply.value("id", -1) != id_) continue;  // events and late answers
        if (reply.contains("error")) throw std::runtime_error(method + ": " + reply["error"].dump());
        return reply["result"];
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) throw std::runtime_error(method + ": no answer from the browser");
      pollfd p{in_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[65536];
      const ssize_t n = read(in_, buf, sizeof buf);
      if (n <= 0) throw std::runtime_error(method + ": the browser closed its pipe");
      buffer_.append(buf, static_cast<std::size_t>(n));
    }
  }

  pid_t pid_ = -1;
  int out_ = -1, in_ = -1;
  int id_ = 0;
  std::string session_, buffer_;
  std::filesystem::path profile_;
};

}  // namespace testing_browser
