#include "line_editor.hpp"

#include <fcntl.h>
#include <histedit.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <iostream>

#include "host/files.hpp"

namespace fluvane {

namespace {

int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_interrupts = 0, g_terminate = 0;

void on_signal(int sig) {
  const int saved = errno;
  if (sig == SIGINT) g_interrupts = 1;
  else g_terminate = sig;
  if (g_pipe[1] >= 0) {
    const char c = 's';
    [[maybe_unused]] const ssize_t w = ::write(g_pipe[1], &c, 1);
  }
  errno = saved;
}

void drain_pipe() {
  char buf[64];
  while (g_pipe[0] >= 0 && ::read(g_pipe[0], buf, sizeof buf) > 0) {
  }
}

std::string common_prefix(const std::vector<std::string>& words) {
  if (words.empty()) return {};
  std::string p = words.front();
  for (const auto& w : words) {
    std::size_t n = 0;
    while (n < p.size() && n < w.size() && p[n] == w[n]) ++n;
    p.resize(n);
  }
  return p;
}

// The candidates in columns across the terminal's width.
void list_columns(std::FILE* out, const std::vector<std::string>& words) {
  winsize ws{};
  const int width = ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 ? ws.ws_col : 80;
  std::size_t longest = 0;
  for (const auto& w : words) longest = std::max(longest, w.size());
  const std::size_t col = longest + 2;
  const std::size_t per_row = std::max<std::size_t>(1, static_cast<std::size_t>(width) / col);
  std::fputc('\n', out);
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string cell = words[i];
    const bool last = (i + 1) % per_row == 0 || i + 1 == words.size();
    if (!last) cell.resize(col, ' ');
    std::fputs(cell.c_str(), out);
    if (last) std::fputc('\n', out);
  }
  std::fflush(out);
}

}  // namespace

struct LineEditor::HistoryState {
  History* h = nullptr;
  HistEvent ev{};
};

void LineEditor::catch_signals() {
  if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_pipe[0] = g_pipe[1] = -1;
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: a blocked read or poll returns
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

bool LineEditor::terminate_requested() { return g_terminate != 0; }

void LineEditor::drop_interrupts() {
  g_interrupts = 0;
  drain_pipe();
}

LineEditor::LineEditor(int in_fd, std::string history_file, Completer complete)
    : fd_(in_fd), history_file_(std::move(history_file)), complete_(std::move(complete)) {
  if (!::isatty(fd_)) return;
  // libedit converts between the terminal's bytes and its wide characters
  // through the locale: without a UTF-8 one, names with accents would not edit.
  if (!std::setlocale(LC_CTYPE, "") || MB_CUR_MAX == 1) std::setlocale(LC_CTYPE, "C.UTF-8");
  el_ = el_init("fluvane", stdin, stdout, stderr);
  if (!el_) return;
  el_set(el_, EL_CLIENTDATA, this);
  el_set(el_, EL_EDITOR, "emacs");
  el_set(el_, EL_PROMPT, &LineEditor::prompt_text);
  el_set(el_, EL_GETCFN, &LineEditor::get_char);
  el_set(el_, EL_SIGNAL, 0);
  el_set(el_, EL_ADDFN, "fv-complete", "complete a command, verb, keyword or path", &LineEditor::complete);
  el_set(el_, EL_BIND, "^I", "fv-complete", nullptr);
  hist_ = new HistoryState;
  hist_->h = history_init();
  history(hist_->h, &hist_->ev, H_SETSIZE, 1000);
  history(hist_->h, &hist_->ev, H_SETUNIQUE, 1);
  load_history();
  el_set(el_, EL_HIST, history, hist_->h);
  // The designer's own bindings (~/.editrc), as every libedit program reads them.
  el_source(el_, nullptr);
}

LineEditor::~LineEditor() {
  if (el_) el_end(el_);
  if (hist_) {
    history_end(hist_->h);
    delete hist_;
  }
}

// A file there that is not a history this shell can read (another program's,
// a folder, a FIFO) is never written over: this session's lines go to
// "<file>.new" beside it, read the same way.
void LineEditor::load_history() {
  if (history_file_.empty()) return;
  std::error_code ec;
  // A link to the history is followed: its file is the one rewritten.
  if (const auto real = std::filesystem::weakly_canonical(history_file_, ec); !ec) history_file_ = real.string();
  auto readable = [this](const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISREG(st.st_mode)) return false;
    return st.st_size == 0 || history(hist_->h, &hist_->ev, H_LOAD, path.c_str()) >= 0;
  };
  if (readable(history_file_)) return;
  const std::string unread = history_file_, aside = history_file_ + ".new";
  history(hist_->h, &hist_->ev, H_CLEAR);
  const bool kept = readable(aside);
  history_file_ = kept ? aside : std::string();
  std::cerr << "fluvane: the shell history '" << unread << "' could not be read; it is left as it is, and "
            << (kept ? "this session's lines are kept in '" + aside + "'" : std::string("this session's lines are not kept"))
            << '\n';
}

