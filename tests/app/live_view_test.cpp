// `fluvane shell --view` as a designer uses it: the page served on the
// loopback address draws the model again after a statement, keeping the
// camera; a click answers a prompt that waits for a pick, and the shell echoes
// the journal line; a second click is refused and the page says so; a second
// page waits and takes over when asked there; the server ends with the shell. And as others on the
// machine would try it: requests without the printed token, from other pages
// or names, or from another user are refused, a prompt takes one pick, and
// idle or slow connections never keep the page from the designer.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <utility>
#include <string>
#include <thread>

#include "../modules/module_journal_test.hpp"
#include "app_test_util.hpp"
#include "browser_driver.hpp"
#include "host/dialog/engine.hpp"
#include "host/view.hpp"
#include "live_view.hpp"
#include "plain_user.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using testing_browser::Browser;

namespace {

// fluvane shell --view in a folder, its standard input a pipe the test writes
// lines to, its output collected as it comes.
class ShellProcess {
public:
  ShellProcess(const fs::path& dir, const std::vector<std::string>& args) {
    // Close-on-exec: a browser started later must not hold the shell's input open.
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(out[1], 2);
      for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
      std::vector<std::string> all{FV_FLUVANE_EXE};
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (auto& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
    reader_ = std::thread([this] {
      char buf[4096];
      for (ssize_t n; (n = read(out_, buf, sizeof buf)) > 0;) {
        std::lock_guard lock(m_);
        text_.append(buf, static_cast<std::size_t>(n));
      }
    });
  }
  ~ShellProcess() {
    if (in_ >= 0) close(in_);
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (reader_.joinable()) reader_.join();
    close(out_);
  }
  void signal(int sig) { kill(pid_, sig); }
  void send(const std::string& line) {
    const std::string l = line + "\n";
    ASSERT_EQ(write(in_, l.data(), l.size()), static_cast<ssize_t>(l.size()));
  }
  std::string output() {
    std::lock_guard lock(m_);
    return text_;
  }
  // The first match of re in the output, waiting up to the time given.
  std::smatch wait_for(const std::regex& re, int seconds = 60) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      static thread_local std::string copy;
      copy = output();
      std::smatch m;
      if (std::regex_search(copy, m, re) || std::chrono::steady_clock::now() > end) return m;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  // The exit status after standard input is closed; -1 when the shell is
  // still running after a minute.
  int finish() {
    close(in_);
    in_ = -1;
    int status = 0;
    for (int tick = 0; tick < 600; ++tick) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return -1;
  }

private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  bool exited_ = false;
  std::thread reader_;
  std::mutex m_;
  std::string text_;
};

// A connection to 127.0.0.1:port, or -1.
int connect_to(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

// The status code and text of a raw HTTP request to 127.0.0.1:port; status
// 0 when no connection could be made.
std::pair<int, std::string> http(int port, const std::string& request) {
  const int fd = connect_to(port);
  if (fd < 0) return {0, {}};
  (void)!write(fd, request.data(), request.size());
  std::string reply;
  char buf[1024];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, 10000) > 0) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    reply.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  std::smatch m;
  return {std::regex_search(reply, m, std::regex("^HTTP/1\\.[01] ([0-9]{3})")) ? std::stoi(m[1]) : -1, reply};
}
int http_status(int port, const std::string& request) { return http(port, request).first; }

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The address the shell prints, with its port and token.
const std::regex kAddress("view: (http://127\\.0\\.0\\.1:([0-9]+)/\\?token=([0-9a-f]{64}))\n");

std::string get(int port, const std::string& target, const std::string& headers = {}) {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + headers +
         "Connection: close\r\n\r\n";
}
std::string pick_request(int port, const std::string& headers, const std::string& body) {
  return "POST /pick HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + headers +
         "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// fluvane shell --view with the port and token it printed.
struct LiveShell {
  explicit LiveShell(const fs::path& dir) : shell(dir, {"shell", "--view", "--state", (dir / "shell-state.json").string()}) {
    const std::smatch at = shell.wait_for(kAddress);
    if (at.empty()) return;
    port = std::stoi(at[2]);
    token = at[3];
  }
  ShellProcess shell;
  int port = 0;
  std::string token;
};

// The page's event stream, read as the page reads it.
class EventStream {
public:
  EventStream(int port, const std::string& token) : fd_(connect_to(port)) {
    const std::string subscribe = get(port, "/events?token=" + token);
    if (fd_ >= 0) (void)!::write(fd_, subscribe.data(), subscribe.size());
  }
  ~EventStream() {
    if (fd_ >= 0) close(fd_);
  }
  bool open() const { return fd_ >= 0; }
  // Takes what arrives within the time given; false once the stream has ended.
  bool read_for(int ms) {
    pollfd p{fd_, POLLIN, 0};
    char buf[4096];
    if (poll(&p, 1, ms) <= 0) return true;
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) return false;
    text_.append(buf, static_cast<std::size_t>(n));
    return true;
  }
  // The prompt shown last when it waits for a pick, waiting up to a minute;
  // null when none came.
  json prompt_waiting() {
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60); std::chrono::steady_clock::now() < end;) {
      static const std::regex event("event: prompt\ndata: (\\{[^\n]*\\})\n");
      json last;
      for (auto it = std::sregex_iterator(text_.begin(), text_.end(), event); it != std::sregex_iterator(); ++it)
        last = json::parse((*it)[1].str());
      if (last.is_object() && last["pick"] == true) return last;
      if (!read_for(1000)) break;
    }
    return json();
  }
  const std::string& text() const { return text_; }
  // Reads up to `reads` times, `ms` each, until `what` has come; whether it did.
  bool read_until(const std::string& what, int reads, int ms = 250) {
    for (int i = 0; i < reads && text_.find(what) == std::string::npos; ++i) read_for(ms);
    return text_.find(what) != std::string::npos;
  }

