#include "live_view_gate.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

namespace fluvane {

namespace {

using Clock = std::chrono::steady_clock;

// A request arrives whole within this time of its first byte, and its first
// byte within the idle time of the connection's start or of the answer to
// its previous request; else the connection is closed.
constexpr auto kRequestDeadline = std::chrono::seconds(2);
constexpr auto kIdle = std::chrono::seconds(5);
constexpr std::size_t kMaxHead = 8192;   // request line and headers
constexpr std::size_t kMaxBody = 4096;   // a pick line is far shorter
// Connections waiting for a whole request: past this the oldest goes.
constexpr std::size_t kMaxWaiting = 256;
// A page, its event stream and a pick at a time, with room for a reload.
constexpr int kWorkers = 6;
constexpr int kWriteTimeoutMs = 5000;
constexpr int kMaxRequestsPerConnection = 100;
// At the end, requests under way have this long to finish (a pick's refusal,
// an event stream's last event) before their connections are shut.
constexpr auto kEndGrace = std::chrono::seconds(1);

// poll() for up to ms, going on after a signal (the shell's handlers do not
// restart calls) with the time left.
int poll_within(pollfd* fds, nfds_t n, int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const int r = ::poll(fds, n, ms);
    if (r >= 0 || errno != EINTR) return r;
    ms = static_cast<int>(std::max<long long>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count()));
  }
}

void set_blocking(int fd, bool blocking) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

// The user whose process holds the other end of a loopback connection, from
// the kernel's socket diagnostics; nullopt when it cannot be told: the other
// end is gone (reset), or its process has closed it.
std::optional<uid_t> peer_uid(int fd) {
  sockaddr_in local{}, peer{};
  socklen_t n = sizeof local;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &n) != 0 || local.sin_family != AF_INET) return {};
  n = sizeof peer;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &n) != 0) return {};
  const int nl = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (nl < 0) return {};
  struct {
    nlmsghdr h;
    inet_diag_req_v2 r;
  } q{};
  q.h.nlmsg_len = sizeof q;
  q.h.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  q.h.nlmsg_flags = NLM_F_REQUEST;
  q.r.sdiag_family = AF_INET;
  q.r.sdiag_protocol = IPPROTO_TCP;
  q.r.idiag_states = ~0u;
  // The peer's socket: its source is our peer, its destination us.
  q.r.id.idiag_sport = peer.sin_port;
  q.r.id.idiag_dport = local.sin_port;
  q.r.id.idiag_src[0] = peer.sin_addr.s_addr;
  q.r.id.idiag_dst[0] = local.sin_addr.s_addr;
  q.r.id.idiag_cookie[0] = q.r.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  std::optional<uid_t> uid;
  if (::sendto(nl, &q, sizeof q, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) == sizeof q) {
    alignas(nlmsghdr) char buf[4096];
    pollfd p{nl, POLLIN, 0};
    if (poll_within(&p, 1, 1000) > 0) {
      ssize_t r;
      while ((r = ::recv(nl, buf, sizeof buf, 0)) < 0 && errno == EINTR) {
      }
      for (auto* h = reinterpret_cast<nlmsghdr*>(buf); r > 0 && NLMSG_OK(h, static_cast<unsigned>(r)); h = NLMSG_NEXT(h, r))
        if (h->nlmsg_type == SOCK_DIAG_BY_FAMILY && h->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
          const auto* m = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
          // A socket no process holds any more (closed, or its closing only) reports root.
          if (m->idiag_inode != 0) uid = m->idiag_uid;
          break;
        }
    }
  }
  ::close(nl);
  return uid;
}