namespace {

// The history as libedit writes it, made in a file in memory: libedit's own
// save lets its writes fail unnoticed, and its writer needs a file it can
// make private.
std::optional<std::string> history_text(History* h, HistEvent* ev) {
  const int fd = ::memfd_create("fluvane-history", MFD_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::FILE* f = ::fdopen(fd, "w+");
  if (!f) {
    ::close(fd);
    return std::nullopt;
  }
  std::optional<std::string> text;
  if (history(h, ev, H_SAVE_FP, f) >= 0 && std::fflush(f) == 0 && ::lseek(fd, 0, SEEK_SET) == 0) {
    text.emplace();
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text->append(buf, static_cast<std::size_t>(n));
  }
  std::fclose(f);
  return text;
}

// The text into a temporary, private as libedit makes its file; every write checked.
void write_private(const std::string& tmp, const std::string& history_file, std::string_view text) {
  int err = 0;
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0 || ::fchmod(fd, 0600) != 0) err = errno;
  for (std::size_t at = 0; !err && at < text.size();) {
    const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) err = n < 0 ? errno : EIO;
    else at += static_cast<std::size_t>(n);
  }
  if (fd >= 0 && ::close(fd) != 0 && !err) err = errno;
  if (!err) return;
  ::unlink(tmp.c_str());
  throw std::runtime_error("cannot write file \"" + history_file + "\": " + std::strerror(err));
}

}  // namespace

void LineEditor::remember(const std::string& line) {
  if (!hist_ || line.empty()) return;
  history(hist_->h, &hist_->ev, H_ENTER, line.c_str());
  if (history_file_.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(history_file_).parent_path(), ec);
  // Written whole beside the file and renamed over it: a crash or a full
  // disk leaves the history as it was.
  try {
    const std::optional<std::string> text = history_text(hist_->h, &hist_->ev);
    if (!text) throw std::runtime_error("the history could not be put together");
    const std::string tmp = host::create_temp_beside(history_file_);
    write_private(tmp, history_file_, *text);
    host::commit_temp(tmp, history_file_);
    history_failed_ = false;
  } catch (const std::exception& e) {
    // The shell goes on with the history as last written; the designer is told once.
    if (!history_failed_) std::cerr << "fluvane: the shell history is not kept while it cannot be written: " << e.what() << '\n';
    history_failed_ = true;
  }
}

char* LineEditor::prompt_text(editline* el) {
  LineEditor* self = nullptr;
  el_get(el, EL_CLIENTDATA, &self);
  return self->prompt_.data();
}