private:
  int fd_;
  std::string text_;
};

// A live shell with the model loaded and the pressure command waiting for a
// part to pick, the page's event stream open: the prompt, and the headers
// and line of a pick for it.
struct WaitingPick {
  WaitingPick(const fs::path& dir, const fs::path& model) : live(dir), events(live.port, live.token) {
    if (live.port <= 0 || !events.open()) return;
    live.shell.send("load \"" + model.string() + "\"");
    live.shell.send("fv_modify_pressure");
    live.shell.send(":pressure 25");
    live.shell.send(":a_part");
    prompt = events.prompt_waiting();
    if (prompt.is_object())
      headers = "X-Fluvane-Token: " + live.token + "\r\nX-Fluvane-Prompt: " + prompt["id"].dump() + "\r\n";
  }
  LiveShell live;
  EventStream events;
  json prompt;
  std::string headers;
  const std::string line = "pick /Piping1/Straight1 @ 1400,0,480";
};

class LiveView : public testing_app::AppTest {};

TEST_F(LiveView, PageFollowsTheShellAndAClickAnswersAPick) {
  FV_NEED_BROWSER();
  const fs::path model = demo_model();
  ShellProcess shell(dir_, {"shell", "--view", "--state", (dir_ / "shell-state.json").string()});
  const std::smatch at = shell.wait_for(kAddress);
  ASSERT_FALSE(at.empty()) << shell.output();
  const std::string url = at[1];

  Browser b(900, 600);
  b.open(url);
  ASSERT_TRUE(b.wait_for("document.body.dataset.fvState === 'ready'")) << b.state("error");
  EXPECT_EQ(b.state("parts"), "0");

  // A statement that changes the model: the page draws it by itself.
  shell.send("load \"" + model.string() + "\"");
  const std::size_t n = json::parse(testing_view::script(testing_view::read(dir_ / "out" / "demo.html"), "fv-scene"))["parts"].size();
  ASSERT_TRUE(b.wait_for("document.body.dataset.fvParts === '" + std::to_string(n) + "' && document.body.dataset.fvState === 'ready'"))
      << b.state("parts");
  const std::string loaded = b.state("revision");

  // Zoomed in about the first straight; a prompt that waits for a part.
  auto pixel_of = [&b](const std::string& path) {
    return b.eval("(() => { const s = document.querySelector('[data-path=\"" + path +
                  "\"]').dataset.sysid; for (const [x, y] of fluvaneView.pixels(s)) { const h = "
                  "fluvaneView.hitAt(x, y); if (h && h.sysid === s) return [x, y]; } return null; })()");
  };
  ASSERT_TRUE(b.wait_for("document.querySelector('[data-path=\"/Piping1/Straight1\"]')"));
  json p = pixel_of("/Piping1/Straight1");
  ASSERT_TRUE(p.is_array());
  b.wheel(p[0].get<double>(), p[1].get<double>(), -300);
  ASSERT_TRUE(b.wait_for("fluvaneView.camera().zoom > 1", 10));
  const json camera = b.eval("fluvaneView.camera()");
  shell.send("fv_modify_pressure");
  shell.send(":pressure 25");
  shell.send(":a_part");
  ASSERT_TRUE(b.wait_for("(document.body.dataset.fvWaiting || '').includes('a_part')", 30)) << shell.output();
  EXPECT_TRUE(b.eval("!document.getElementById('fv-prompt').hidden").get<bool>());

  // The click answers it; the shell echoes the journal line and takes it. A
  // second click at once (a double click) answers nothing, and the page says so.
  p = pixel_of("/Piping1/Straight1");
  ASSERT_TRUE(p.is_array());
  b.click(p[0].get<double>(), p[1].get<double>());
  b.click(p[0].get<double>(), p[1].get<double>(), 2);
  const std::smatch echo =
      shell.wait_for(std::regex("\n(pick /Piping1/Straight1 @ -?[0-9.]+,-?[0-9.]+,-?[0-9.]+)\n"), 30);
  ASSERT_FALSE(echo.empty()) << shell.output();
  EXPECT_EQ(b.state("pick"), echo[1].str());
  ASSERT_TRUE(b.wait_for("document.body.dataset.fvRefused", 30)) << shell.output();
  EXPECT_TRUE(b.eval("document.getElementById('fv-prompt').textContent.includes('did not take')").get<bool>());
  shell.send("complete");
  shell.send("show /Piping1/Straight1");
  EXPECT_FALSE(shell.wait_for(std::regex("FV_PRESSURE: P=25")).empty()) << shell.output();
  // The page drew the change and kept its camera, fetching the change alone:
  // the whole page came once, when it was opened.
  ASSERT_TRUE(b.wait_for("document.body.dataset.fvRevision !== '" + loaded + "' && document.body.dataset.fvState === 'ready'", 30));
  EXPECT_EQ(b.eval("performance.getEntriesByType('resource').filter((e) => ['/', '/model'].includes(new URL(e.name).pathname)).length"), 0)
      << b.eval("performance.getEntriesByType('resource').map((e) => e.name)").dump();
  EXPECT_GE(b.eval("performance.getEntriesByType('resource').filter((e) => new URL(e.name).pathname === '/changes').length").get<int>(), 2);
  const json kept = b.eval("fluvaneView.camera()");
  for (const auto& [key, value] : camera.items()) {
    SCOPED_TRACE(key);
    const json a = value.is_array() ? value : json::array({value}), k = kept[key].is_array() ? kept[key] : json::array({kept[key]});
    ASSERT_EQ(a.size(), k.size());
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i].get<double>(), k[i].get<double>(), 1e-6 * (1 + std::abs(a[i].get<double>())));
  }
  EXPECT_TRUE(b.wait_for("(document.body.dataset.fvWaiting || '') === ''", 10));

  // One designer per shell: a second page waits while the first shows it,
  // and takes over when the designer asks there; the first is told.
  const std::string second = b.open_page(url);
  EXPECT_TRUE(b.wait_for("document.body.dataset.fvTakeOver === 'waiting'", 60, second));
  EXPECT_FALSE(b.eval("document.getElementById('fv-prompt').textContent.includes('took over')").get<bool>());
  b.eval("document.getElementById('fv-take').click()", second);
  EXPECT_TRUE(b.wait_for("document.getElementById('fv-prompt').textContent.includes('took over')", 60));
  EXPECT_TRUE(b.wait_for("document.body.dataset.fvTakeOver === undefined", 60, second));
  const std::string shown = shell.output();
  EXPECT_EQ(count_of(shown, "\npick /"), 1u)
      << shown;
  EXPECT_EQ(shell.finish(), 0) << shell.output();
}