// A short answer of the gate's own, after which the connection is closed.
void answer_and_close(int fd, std::string_view status, std::string_view why) {
  const std::string text = "HTTP/1.1 " + std::string(status) +
                           "\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
                           std::to_string(why.size() + 1) + "\r\n\r\n" + std::string(why) + "\n";
  (void)!::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  // What the client sent past the request is read first (a little: a client
  // that never stops sending keeps no one waiting), so that closing does not
  // reset the connection before the answer is read.
  char sink[4096];
  for (int i = 0; i < 16 && ::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {
  }
  ::shutdown(fd, SHUT_WR);
  ::close(fd);
}

struct Framing {
  enum class Kind { Incomplete, Whole, Refused } kind = Kind::Incomplete;
  std::size_t size = 0;         // Whole: the request's bytes
  std::string_view status, why;  // Refused
};

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Where the first request in buf ends: its head up to the blank line, and the
// body its Content-Length gives. Lines end with CRLF; bodies sent in chunks
// and more than one length are refused, as nothing here takes them.
Framing frame(const std::string& buf) {
  Framing f;
  const std::size_t end = buf.find("\r\n\r\n");
  if (end == std::string::npos ? buf.size() > kMaxHead : end + 4 > kMaxHead)
    return {Framing::Kind::Refused, 0, "431 Request Header Fields Too Large", "the request's head is too long"};
  if (end == std::string::npos) return f;
  const std::string_view head(buf.data(), end + 2);
  std::optional<std::size_t> length;
  for (std::size_t at = head.find("\r\n") + 2; at < head.size();) {
    const std::size_t eol = head.find("\r\n", at);
    const std::string_view line = head.substr(at, eol - at);
    at = eol + 2;
    if (line.find('\n') != std::string_view::npos || line.find('\r') != std::string_view::npos)
      return {Framing::Kind::Refused, 0, "400 Bad Request", "a line of the request's head is malformed"};
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, colon);
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    if (iequals(name, "Transfer-Encoding"))
      return {Framing::Kind::Refused, 0, "400 Bad Request", "bodies sent in chunks are not taken"};
    if (!iequals(name, "Content-Length")) continue;
    if (length || value.empty() || value.size() > 6 ||
        !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return {Framing::Kind::Refused, 0, "400 Bad Request", "the request's length is malformed"};
    length = static_cast<std::size_t>(std::stoul(std::string(value)));
    if (*length > kMaxBody) return {Framing::Kind::Refused, 0, "413 Payload Too Large", "the request's body is too long"};
  }
  const std::size_t whole = end + 4 + length.value_or(0);
  if (buf.size() >= whole) f = {Framing::Kind::Whole, whole, {}, {}};
  return f;
}

// The stream a handler reads its whole request from and writes its answer
// to the connection through, within the write time per send.
class RequestStream final : public httplib::Stream {
public:
  RequestStream(int fd, std::string request) : fd_(fd), in_(std::move(request)) {}
  bool is_readable() const override { return at_ < in_.size(); }
  bool is_writable() const override {
    pollfd p{fd_, POLLOUT, 0};
    return poll_within(&p, 1, kWriteTimeoutMs) > 0 && (p.revents & (POLLERR | POLLHUP)) == 0;
  }
  ssize_t read(char* ptr, size_t size) override {
    const std::size_t n = std::min(size, in_.size() - at_);
    std::memcpy(ptr, in_.data() + at_, n);
    at_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    for (;;) {
      const ssize_t n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override { address(::getpeername, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address(::getsockname, ip, port); }
  socket_t socket() const override { return fd_; }

private:
  template <class Get>
  void address(Get get, std::string& ip, int& port) const {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    char text[INET_ADDRSTRLEN] = "";
    if (get(fd_, reinterpret_cast<sockaddr*>(&a), &n) == 0 && a.sin_family == AF_INET) {
      ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
      port = ntohs(a.sin_port);
    }
    ip = text;
  }
  int fd_;
  std::string in_;
  std::size_t at_ = 0;
};

// Connections are handed to the gate where they are accepted, at once.
class AtOnce final : public httplib::TaskQueue {
public:
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override {}
};

}  // namespace

struct GatedServer::Gate {
  struct Conn {
    int fd = -1;
    std::string buf;  // read past the last request handed on
    Clock::time_point deadline;
    bool started = false;  // a byte of the next request is in
    int served = 0;
    bool refused = false;  // not known to be this user's: answered 403 once its request is in
  };
  struct Job {
    Conn conn;
    std::string request;
  };

  explicit Gate(GatedServer& s) : server(s) {
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("live view: cannot create a pipe");
    waiter = std::thread([this] { wait_loop(); });
    for (int i = 0; i < kWorkers; ++i) workers.emplace_back([this] { work_loop(); });
  }

  void hand_in(Conn c) {
    {
      std::lock_guard lock(m);
      if (ending) {
        ::close(c.fd);
        return;
      }
      c.started = !c.buf.empty();
      c.deadline = Clock::now() + (c.started ? kRequestDeadline : kIdle);
      incoming.push_back(std::move(c));
    }
    const char byte = 1;
    (void)!::write(wake[1], &byte, 1);
  }

  // Reads what the connection has; false when it is done with (answered or closed).
  bool step(Conn& c, Clock::time_point now) {
    bool eof = false;
    char buf[4096];
    while (c.buf.size() <= kMaxHead + kMaxBody) {
      const ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) {
        c.buf.append(buf, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      eof = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
      break;
    }
    if (!c.started && !c.buf.empty()) {
      c.started = true;
      c.deadline = now + kRequestDeadline;
    }
    const Framing f = frame(c.buf);
    if (f.kind == Framing::Kind::Whole) {
      if (c.refused) {
        c.buf.erase(0, f.size);
        answer_and_close(c.fd, "403 Forbidden", "not this user's shell");
        return false;
      }
      Job j{std::move(c), {}};
      j.request = j.conn.buf.substr(0, f.size);
      j.conn.buf.erase(0, f.size);
      {
        std::lock_guard lock(m);
        jobs.push_back(std::move(j));
      }
      work.notify_one();
      return false;
    }
    if (f.kind == Framing::Kind::Refused) {
      answer_and_close(c.fd, f.status, f.why);
      return false;
    }
    if (eof || (now >= c.deadline && c.buf.empty())) {
      ::close(c.fd);
      return false;
    }
    if (now >= c.deadline) {
      answer_and_close(c.fd, "408 Request Timeout", "the request did not arrive in time");
      return false;
    }
    return true;
  }

  void wait_loop() {
    std::deque<Conn> waiting;  // oldest first
    std::vector<pollfd> fds;
    for (;;) {
      // The wake-ups are read before the arrivals are taken: a connection
      // handed in between the two could stay untaken, its wake-up read,
      // until some other connection stirred (seconds on a busy machine).
      char drain[256];
      while (::read(wake[0], drain, sizeof drain) > 0) {
      }
      std::deque<Conn> arrived;
      {
        std::lock_guard lock(m);
        if (ending) break;
        arrived.swap(incoming);
      }
      const auto now = Clock::now();
      // A connection's request may be in already (a pipelined one, or its first).
      for (Conn& c : arrived)
        if (step(c, now)) waiting.push_back(std::move(c));
      while (waiting.size() > kMaxWaiting) {
        answer_and_close(waiting.front().fd, "503 Service Unavailable", "too many connections wait");
        waiting.pop_front();
      }
      fds.assign(1, pollfd{wake[0], POLLIN, 0});
      auto first = Clock::time_point::max();
      for (const Conn& c : waiting) {
        fds.push_back({c.fd, POLLIN, 0});
        first = std::min(first, c.deadline);
      }
      const int timeout =
          waiting.empty() ? -1
                          : static_cast<int>(std::clamp<long long>(
                                std::chrono::duration_cast<std::chrono::milliseconds>(first - Clock::now()).count() + 1, 0,
                                60000));
      if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
      const auto then = Clock::now();
      std::deque<Conn> still;
      for (std::size_t i = 0; i < waiting.size(); ++i) {
        Conn& c = waiting[i];
        if ((fds[i + 1].revents != 0 || then >= c.deadline) ? step(c, then) : true) still.push_back(std::move(c));
      }
      waiting.swap(still);
    }
    for (Conn& c : waiting) ::close(c.fd);
    std::lock_guard lock(m);
    for (Conn& c : incoming) ::close(c.fd);
    incoming.clear();
  }

  void work_loop() {
    for (;;) {
      Job j;
      {
        std::unique_lock lock(m);
        work.wait(lock, [&] { return ending || !jobs.empty(); });
        if (ending) return;
        j = std::move(jobs.front());
        jobs.pop_front();
        busy.insert(j.conn.fd);
      }
      set_blocking(j.conn.fd, true);
      const bool last = ++j.conn.served >= kMaxRequestsPerConnection;
      const bool keep = server.serve(j.conn.fd, std::move(j.request), last);
      bool closing = !keep;
      {
        std::lock_guard lock(m);
        busy.erase(j.conn.fd);
        closing = closing || ending;
      }
      drained.notify_all();
      if (closing) {
        ::shutdown(j.conn.fd, SHUT_RDWR);
        ::close(j.conn.fd);
        continue;
      }
      set_blocking(j.conn.fd, false);
      hand_in(std::move(j.conn));
    }
  }

  void end() {
    {
      std::unique_lock lock(m);
      if (ending) return;
      ending = true;
      // Requests under way (a page being sent, a pick refused) finish within their moment, else are cut.
      drained.wait_for(lock, kEndGrace, [&] { return busy.empty(); });
      for (int fd : busy) ::shutdown(fd, SHUT_RDWR);
    }
    work.notify_all();
    const char byte = 1;
    (void)!::write(wake[1], &byte, 1);
    if (waiter.joinable()) waiter.join();
    for (auto& w : workers)
      if (w.joinable()) w.join();
    for (Job& j : jobs) ::close(j.conn.fd);
    jobs.clear();
    ::close(wake[0]);
    ::close(wake[1]);
  }

  GatedServer& server;
  std::mutex m;
  std::condition_variable work, drained;
  std::deque<Conn> incoming;
  std::deque<Job> jobs;
  std::set<int> busy;
  bool ending = false;
  int wake[2] = {-1, -1};
  std::thread waiter;
  std::vector<std::thread> workers;
};

GatedServer::GatedServer() : gate_(std::make_unique<Gate>(*this)) {
  new_task_queue = [] { return new AtOnce; };
}

GatedServer::~GatedServer() { end(); }

int GatedServer::bind_loopback() {
  const int port = bind_to_any_port("127.0.0.1");
  // Many connections at once wait in the kernel's queue, not refused there:
  // a queue of 128 dropped the handshakes of a burst of 200 reconnecting
  // idle ones while the listener had no core, and they came seconds later,
  // time no deadline counts. The kernel caps it at net.core.somaxconn.
  if (port > 0) ::listen(svr_sock_.load(), 4096);
  return port;
}

void GatedServer::listen_in_background() {
  listener_ = std::thread([this] { listen_after_bind(); });
}

void GatedServer::end() {
  // The listening socket is shut down here, not by stop(), which does nothing
  // until the listener has marked itself running: an accept under way or
  // about to start then fails, and the listener returns.
  const socket_t sock = svr_sock_.exchange(INVALID_SOCKET);
  if (sock != INVALID_SOCKET) ::shutdown(sock, SHUT_RDWR);
  if (listener_.joinable()) listener_.join();
  if (sock != INVALID_SOCKET) ::close(sock);
  gate_->end();
}

bool GatedServer::process_and_close_socket(socket_t sock) {
  ::fcntl(sock, F_SETFD, FD_CLOEXEC);
  set_blocking(sock, false);
  Gate::Conn c;
  c.fd = sock;
  // Told as the connection is accepted, before a byte of it is read: a
  // client gone by the time its request is read is no one's.
  const std::optional<uid_t> uid = peer_uid(sock);
  c.refused = !uid || *uid != ::geteuid();
  gate_->hand_in(std::move(c));
  return true;
}

bool GatedServer::serve(int fd, std::string request, bool last) {
  RequestStream strm(fd, std::move(request));
  bool closed = false;
  // Over loopback an answer goes as it is: the library's Brotli took a minute
  // over a plant's page before its first byte, for no gain on this link.
  const bool ok = process_request(strm, last, closed, [](httplib::Request& req) { req.headers.erase("Accept-Encoding"); });
  return ok && !closed && !last;
}

}  // namespace fluvane