int LineEditor::wait_byte(unsigned char& b) {
  for (;;) {
    if (g_terminate) {
      terminated_ = true;
      return -1;
    }
    if (g_interrupts) {
      g_interrupts = 0;
      interrupted_ = true;
      return -1;
    }
    pollfd fds[3] = {{fd_, POLLIN, 0}, {g_pipe[0], POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    const int n = ::poll(fds, 3, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    if (g_pipe[0] >= 0 && (fds[1].revents & POLLIN)) {
      drain_pipe();
      continue;
    }
    if (wake_fd_ >= 0 && (fds[2].revents & POLLIN)) {
      woken_ = true;
      return -1;
    }
    if (fds[0].revents) {
      const ssize_t r = ::read(fd_, &b, 1);
      if (r == 1) return 1;
      if (r < 0 && errno == EINTR) continue;
      return 0;  // end of input, or the terminal went away
    }
  }
}

int LineEditor::get_char(editline* el, wchar_t* c) {
  LineEditor* self = nullptr;
  el_get(el, EL_CLIENTDATA, &self);
  *c = 0;
  unsigned char b = 0;
  int r = self->wait_byte(b);
  if (r < 0) {
    const LineInfo* li = el_line(el);
    self->had_text_ = li && li->lastchar != li->buffer;
    errno = EINTR;
    return -1;
  }
  if (r == 0) return 0;
  // UTF-8 by hand: the same in every locale.
  int more = b < 0x80 ? 0 : (b & 0xe0) == 0xc0 ? 1 : (b & 0xf0) == 0xe0 ? 2 : (b & 0xf8) == 0xf0 ? 3 : -1;
  if (more < 0) {
    *c = 0xfffd;
    return 1;
  }
  std::uint32_t cp = more == 0 ? b : more == 1 ? b & 0x1f : more == 2 ? b & 0x0f : b & 0x07;
  for (; more > 0; --more) {
    r = self->wait_byte(b);
    if (r <= 0) return r < 0 ? (errno = EINTR, -1) : 0;
    if ((b & 0xc0) != 0x80) {
      cp = 0xfffd;
      break;
    }
    cp = cp << 6 | (b & 0x3f);
  }
  *c = static_cast<wchar_t>(cp);
  return 1;
}

unsigned char LineEditor::complete(editline* el, int) {
  LineEditor* self = nullptr;
  el_get(el, EL_CLIENTDATA, &self);
  const LineInfo* li = el_line(el);
  const std::string before(li->buffer, static_cast<std::size_t>(li->cursor - li->buffer));
  const Completions c = self->complete_ ? self->complete_(before) : Completions{};
  const std::string word = before.substr(std::min(c.word_start, before.size()));
  std::vector<std::string> words;
  for (const auto& w : c.words)
    if (w.rfind(word, 0) == 0) words.push_back(w);
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  if (words.empty()) return CC_REFRESH_BEEP;
  const std::string common = common_prefix(words);
  std::string insert = common.substr(word.size());
  // One candidate is complete: a blank follows, except after a folder.
  if (words.size() == 1 && !common.empty() && common.back() != '/') insert += ' ';
  if (!insert.empty()) {
    el_insertstr(el, insert.c_str());
    return CC_REFRESH;
  }
  list_columns(stdout, words);
  return CC_REDISPLAY;
}

LineEditor::Read LineEditor::read_plain() {
  Read out;
  for (;;) {
    if (const auto nl = pending_.find('\n'); nl != std::string::npos) {
      out.got = Got::Line;
      out.line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      return out;
    }
    unsigned char b = 0;
    const int r = wait_byte(b);
    if (r < 0 && woken_) {
      out.got = Got::Woken;
      return out;
    }
    if (r < 0) {
      out.got = terminated_ ? Got::Terminated : Got::Interrupted;
      out.was_empty = pending_.empty();
      pending_.clear();
      return out;
    }
    if (r == 0) {
      if (pending_.empty()) return out;  // End
      out.got = Got::Line;
      out.line = std::move(pending_);
      pending_.clear();
      return out;
    }
    pending_ += static_cast<char>(b);
  }
}

LineEditor::Read LineEditor::read(const std::string& prompt) {
  interrupted_ = terminated_ = had_text_ = woken_ = false;
  if (!el_) return read_plain();
  prompt_ = prompt;
  // Raw before the prompt shows: a Ctrl-D typed at once is a key, not an end
  // of line the terminal would drop on the switch.
  el_set(el_, EL_PREP_TERM, 1);
  int count = 0;
  const char* s = el_gets(el_, &count);
  Read out;
  if (terminated_) {
    out.got = Got::Terminated;
  } else if (woken_) {
    out.got = Got::Woken;
  } else if (interrupted_) {
    out.got = Got::Interrupted;
    out.was_empty = !had_text_;
  } else if (s && count > 0) {
    out.got = Got::Line;
    out.line.assign(s, static_cast<std::size_t>(count));
    while (!out.line.empty() && (out.line.back() == '\n' || out.line.back() == '\r')) out.line.pop_back();
  }
  return out;
}

}  // namespace fluvane