// Only the designer's own requests are answered: with the token printed to
// the terminal, from the page's own origin (or from none, the address typed),
// to the loopback address with the port; and no refusal gives the token away.
TEST_F(LiveView, OnlyRequestsWithThePrintedTokenFromItsOwnPageAreAnswered) {
  LiveShell live(dir_);
  ASSERT_GT(live.port, 0) << live.shell.output();
  const int port = live.port;
  const std::string& token = live.token;
  std::string wrong = token;
  wrong.back() = wrong.back() == '0' ? '1' : '0';
  const std::string own = "http://127.0.0.1:" + std::to_string(port);
  const std::string with = "X-Fluvane-Token: " + token + "\r\nX-Fluvane-Prompt: 1\r\n";
  struct Case {
    std::string what, request;
    int status;
  };
  const Case cases[] = {
      {"the printed address", get(port, "/?token=" + token), 200},
      {"the page's model", get(port, "/model?token=" + token), 200},
      {"the token in the page's header", get(port, "/model", "X-Fluvane-Token: " + token + "\r\n"), 200},
      {"the page's own fetch", get(port, "/model?token=" + token, "Origin: " + own + "\r\nSec-Fetch-Site: same-origin\r\n"), 200},
      {"localhost with the port", "GET /?token=" + token + " HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
                                       "\r\nConnection: close\r\n\r\n", 403},
      {"no token", get(port, "/"), 403},
      {"the model without the token", get(port, "/model"), 403},
      {"the events without the token", get(port, "/events"), 403},
      {"a path that is not served", get(port, "/secret"), 403},
      {"a wrong token", get(port, "/?token=" + wrong), 403},
      {"a token cut short", get(port, "/?token=" + token.substr(0, 32)), 403},
      {"the events from another page", get(port, "/events?token=" + token, "Origin: http://attacker.example\r\n"), 403},
      {"an image on another site", get(port, "/events?token=" + token, "Sec-Fetch-Site: cross-site\r\n"), 403},
      {"a page of another port here", get(port, "/model?token=" + token, "Origin: http://127.0.0.1:1\r\n"), 403},
      {"another host name", "GET /?token=" + token + " HTTP/1.1\r\nHost: attacker.example:" + std::to_string(port) +
                                 "\r\nConnection: close\r\n\r\n", 403},
      {"the address without its port", "GET /?token=" + token + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 403},
      {"a pick without the token", pick_request(port, "", "pick /Piping1 @ 1,2,3"), 403},
      {"a pick from another page", pick_request(port, with + "Origin: http://attacker.example\r\n", "pick /Piping1 @ 1,2,3"), 403},
      {"a pick of two lines", pick_request(port, with, "pick /Piping1 @ 1,2,3\nsave \"x.fvm\""), 400},
      {"a quoted path with a line break", pick_request(port, with, "pick \"/Piping1\n\" @ 1,2,3"), 400},
      {"a pick while none is awaited", pick_request(port, with, "pick \"/Piping1/A \\\"b\\\"\" @ 1,2.5,-3"), 409},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [status, reply] = http(port, c.request);
    EXPECT_EQ(status, c.status) << reply.substr(0, 300);
    if (status != 200) EXPECT_EQ(reply.find(token), std::string::npos);
  }
  // Over loopback every answer goes as it is, whatever the browser accepts:
  // compressing a plant's page once took a minute before its first byte.
  for (const std::string& target : {"/?token=" + token, "/changes?from=0&token=" + token, "/?token=" + wrong}) {
    SCOPED_TRACE(target);
    const auto [status, reply] = http(port, get(port, target, "Accept-Encoding: gzip, deflate, br, zstd\r\n"));
    const std::string head = reply.substr(0, reply.find("\r\n\r\n"));
    EXPECT_NE(status, 0);
    EXPECT_EQ(head.find("Content-Encoding"), std::string::npos) << head;
  }
  // Another user of the machine has no way in, not even with the token
  // (which could show in a browser's command line).
  if (::geteuid() == 0) {
    EXPECT_EQ(testing_user::as_plain_user([&]() -> std::string {
                for (const std::string& request : {get(port, "/?token=" + token), pick_request(port, with, "pick /Piping1 @ 1,2,3")}) {
                  const auto [status, reply] = http(port, request);
                  if (status != 403 || reply.find("not this user's shell") == std::string::npos) return reply.substr(0, 300);
                }
                return "";
              }),
              "");
  }
  EXPECT_EQ(live.shell.finish(), 0) << live.shell.output();
  EXPECT_EQ(http_status(port, get(port, "/?token=" + token)), 0);  // the server ended with the shell
}

