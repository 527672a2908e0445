// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Runs a piece of a test in a forked child process: for what may hang, kill the process or
/// needs limits or another user. Keep the child's work to files and small pictures: the
/// child has only the thread that forked it.

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <functional>
#include <string>

namespace vltest {

struct TChildResult {
  int Code = -1;    ///< exit code; -1 when a signal ended the child
  int Signal = 0;   ///< the signal that ended it, else 0
  std::string Out;  ///< what the child's work put into its string
};

struct TChildOptions {
  /// Run as the user nobody when the test runs as root, which ignores permission bits.
  bool AsOtherUser = false;
  /// A file size limit (RLIMIT_FSIZE) in bytes, 0 for none.
  rlim_t FileSizeLimit = 0;
  /// Whether SIGXFSZ is ignored, so that writes past the limit fail instead of killing.
  bool IgnoreFileSizeSignal = true;
  /// The child is ended by SIGALRM after this long: a hang fails instead of blocking the test.
  unsigned Seconds = 20;
};

/// Exit code of a child that could not become the user nobody.
constexpr int kChildCannotDrop = 77;

/// Returns the child's exit code (the work's result; 1 for an escaped exception, whose text
/// then is Out), or the signal that ended it.
inline TChildResult RunInChild(const std::function<int(std::string&)>& work,
                               const TChildOptions& options = {}) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    alarm(options.Seconds);
    int code = 0;
    std::string out;
    if (options.AsOtherUser && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
         setresuid(65534, 65534, 65534) != 0)) {
      code = kChildCannotDrop;
    } else {
      if (options.FileSizeLimit != 0) {
        if (options.IgnoreFileSizeSignal) signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{options.FileSizeLimit, options.FileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
      }
      try {
        code = work(out);
      } catch (const std::exception& e) {
        out = e.what();
        code = 1;
      }
    }
    if (!out.empty() && write(fds[1], out.data(), out.size()) < 0) code = 1;
    _exit(code);
  }
  close(fds[1]);
  TChildResult result;
  char buffer[512];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
    result.Out.append(buffer, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.Code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.Signal = WTERMSIG(status);
  return result;
}

}  // namespace vltest
