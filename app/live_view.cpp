#include "live_view.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <iostream>
#include <mutex>
#include <regex>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "host/dialog/engine.hpp"
#include "host/view.hpp"
#include "live_view_gate.hpp"

namespace fluvane {

namespace {

using nlohmann::json;

// The secret in the address the shell prints: every request must carry it,
// so that only whoever read the designer's terminal reaches the shell.
std::string new_token() {
  unsigned char bytes[32];
  for (std::size_t got = 0; got < sizeof bytes;) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno != EINTR) throw std::runtime_error("live view: no random bytes for its token");
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  std::string t;
  for (unsigned char b : bytes) {
    t += "0123456789abcdef"[b >> 4];
    t += "0123456789abcdef"[b & 15];
  }
  return t;
}

// Compared in a time that tells nothing of how much of it matched.
bool same_secret(const std::string& given, const std::string& token) {
  if (given.size() != token.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < token.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ token[i]);
  return diff == 0;
}

// How often an idle event stream checks whether it should end, and sends a
// comment that keeps the connection open.
constexpr auto kPoll = std::chrono::milliseconds(250);
constexpr int kKeepAliveTicks = 60;
constexpr std::size_t kKeptChanges = 64u << 20;

}  // namespace

struct LiveView::State {
  explicit State(const std::string& title) : live_page(title) {}
  std::string title, token;
  int port = 0;
  GatedServer server;
  int wake[2] = {-1, -1};

  std::mutex m;
  std::condition_variable changed;
  bool stopping = false;
  host::LivePage live_page;                 // made and read by the shell's thread only
  std::shared_ptr<const host::LazyText> page;  // the page as last published
  std::uint64_t revision = 0;
  // The changes from one revision to the next, the newest last, kept while
  // they hold less than kKeptChanges bytes (the newest always): a page
  // further behind loads the whole page.
  std::deque<std::pair<std::uint64_t, std::shared_ptr<const std::string>>> changes;
  std::size_t change_bytes = 0;
  json prompt = json{{"pick", false}, {"prompt", ""}, {"id", 0}};
  std::uint64_t prompt_id = 0;
  bool taking = false;  // the shown prompt waits for its pick still
  // One designer per shell: the event stream of the page that shows it (0:
  // none), and those of pages opened meanwhile, which take over only when
  // that page ends or when one asks (POST /take, the token in its header):
  // a page another user's redirect opens takes nothing from the designer.
  std::uint64_t streams = 0;  // the last stream's number
  std::uint64_t holder = 0;
  std::set<std::uint64_t> waiting;
  int open_streams = 0;  // event streams not yet ended
  // A pick sent from the page, answered once the shell takes it or drops it.
  struct Pick {
    std::string line;
    bool taken = false;
    const char* dropped = nullptr;  // why the shell will not run it
  };
  std::deque<std::shared_ptr<Pick>> picks;

  // With the lock held: every waiting pick is refused for the reason given.
  void drop_picks(const char* why) {
    for (const auto& p : picks) p->dropped = why;
    picks.clear();
    changed.notify_all();
  }

  // Only the address the shell printed is answered: a name that merely
  // resolves here (DNS rebinding) is not, nor "localhost", which another user
  // can serve on [::1]:PORT for the browser to try first.
  bool own_address(const std::string& host) const { return host == "127.0.0.1:" + std::to_string(port); }
  // Why a request is refused, or nullptr: the page's own requests, and the
  // designer's browser opening the printed address, carry the token and come
  // from the page's origin or from no page at all.
  const char* refusal(const httplib::Request& req) const {
    if (!own_address(req.get_header_value("Host"))) return "not this shell's address";
    if (req.has_header("Origin")) {
      const std::string origin = req.get_header_value("Origin");
      if (origin.rfind("http://", 0) != 0 || !own_address(origin.substr(7))) return "not this shell's page";
    }
    if (req.has_header("Sec-Fetch-Site")) {
      const std::string site = req.get_header_value("Sec-Fetch-Site");
      if (site != "same-origin" && site != "none") return "not this shell's page";
    }
    const std::string given =
        req.has_header("X-Fluvane-Token") ? req.get_header_value("X-Fluvane-Token") : req.get_param_value("token");
    if (!same_secret(given, token)) return "not this shell's page";
    return nullptr;
  }
};

