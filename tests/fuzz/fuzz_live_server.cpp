// The live view's server under load, on arbitrary bytes from a client:
// malformed requests, huge heads, bodies that never come, pipelined requests,
// pauses between pieces, while hundreds of idle connections and a few that
// send their heads a line at a time stay open. Every connection must end, and
// the designer's page must be answered within seconds throughout.
//
// In an input "@TOKEN@" and "@PORT@" stand for the server's token and port
// (so that inputs reach the handlers behind the checks), and "@PAUSE@" splits
// it into pieces sent a few milliseconds apart.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <regex>
#include <thread>
#include <vector>

#include "fuzz_support.hpp"
#include "live_view.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kIdle = 200, kSlow = 8;

// libFuzzer's timer interrupts this thread's calls every few seconds (a
// signal without SA_RESTART), and the harness's own calls carry on after it:
// a connection interrupted while it is made goes on being made.
int connect_to(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
  if (errno == EINTR) {
    pollfd p{fd, POLLOUT, 0};
    int r;
    while ((r = ::poll(&p, 1, 10000)) < 0 && errno == EINTR) {
    }
    int error = 0;
    socklen_t n = sizeof error;
    if (r > 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &n) == 0 && error == 0) return fd;
  }
  ::close(fd);
  return -1;
}

bool closed_by_server(int fd) {
  pollfd p{fd, POLLIN, 0};
  char buf[512];
  return ::poll(&p, 1, 0) > 0 && ::recv(fd, buf, sizeof buf, MSG_DONTWAIT) <= 0;
}

[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "fuzz_live_server: %s\n", what);
  std::abort();
}

struct Server {
  std::unique_ptr<fluvane::LiveView> view;
  int port = 0;
  std::string token;
  std::thread load;

  Server() {
    fvfuzz::host_once(false);
    view = std::make_unique<fluvane::LiveView>("Fuzz");
    view->after_statement();
    std::smatch m;
    const std::string address = view->address();
    if (!std::regex_search(address, m, std::regex(":([0-9]+)/\\?token=([0-9a-f]+)$"))) finding("no address");
    port = std::stoi(m[1]);
    token = m[2];
    // The load: idle connections, and slow ones sending a header line every
    // quarter second; whichever the server closes is opened again.
    load = std::thread([this] {
      std::vector<int> idle(kIdle, -1), slow(kSlow, -1);
      for (;;) {
        for (int& fd : idle)
          if (fd < 0 || closed_by_server(fd)) {
            if (fd >= 0) ::close(fd);
            fd = connect_to(port);
          }
        for (int& fd : slow) {
          if (fd < 0 || closed_by_server(fd)) {
            if (fd >= 0) ::close(fd);
            fd = connect_to(port);
            if (fd >= 0) (void)!::send(fd, "GET / HTTP/1.1\r\n", 16, MSG_NOSIGNAL);
          }
          if (fd >= 0) (void)!::send(fd, "X-Slow: 1\r\n", 11, MSG_NOSIGNAL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
      }
    });
    load.detach();
  }
};

Server& server() {
  static Server* s = new Server;  // runs until the process ends
  return *s;
}

void replace_all(std::string& s, const std::string& what, const std::string& with) {
  for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size())) s.replace(at, what.size(), with);
}

// Sends the pieces and reads the answers until the server ends the
// connection (an event stream, which stays open by design, once its head
// is in, also after pipelined answers); false when the server keeps it open
// and silent for the time given. The time runs from the last bytes that
// came: an input may pipeline a hundred requests for the page, whose
// answers take seconds on a loaded machine and are no fault; the input as a
// whole stays bounded by the fuzzer's own time limit (scripts/fuzz.sh).
bool exchange(int port, const std::vector<std::string>& pieces, int seconds) {
  const int fd = connect_to(port);
  if (fd < 0) finding("the server took no connection");
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(3));
    ssize_t sent;
    while ((sent = ::send(fd, pieces[i].data(), pieces[i].size(), MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    if (sent < 0) break;
  }
  ::shutdown(fd, SHUT_WR);
  const auto silence = std::chrono::seconds(seconds);
  auto end = Clock::now() + silence;
  std::string seen;  // the tail of what came so far, where a stream's head may begin
  bool ended = false;
  char buf[65536];
  while (!ended) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ended = true;
      break;
    }
    end = Clock::now() + silence;
    // A pipelined event stream opens after the answers before it, so look
    // through everything received, not only its first bytes.
    seen.append(buf, static_cast<std::size_t>(n));
    if (seen.find("text/event-stream") != std::string::npos) ended = true;
    if (seen.size() > 64) seen.erase(0, seen.size() - 64);
  }
  ::close(fd);
  return ended;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Server& s = server();
  std::string text(fvfuzz::as_text(data, size));
  replace_all(text, "@TOKEN@", s.token);
  replace_all(text, "@PORT@", std::to_string(s.port));
  std::vector<std::string> pieces;
  for (std::size_t at = 0;;) {
    const auto pause = text.find("@PAUSE@", at);
    pieces.push_back(text.substr(at, pause == std::string::npos ? std::string::npos : pause - at));
    if (pause == std::string::npos || pieces.size() > 64) break;
    at = pause + 7;
  }
  // The server's deadlines are 2 s for a request and 5 s for an idle one.
  if (!exchange(s.port, pieces, 8)) finding("a connection was kept open and silent past the server's deadlines");
  static int inputs = 0;
  if (++inputs % 50 == 0) {
    const auto asked = Clock::now();
    const std::string page = "GET /?token=" + s.token + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(s.port) + "\r\n\r\n";
    if (!exchange(s.port, {page}, 5) || Clock::now() - asked > std::chrono::seconds(3))
      finding("the designer's page was not answered within 3 s");
  }
  return 0;
}
