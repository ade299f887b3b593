// Root passes every permission and ownership check, so tests of what another
// user may do run their checks in a child that takes the "nobody" user when
// the suite runs as root.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace testing_user {

inline constexpr uid_t kNobody = 65534;

// Runs check in a child as a plain user (nobody when run as root); answers
// what check answered there, "" when it found nothing wrong.
inline std::string as_plain_user(const std::function<std::string()>& check) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid < 0) return "no child";
  if (pid == 0) {
    ::close(pipe_fds[0]);
    std::string why;
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
      why = "cannot become the plain user";
    else if (::geteuid() == 0)
      why = "still root";
    else
      why = check();
    (void)!::write(pipe_fds[1], why.data(), why.size());
    ::_exit(why.empty() ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  std::string why;
  char buf[512];
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) why.append(buf, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (why.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) why = "the child failed";
  return why;
}

}  // namespace testing_user