LiveView::LiveView(std::string title) : s_(std::make_unique<State>(title)) {
  State& s = *s_;
  s.title = std::move(title);
  s.token = new_token();
  if (pipe2(s.wake, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("live view: cannot create a pipe");
  s.server.set_pre_routing_handler([&s](const httplib::Request& req, httplib::Response& res) {
    const char* why = s.refusal(req);
    if (!why) return httplib::Server::HandlerResponse::Unhandled;
    res.status = 403;
    res.set_content(std::string(why) + "\n", "text/plain");
    return httplib::Server::HandlerResponse::Handled;
  });
  auto page = [&s](const httplib::Request&, httplib::Response& res) {
    std::shared_ptr<const host::LazyText> p;
    {
      std::lock_guard lock(s.m);
      p = s.page;
    }
    res.set_header("Cache-Control", "no-store");
    // Made here, on the first request after a change, from what the shell kept of it.
    std::string text;
    try {
      text = p ? p->text() : std::string("<!DOCTYPE html><title>Fluvane</title><p>Starting...</p>");
    } catch (const std::exception& e) {
      res.status = 500;
      res.set_content(std::string("the page could not be made: ") + e.what() + "\n", "text/plain");
      return;
    }
    res.set_content(text, "text/html; charset=utf-8");
  };
  s.server.Get("/", page);
  s.server.Get("/model", page);
  // What changed since the page's revision, one change after another; 410
  // when those are no longer kept (the page then loads the whole page).
  s.server.Get("/changes", [&s](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    const std::string from_text = req.get_param_value("from");
    std::uint64_t from = 0;
    const bool number = !from_text.empty() && from_text.size() <= 19 &&
                        std::all_of(from_text.begin(), from_text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (number) from = std::stoull(from_text);
    std::string out;
    {
      std::lock_guard lock(s.m);
      const bool kept = number && from <= s.revision &&
                        (from == s.revision || (!s.changes.empty() && s.changes.front().first <= from + 1));
      if (!kept) {
        res.status = 410;
        res.set_content("those changes are no longer kept\n", "text/plain");
        return;
      }
      for (const auto& [revision, bytes] : s.changes)
        if (revision > from) out += *bytes;
    }
    res.set_content(out, "application/octet-stream");
  });
  s.server.Get("/events", [&s](const httplib::Request&, httplib::Response& res) {
    std::uint64_t me;
    {
      std::lock_guard lock(s.m);
      me = ++s.streams;
      ++s.open_streams;
      if (!s.holder) s.holder = me;
      else s.waiting.insert(me);
    }
    s.changed.notify_all();
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider("text/event-stream", [&s, me, sent_revision = std::uint64_t(-1), sent_prompt = json(),
                                                            idle = 0, told_waiting = false](std::size_t, httplib::DataSink& sink) mutable {
      std::unique_lock lock(s.m);
      const bool waits = s.waiting.count(me) > 0;
      s.changed.wait_for(lock, kPoll, [&] {
        return s.stopping || (s.holder != me && !s.waiting.count(me)) || waits != (s.waiting.count(me) > 0) ||
               (!waits && (s.revision != sent_revision || s.prompt != sent_prompt));
      });
      // The page says the shell has ended, or another page took over,
      // rather than waiting for it.
      if (s.stopping || (s.holder != me && !s.waiting.count(me))) {
        const std::string bye = s.stopping ? "event: ended\ndata: the shell has ended\n\n"
                                           : "event: replaced\ndata: another page took over\n\n";
        lock.unlock();
        sink.write(bye.data(), bye.size());
        sink.done();
        return true;
      }
      std::string out;
      // A page opened while another shows the shell is told its number, which asks to take over.
      if (s.waiting.count(me)) {
        if (!told_waiting) out = "event: waiting\ndata: " + std::to_string(me) + "\n\n";
        told_waiting = true;
      } else if (s.revision != sent_revision) {
        sent_revision = s.revision;
        out += "event: model\ndata: " + std::to_string(s.revision) + "\n\n";
      }
      if (s.holder == me && s.prompt != sent_prompt) {
        sent_prompt = s.prompt;
        out += "event: prompt\ndata: " + s.prompt.dump() + "\n\n";
      }
      // A page that waits, and the one showing the shell while another waits,
      // is asked at every tick whether it is still there (a write to a closed
      // connection fails): each stream holds one of the server's few workers,
      // so pages that came and went must not keep theirs until a keep-alive.
      const bool asked = s.waiting.count(me) > 0 || (s.holder == me && !s.waiting.empty());
      lock.unlock();
      if (out.empty() && (++idle >= kKeepAliveTicks || asked)) {
        idle = 0;
        out = ":\n\n";
      }
      if (!out.empty() && !sink.write(out.data(), out.size())) return false;
      return sink.is_writable();
    }, [&s, me](bool) {
      std::lock_guard lock(s.m);
      --s.open_streams;
      s.waiting.erase(me);
      // The page that showed the shell is gone: the one opened last shows it now.
      if (s.holder == me) {
        s.holder = s.waiting.empty() ? 0 : *s.waiting.rbegin();
        s.waiting.erase(s.holder);
      }
      s.changed.notify_all();
    });
  });
  // A page opened while another showed the shell takes it over when the
  // designer asks there: its number, the token in the header only (no
  // navigation or redirect carries one).
  s.server.Post("/take", [&s](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(s.m);
    std::uint64_t page = 0;
    const auto [end, ec] = std::from_chars(req.body.data(), req.body.data() + req.body.size(), page);
    if (!req.has_header("X-Fluvane-Token") || ec != std::errc() || end != req.body.data() + req.body.size() ||
        !s.waiting.count(page)) {
      res.status = req.has_header("X-Fluvane-Token") ? 409 : 403;
      res.set_content(req.has_header("X-Fluvane-Token") ? "no page of that number waits\n" : "not this shell's page\n",
                      "text/plain");
      return;
    }
    s.waiting.erase(page);
    if (s.holder) s.waiting.erase(s.holder);
    s.holder = page;
    s.changed.notify_all();
    res.set_content("ok\n", "text/plain");
  });
  s.server.Post("/pick", [&s](const httplib::Request& req, httplib::Response& res) {
    // One line: a path, or a quoted one with escapes, and a point.
    static const std::regex line(
        R"(pick (/[^\s"#\\]*|"/([^"\\\x00-\x1f]|\\["\\nt])*") @ -?[0-9]+(\.[0-9]+)?,-?[0-9]+(\.[0-9]+)?,-?[0-9]+(\.[0-9]+)?)");
    auto refuse = [&](int status, const char* why) {
      res.status = status;
      res.set_content(std::string(why) + "\n", "text/plain");
    };
    if (req.body.size() > 4096 || !std::regex_match(req.body, line)) return refuse(400, "not a pick line");
    std::shared_ptr<State::Pick> pick;
    {
      std::lock_guard lock(s.m);
      if (!s.prompt["pick"].get<bool>()) return refuse(409, "the shell waits for no pick");
      // One pick answers the prompt shown: a second click, or one for a
      // prompt the shell has moved past, answers nothing.
      if (req.get_header_value("X-Fluvane-Prompt") != std::to_string(s.prompt_id))
        return refuse(409, "the shell has moved on from that prompt");
      if (!s.taking) return refuse(409, "the prompt has its pick already");
      s.taking = false;
      pick = std::make_shared<State::Pick>();
      pick->line = req.body;
      s.picks.push_back(pick);
    }
    const char byte = 1;
    (void)!write(s.wake[1], &byte, 1);
    // Answered only once the shell has taken it to run, or has dropped it.
    std::unique_lock lock(s.m);
    s.changed.wait(lock, [&] { return pick->taken || pick->dropped; });
    if (!pick->taken) return refuse(409, pick->dropped);
    res.set_content("ok\n", "text/plain");
  });
  s.port = s.server.bind_loopback();
  if (s.port <= 0) {
    close(s.wake[0]);
    close(s.wake[1]);
    throw std::runtime_error("live view: no port free on 127.0.0.1");
  }
  s.server.listen_in_background();
}

LiveView::~LiveView() {
  {
    std::unique_lock lock(s_->m);
    s_->stopping = true;
    s_->drop_picks("the shell has ended");
    // Open pages are told that the shell ends, within a moment.
    s_->changed.wait_for(lock, std::chrono::seconds(1), [this] { return s_->open_streams <= 0; });
  }
  s_->server.end();
  close(s_->wake[0]);
  close(s_->wake[1]);
}

std::string LiveView::address() const {
  return "http://127.0.0.1:" + std::to_string(s_->port) + "/?token=" + s_->token;
}

void LiveView::before_statement() {
  std::lock_guard lock(s_->m);
  s_->taking = false;
  s_->drop_picks("the shell runs a line typed at the terminal");
}

int LiveView::wake_fd() const { return s_->wake[0]; }

void LiveView::after_statement() {
  State& s = *s_;
  // Only what the statement changed is made: the parts it added or changed
  // meshed, the change to send, and the page for a browser that opens it now.
  std::optional<host::LivePage::Update> update;
  try {
    update = s.live_page.update(json{{"live", s.token}, {"revision", s.revision + 1}});
  } catch (const std::exception& e) {
    // The shell goes on; the page keeps the model as last drawn.
    std::cerr << "fluvane: live view: " << e.what() << '\n';
  }
  const bool pick = host::dialog::waits_for_pick();
  const std::string status = host::dialog::running() ? host::dialog::status_line() : std::string();
  {
    std::lock_guard lock(s.m);
    if (update) {
      s.page = std::move(update->page);
      s.revision += 1;
      auto bytes = std::make_shared<const std::string>(std::move(update->change));
      s.change_bytes += bytes->size();
      s.changes.emplace_back(s.revision, std::move(bytes));
      while (s.changes.size() > 1 && s.change_bytes > kKeptChanges) {
        s.change_bytes -= s.changes.front().second->size();
        s.changes.pop_front();
      }
    }
    // Every statement shows its prompt afresh: a pick not taken yet was
    // for the one before.
    s.prompt = json{{"pick", pick}, {"prompt", status}, {"id", ++s.prompt_id}};
    s.taking = pick;
    s.drop_picks("the shell has moved on from that prompt");
  }
  s.changed.notify_all();
}

std::optional<std::string> LiveView::take_pick() {
  char buf[64];
  while (read(s_->wake[0], buf, sizeof buf) > 0) {
  }
  std::lock_guard lock(s_->m);
  if (s_->picks.empty()) return std::nullopt;
  const std::shared_ptr<State::Pick> p = s_->picks.front();
  s_->picks.pop_front();
  p->taken = true;
  s_->changed.notify_all();
  return p->line;
}

}  // namespace fluvane
