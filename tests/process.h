// Test helper: runs a shell command with stdin closed, collects its stdout,
// and optionally sends SIGTERM after a delay. The command is exec'd by the
// shell, so the status and the peak memory are the program's own.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

struct ProcessResult {
  int status;  // exit status, 128 + signal if killed, -1 on timeout
  std::string out;
  long max_rss_kb = 0;  // its peak resident memory
};

inline ProcessResult RunProcess(const std::string& cmd, int timeout_s, int term_after_s = 0) {
  int fds[2];
  if (pipe(fds) != 0) return {-1, ""};
  pid_t pid = fork();
  if (pid == 0) {
    int null_in = open("/dev/null", O_RDONLY);
    dup2(null_in, 0);
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    execl("/bin/sh", "sh", "-c", ("exec " + cmd).c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  auto start = std::chrono::steady_clock::now();
  bool termed = false, timed_out = false;
  for (;;) {
    auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (term_after_s > 0 && !termed && elapsed >= term_after_s) {
      kill(pid, SIGTERM);
      termed = true;
    }
    if (elapsed >= timeout_s) {
      kill(pid, SIGKILL);
      timed_out = true;
      break;
    }
    pollfd p = {fds[0], POLLIN, 0};
    if (poll(&p, 1, 50) > 0) {
      char buf[4096];
      ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, size_t(n));
    }
  }
  close(fds[0]);
  int st = 0;
  rusage usage{};
  wait4(pid, &st, 0, &usage);
  if (timed_out) return {-1, out, usage.ru_maxrss};
  return {WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st), out, usage.ru_maxrss};
}