// "localhost" is no name of the shell's own: any user can listen on
// [::1]:PORT, where a browser sent to http://localhost:PORT/ connects first,
// serve a page there and go; that page's later requests fall back to
// 127.0.0.1:PORT from the designer's own browser, with the token, the
// right Host, Origin and Sec-Fetch-Site (they once built a flange in the
// designer's session and read the model's page). The shell answers only the
// address it printed, so none of them is answered.
TEST_F(LiveView, APageServedUnderLocalhostBySomeoneElseReachesNothing) {
  WaitingPick w(dir_, demo_model());
  LiveShell& live = w.live;
  ASSERT_GT(live.port, 0) << live.shell.output();
  ASSERT_TRUE(w.prompt.is_object()) << w.events.text() << live.shell.output();
  const int port = live.port;
  // Someone else's page on [::1]:PORT, served once with Connection: close.
  const int other = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(other, 0);
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_port = htons(static_cast<std::uint16_t>(port));
  a.sin6_addr = in6addr_loopback;
  if (bind(other, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(other, 1) == 0) {
    std::thread serve([other] {
      const int c = accept(other, nullptr, nullptr);
      char buf[2048];
      (void)!::read(c, buf, sizeof buf);
      const std::string body = "not the shell";
      const std::string page = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) +
                               "\r\n\r\n" + body;
      (void)!::write(c, page.data(), page.size());
      ::close(c);
    });
    const int browser = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(connect(browser, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    const std::string first = "GET /x HTTP/1.1\r\nHost: localhost:" + std::to_string(port) + "\r\n\r\n";
    (void)!::write(browser, first.data(), first.size());
    std::string got;
    char buf[1024];
    for (ssize_t n; (n = ::read(browser, buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    ::close(browser);
    serve.join();
    EXPECT_NE(got.find("not the shell"), std::string::npos) << got;
  } else {
    std::fprintf(stderr, "no [::1] on this machine: the page's requests are sent without it\n");
  }
  ::close(other);
  // The page's requests, fallen back to 127.0.0.1:PORT.
  const std::string origin = "Host: localhost:" + std::to_string(port) + "\r\nOrigin: http://localhost:" +
                             std::to_string(port) + "\r\nSec-Fetch-Site: same-origin\r\n";
  const std::string requests[] = {
      "POST /pick HTTP/1.1\r\n" + origin + w.headers + "Content-Length: " + std::to_string(w.line.size()) +
          "\r\nConnection: close\r\n\r\n" + w.line,
      "GET /?token=" + live.token + " HTTP/1.1\r\n" + origin + "Connection: close\r\n\r\n",
      "GET /events?token=" + live.token + " HTTP/1.1\r\n" + origin + "Connection: close\r\n\r\n",
  };
  for (const std::string& request : requests) {
    SCOPED_TRACE(request.substr(0, request.find('\r')));
    const auto [status, reply] = http(port, request);
    EXPECT_EQ(status, 403) << reply.substr(0, 300);
    EXPECT_EQ(reply.find(live.token), std::string::npos);
  }
  // The prompt still waits for the designer's pick, which is taken.
  EXPECT_EQ(http_status(port, pick_request(port, w.headers, w.line)), 200);
  ASSERT_FALSE(live.shell.wait_for(std::regex("\n" + w.line + "\n"), 30).empty()) << live.shell.output();
  EXPECT_EQ(count_of(live.shell.output(), "\npick /"), 1u) << live.shell.output();
  EXPECT_EQ(live.shell.finish(), 0) << live.shell.output();
}

// The prompt the shell shows waits for one pick: a second one for it, or one
// for a prompt the shell has moved past, is refused, and the shell takes one.
TEST_F(LiveView, APromptTakesOnePick) {
  WaitingPick w(dir_, demo_model());
  LiveShell& live = w.live;
  ASSERT_GT(live.port, 0) << live.shell.output();
  ASSERT_TRUE(w.prompt.is_object()) << w.events.text() << live.shell.output();
  const int port = live.port;
  const std::string &headers = w.headers, &line = w.line;
  EXPECT_EQ(http_status(port, pick_request(port, headers, line)), 200);
  const auto [second, why] = http(port, pick_request(port, headers, line));
  EXPECT_EQ(second, 409);
  // Refused as taken, or, on a busy machine, as passed once the first ran.
  EXPECT_TRUE(why.find("has its pick already") != std::string::npos ||
              why.find("moved on from that prompt") != std::string::npos)
      << why;
  ASSERT_FALSE(live.shell.wait_for(std::regex("\n" + line + "\n"), 30).empty()) << live.shell.output();
  live.shell.send("echo \"ran\"");
  ASSERT_FALSE(live.shell.wait_for(std::regex("\nran\n"), 30).empty()) << live.shell.output();
  // The shell has moved on: a pick for the prompt it showed before is refused too.
  const auto [late, moved] = http(port, pick_request(port, headers, line));
  EXPECT_EQ(late, 409);
  EXPECT_NE(moved.find("moved on from that prompt"), std::string::npos) << moved;
  const std::string shown = live.shell.output();
  EXPECT_EQ(count_of(shown, "\npick /"), 1u)
      << shown;
  EXPECT_EQ(live.shell.finish(), 0) << live.shell.output();
}

// A pick is answered only once the shell has taken it to run, or refused
// (409) when the shell drops it: a line typed at the terminal that starts
// first (a pick sent after the shell read the line and before its statement
// started was once answered 200 and never ran), the shell moving on, the
// shell ending. Played in one process, as the shell's loop calls the view.
class LiveViewPicks : public ModuleJournalTest {
protected:
  LiveViewPicks() : ModuleJournalTest("live_picks", {"fv_common", "fv_labeling"}) {}
};

TEST_F(LiveViewPicks, APickIsAnsweredOnlyOnceTakenOrRefusedWhenDropped) {
  straight("Piping1", "Straight1", {0, 0, 0}, {1, 0, 0}, 1000);
  ASSERT_EQ(run("fv_modify_pressure :pressure 25 :a_part"), 0);
  enum class Shell { Takes, RunsATypedLine, MovesOn, Ends };
  struct Case {
    const char* what;
    Shell shell;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"the shell takes it", Shell::Takes, 200, "ok"},
      {"a typed line starts first", Shell::RunsATypedLine, 409, "the shell runs a line typed at the terminal"},
      {"the shell shows its next prompt", Shell::MovesOn, 409, "the shell has moved on from that prompt"},
      {"the shell ends", Shell::Ends, 409, "the shell has ended"},
  };
  const std::string line = "pick /Piping1/Straight1 @ 500,0,30.15";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto live = std::make_unique<fluvane::LiveView>("Picks");
    live->after_statement();  // the prompt, id 1, waits for a part
    ASSERT_TRUE(host::dialog::waits_for_pick());
    std::smatch at;
    const std::string address = live->address();
    ASSERT_TRUE(std::regex_search(address, at, std::regex(":([0-9]+)/\\?token=([0-9a-f]{64})$"))) << address;
    const int port = std::stoi(at[1]);
    const std::string headers = "X-Fluvane-Token: " + at[2].str() + "\r\nX-Fluvane-Prompt: 1\r\n";
    std::pair<int, std::string> answer;
    std::thread page([&] { answer = http(port, pick_request(port, headers, line)); });
    // The pick is in: the shell is woken for it.
    pollfd woken{live->wake_fd(), POLLIN, 0};
    ASSERT_EQ(poll(&woken, 1, 30000), 1);
    switch (c.shell) {
      case Shell::Takes: EXPECT_EQ(live->take_pick(), line); break;
      case Shell::RunsATypedLine:
        live->before_statement();
        live->after_statement();
        EXPECT_EQ(live->take_pick(), std::nullopt);
        break;
      case Shell::MovesOn: live->after_statement(); break;
      case Shell::Ends: live.reset(); break;
    }
    page.join();
    EXPECT_EQ(answer.first, c.status) << answer.second;
    EXPECT_NE(answer.second.find(c.says), std::string::npos) << answer.second;
  }
}

// Another user's client that sends its whole request and resets or closes
// the connection at once leaves no socket, or one of no owner, to tell its
// user by when the request is read: its user is told as it connects, and one
// that cannot be told is refused. Its picks build nothing, its event stream
// takes over from no page.
TEST_F(LiveView, AnotherUsersRequestsOnConnectionsEndedAtOnceAreRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user is taken only by root";
  WaitingPick w(dir_, demo_model());
  LiveShell& live = w.live;
  EventStream& events = w.events;
  ASSERT_GT(live.port, 0) << live.shell.output();
  ASSERT_TRUE(w.prompt.is_object()) << events.text() << live.shell.output();
  const int port = live.port;
  const std::string &headers = w.headers, &line = w.line;
  // The shell stopped meanwhile: each connection is accepted only after its
  // client has reset it, or closed it long enough ago for its end to have no owner.
  live.shell.signal(SIGSTOP);
  const std::string sent = testing_user::as_plain_user([&]() -> std::string {
    const std::string requests[] = {pick_request(port, headers, line), get(port, "/events?token=" + live.token)};
    for (const bool reset : {true, false})
      for (const std::string& request : requests)
        for (int i = 0; i < 10; ++i) {
          const int fd = connect_to(port);
          if (fd < 0) return "no connection";
          if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) return "not sent";
          const linger at_once{1, 0};
          if (reset) ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &at_once, sizeof at_once);
          ::close(fd);
        }
    return "";
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  live.shell.signal(SIGCONT);
  EXPECT_EQ(sent, "");
  // What the shell did meanwhile has shown by the time it answers the next line.
  for (int i = 0; i < 4; ++i) events.read_for(250);
  live.shell.send("echo \"ran\"");
  ASSERT_FALSE(live.shell.wait_for(std::regex("\nran\n"), 30).empty()) << live.shell.output();
  EXPECT_EQ(count_of(live.shell.output(), "\npick /"), 0u) << live.shell.output();
  events.read_for(500);
  EXPECT_EQ(events.text().find("event: replaced"), std::string::npos) << events.text();
  EXPECT_EQ(live.shell.finish(), 0) << live.shell.output();
}

// A page opened while the designer's page shows the shell, as another user's
// page that redirects a navigation to the printed address opens one (the
// token in the address, Sec-Fetch-Site "none"), takes nothing from the
// designer: its stream is told it waits, with its number. It takes over only
// when asked with the token in a header (no navigation or redirect carries
// one), or when the designer's page ends; the page shown before is told.
TEST_F(LiveView, APageOpenedMeanwhileTakesOverOnlyWhenAsked) {
  LiveShell live(dir_);
  ASSERT_GT(live.port, 0) << live.shell.output();
  const int port = live.port;
  auto designers = std::make_unique<EventStream>(live.port, live.token);
  designers->read_until("event: prompt", 4, 500);
  auto redirected = std::make_unique<EventStream>(live.port, live.token);
  EventStream later(live.port, live.token);
  const std::regex number("event: waiting\ndata: ([0-9]+)\n");
  std::smatch waits;
  for (int i = 0; i < 8 && !std::regex_search(redirected->text(), waits, number); ++i) redirected->read_for(250);
  ASSERT_FALSE(waits.empty()) << redirected->text();
  const std::string page = waits[1];
  for (int i = 0; i < 4; ++i) designers->read_for(250);
  EXPECT_EQ(designers->text().find("event: replaced"), std::string::npos) << designers->text();
  EXPECT_EQ(redirected->text().find("event: prompt"), std::string::npos) << "a waiting page is sent no prompt to pick for";
  auto take = [&](const std::string& headers, const std::string& target) {
    const std::string body = page;
    return http(port, "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + headers +
                          "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body)
        .first;
  };
  EXPECT_EQ(take("", "/take?token=" + live.token), 403) << "the token in the address takes nothing over";
  EXPECT_EQ(take("X-Fluvane-Token: " + live.token + "\r\n", "/take"), 200);
  EXPECT_TRUE(designers->read_until("event: replaced", 8)) << designers->text();
  redirected->read_until("event: prompt", 8);
  EXPECT_NE(redirected->text().find("event: model"), std::string::npos) << redirected->text();
  // The page showing the shell closed: the one opened last shows it.
  EXPECT_EQ(later.text().find("event: model"), std::string::npos);
  designers.reset();
  redirected.reset();
  EXPECT_TRUE(later.read_until("event: model", 12)) << later.text();
  EXPECT_EQ(live.shell.finish(), 0) << live.shell.output();
}

// A shell whose input ends as soon as it starts ends with it, however soon
// after its start the listener is told to end (its stop once came before the
// listener ran and left it in accept() for good, SIGTERM too).
TEST_F(LiveView, AShellFedALineFromAFileEndsEveryTime) {
  const fs::path input = write("one.jou", "echo \"one line\"\n");
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    // Ended by SIGTERM after 20 s (124), killed 10 s after that (137).
    const testing_app::Result r =
        fluvane("shell --view --state " + q(dir_ / "shell-state.json"), "timeout -k 10 20", input);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("one line"), std::string::npos) << r.out;
  }
}

// Connections that never send a request, and ones that send their headers a
// line at a time, wait without a worker and are closed after their time: the
// designer's page is answered at once meanwhile.
TEST_F(LiveView, IdleAndSlowConnectionsNeverKeepThePageFromTheDesigner) {
  LiveShell live(dir_);
  ASSERT_GT(live.port, 0) << live.shell.output();
  const int port = live.port;
  auto connected = [port] {
    const int fd = connect_to(port);
    EXPECT_GE(fd, 0);
    return fd;
  };
  std::vector<int> idle, slow;
  for (int i = 0; i < 300; ++i) idle.push_back(connected());
  for (int i = 0; i < 8; ++i) {
    slow.push_back(connected());
    (void)!::write(slow.back(), "GET / HTTP/1.1\r\n", 16);
  }
  std::atomic<bool> trickling{true};
  std::thread trickle([&] {
    for (int tick = 0; tick < 40 && trickling; ++tick) {
      for (int fd : slow) (void)!send(fd, "X-Slow: 1\r\n", 11, MSG_NOSIGNAL);
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto asked = std::chrono::steady_clock::now();
  const auto [status, page] = http(port, get(port, "/?token=" + live.token));
  const auto took = std::chrono::steady_clock::now() - asked;
  EXPECT_EQ(status, 200);
  EXPECT_NE(page.find("fv-scene"), std::string::npos);
  EXPECT_LT(took, std::chrono::seconds(5));
  // The slow ones had their time and were answered so; the idle ones were
  // closed, the oldest early when too many waited.
  auto closed = [](int fd, int seconds) {
    pollfd p{fd, POLLIN, 0};
    std::string got;
    char buf[512];
    while (poll(&p, 1, seconds * 1000) > 0) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) return got.empty() || got.find(" 408 ") != std::string::npos || got.find(" 503 ") != std::string::npos;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return false;
  };
  for (int fd : slow) EXPECT_TRUE(closed(fd, 10));
  trickling = false;
  trickle.join();
  EXPECT_TRUE(closed(idle.front(), 10));
  EXPECT_TRUE(closed(idle.back(), 10));
  for (int fd : idle) close(fd);
  for (int fd : slow) close(fd);
  EXPECT_EQ(live.shell.finish(), 0) << live.shell.output();
}

// Pages opened while the designer's page shows the shell, told they wait,
// and gone again keep none of the server's workers: the designer's page is
// answered at once however many came and went (each held a worker until its
// keep-alive, 15 s, and six of them every worker there is).
TEST_F(LiveView, PagesThatCameAndWentKeepNoWorker) {
  LiveShell live(dir_);
  ASSERT_GT(live.port, 0) << live.shell.output();
  EventStream shown(live.port, live.token);
  ASSERT_TRUE(shown.open());
  shown.read_until("event: model", 40);
  for (int i = 0; i < 8; ++i) {
    EventStream gone(live.port, live.token);
    EXPECT_TRUE(gone.read_until("event: waiting", 40)) << i;
  }
  const auto asked = std::chrono::steady_clock::now();
  const auto [status, page] = http(live.port, get(live.port, "/?token=" + live.token));
  EXPECT_EQ(status, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(3));
  EXPECT_TRUE(shown.read_for(100));  // the designer's page still shows the shell
  EXPECT_EQ(live.shell.finish(), 0) << live.shell.output();
}

// Connections made while the shell's threads get no core (a busy machine,
// played by stopping the shell) wait in the kernel's queue, however many the
// load holds open: none has its handshake dropped and retried seconds later,
// time that no deadline of the server counts.
TEST_F(LiveView, ConnectionsMadeWhileTheShellIsBusyWaitInTheKernelsQueue) {
  LiveShell live(dir_);
  ASSERT_GT(live.port, 0) << live.shell.output();
  std::ifstream limit("/proc/sys/net/core/somaxconn");
  int queue = 300;
  if (limit >> queue) queue = std::min(queue, 300);
  live.shell.signal(SIGSTOP);
  std::vector<int> fds;
  for (int i = 0; i < queue; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(live.port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_TRUE(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 || errno == EINPROGRESS);
    fds.push_back(fd);
  }
  // A handshake the kernel dropped is retried after a second: within it, every one is through.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
  std::size_t through = 0;
  for (int fd : fds) {
    pollfd p{fd, POLLOUT, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    int err = -1;
    socklen_t n = sizeof err;
    if (poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count()))) == 1 &&
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &n) == 0 && err == 0)
      ++through;
  }
  live.shell.signal(SIGCONT);
  EXPECT_EQ(through, fds.size());
  for (int fd : fds) close(fd);
  EXPECT_EQ(live.shell.finish(), 0) << live.shell.output();
}

// A change is drawn in place: a part coloured (the demo's red straight)
// shows its new colour where it is drawn, one deleted leaves the drawing,
// the tree and the picks with its dimension's reference blocks, a part the
// designer hid stays hidden, and the page fetches the changes alone.
TEST_F(LiveView, ChangesAreDrawnInPlace) {
  FV_NEED_BROWSER();
  LiveShell live(dir_);
  ASSERT_GT(live.port, 0) << live.shell.output();
  Browser b(900, 600);
  b.open("http://127.0.0.1:" + std::to_string(live.port) + "/?token=" + live.token);
  ASSERT_TRUE(b.wait_for("document.body.dataset.fvState === 'ready'")) << b.state("error");
  live.shell.send("load \"" + demo_model().string() + "\"");
  const std::string straight = "/Piping1/Straight1";
  ASSERT_TRUE(b.wait_for("document.querySelector('[data-path=\"" + straight + "\"]') && document.querySelector('[data-path$=\"/Pump1\"]')", 60));
  const std::string parts = b.state("parts");
  const std::string sysid = b.eval("document.querySelector('[data-path=\"" + straight + "\"]').dataset.sysid").get<std::string>();
  // A pixel where the straight is what is drawn, and the colour drawn there.
  const json p = b.eval("(() => { for (const [x, y] of fluvaneView.pixels('" + sysid + "')) { const h = fluvaneView.hitAt(x, y);"
                        " if (h && h.sysid === '" + sysid + "') return [Math.round(x), Math.round(y)]; } return null; })()");
  ASSERT_TRUE(p.is_array());
  const std::string x = std::to_string(p[0].get<int>()), y = std::to_string(p[1].get<int>());
  const std::string colour_there =
      "(() => { const c = document.querySelector('#fv-viewport canvas'), r = c.getBoundingClientRect();"
      " const t = document.createElement('canvas'); t.width = c.width; t.height = c.height; const g = t.getContext('2d');"
      " g.drawImage(c, 0, 0); return [...g.getImageData(" + x + " - r.left, " + y + " - r.top, 1, 1).data].slice(0, 3); })()";
  // The designer hides the pump.
  b.eval("document.querySelector('[data-path$=\"/Pump1\"] input').click()");
  ASSERT_TRUE(b.wait_for("+document.body.dataset.fvShown === " + parts + " - 1", 10));

  auto step = [&](const std::string& line) {
    const std::string revision = b.state("revision");
    live.shell.send(line);
    return b.wait_for("document.body.dataset.fvRevision !== '" + revision + "' && document.body.dataset.fvState === 'ready'", 60);
  };
  ASSERT_TRUE(step("op elan_ui::set_part_inst_color :parts " + straight + " :color :rgb 0,0,1")) << live.shell.output();
  ASSERT_TRUE(b.wait_for("(" + colour_there + ")[2] > 150", 10)) << b.eval(colour_there).dump();
  const json blue = b.eval(colour_there);
  EXPECT_LT(blue[0].get<int>(), 90) << blue.dump();
  EXPECT_LT(blue[1].get<int>(), 90) << blue.dump();
  EXPECT_EQ(b.state("shown"), std::to_string(std::stoi(parts) - 1));

  // The straight goes with its dimension's two reference blocks, in the one change of the statement.
  const std::string blocks[] = {"/Piping1/Dummy/Dummy_1", "/Piping1/Dummy/Dummy_2"};
  for (const std::string& block : blocks)
    ASSERT_TRUE(b.eval("!!document.querySelector('[data-path=\"" + block + "\"]')").get<bool>()) << block;
  ASSERT_TRUE(step("op elan::delete_3d " + straight)) << live.shell.output();
  EXPECT_EQ(b.state("parts"), std::to_string(std::stoi(parts) - 3));
  EXPECT_EQ(b.state("shown"), std::to_string(std::stoi(parts) - 4));
  for (const std::string& gone : {straight, blocks[0], blocks[1]})
    EXPECT_TRUE(b.eval("!document.querySelector('[data-path=\"" + gone + "\"]')").get<bool>()) << gone;
  EXPECT_TRUE(b.eval("!!document.querySelector('[data-path=\"/Piping1/Dummy/Dummy_3\"]')").get<bool>());
  const json hit = b.eval("fluvaneView.hitAt(" + x + ", " + y + ")");
  EXPECT_TRUE(hit.is_null() || hit["sysid"] != sysid) << hit.dump();
  EXPECT_TRUE(b.eval("fluvaneView.pixels('" + sysid + "').length === 0").get<bool>());
  EXPECT_EQ(b.eval("performance.getEntriesByType('resource').filter((e) => ['/', '/model'].includes(new URL(e.name).pathname)).length"), 0);
  EXPECT_EQ(live.shell.finish(), 0) << live.shell.output();
}

// The camera follows what the shell adds: a change that adds parts outside
// the drawing fits the view, unless the designer has turned or zoomed since
// the last fit; Fit all makes the page follow again. When the shell ends the
// page says so.
TEST_F(LiveView, CameraFitsAddedPartsUntilTheDesignerMovesItAndThePageSaysWhenTheShellEnds) {
  FV_NEED_BROWSER();
  ShellProcess shell(dir_, {"shell", "--view", "--state", (dir_ / "shell-state.json").string()});
  const std::smatch at = shell.wait_for(kAddress);
  ASSERT_FALSE(at.empty()) << shell.output();
  Browser b(900, 600);
  b.open(at[1].str());
  ASSERT_TRUE(b.wait_for("document.body.dataset.fvState === 'ready'")) << b.state("error");
  // Whether every part drawn lies in the drawing (null before the tree lists them).
  const std::string all_in_view =
      "(() => { const r = document.querySelector('#fv-viewport canvas').getBoundingClientRect();"
      " const rows = [...document.querySelectorAll('#fv-tree [data-sysid]')]; if (rows.length !== +document.body.dataset.fvParts) return null;"
      " return rows.every((row) => fluvaneView.pixels(row.dataset.sysid).every(([x, y]) =>"
      " x >= r.left - 1 && x <= r.right + 1 && y >= r.top - 1 && y <= r.bottom + 1)); })()";
  int parts = 0;
  auto add_run = [&](const std::string& from, const std::string& to) {
    const std::string revision = b.state("revision");
    shell.send("qel_create_polygon_pipe :pnt1 " + from + " :pntx " + to);
    shell.send("complete");
    ++parts;
    ASSERT_TRUE(b.wait_for("document.body.dataset.fvRevision !== '" + revision + "' && document.body.dataset.fvState === 'ready' && " +
                           "+document.body.dataset.fvParts === " + std::to_string(parts) + " && (" + all_in_view + ") !== null", 60))
        << shell.output();
  };
  add_run("0,0,0", "1000,0,0");
  EXPECT_TRUE(b.eval(all_in_view).get<bool>()) << "the first run is fitted in";
  add_run("20000,20000,0", "21000,20000,0");
  EXPECT_TRUE(b.eval(all_in_view).get<bool>()) << "a run far away is fitted in";
  // Zoomed by the designer: the next change keeps the camera.
  b.wheel(450, 300, -300);
  ASSERT_TRUE(b.wait_for("fluvaneView.camera().zoom > 1", 10));
  const double zoom = b.eval("fluvaneView.camera().zoom").get<double>();
  add_run("-30000,0,0", "-29000,0,0");
  EXPECT_FALSE(b.eval(all_in_view).get<bool>());
  EXPECT_DOUBLE_EQ(b.eval("fluvaneView.camera().zoom").get<double>(), zoom);
  // Fit all: the page follows again.
  b.eval("document.getElementById('fv-fit').click()");
  add_run("0,-40000,0", "1000,-40000,0");
  EXPECT_TRUE(b.eval(all_in_view).get<bool>()) << "fitted again after Fit all";
  // The shell ends: the page says so and keeps the model.
  EXPECT_EQ(shell.finish(), 0) << shell.output();
  EXPECT_TRUE(b.wait_for("document.body.dataset.fvShell === 'ended'", 30));
  EXPECT_NE(b.eval("document.getElementById('fv-prompt').textContent").get<std::string>().find("The shell has ended"),
            std::string::npos);
  EXPECT_FALSE(b.eval("document.getElementById('fv-prompt').hidden").get<bool>());
  EXPECT_EQ(b.state("parts"), std::to_string(parts));
}

}  // namespace
