/*
 * Runs a program in a child process, feeds its standard input and collects what it writes until
 * both outputs close or the time runs out. run_program makes the pipes and forks; start_child puts
 * them in place, applies the limits and becomes the program. The parent serves all three pipes
 * from one poll loop, so neither side can block for good on a full pipe. The exit code is stored
 * only for a normal exit in time; a killed child leaves the default.
 */
#include "run_program.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Leaves with 126 when the output file or folder cannot be set up and 127 when the program cannot
// be started. _exit keeps the child from flushing buffers copied from the parent.
[[noreturn]] void start_child(const RunOptions& options, int in_fd, int out_fd, int err_fd) {
  dup2(in_fd, 0);
  dup2(out_fd, 1);
  if (!options.stdout_path.empty()) {
    int file = open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0 || dup2(file, 1) < 0) _exit(126);
  }
  dup2(err_fd, 2);
  // Closes whatever was inherited beyond the three streams. The output file is opened before the
  // chdir below, so a relative stdout_path counts from the parent's folder.
  for (int fd = 3; fd < 1024; fd++) close(fd);
  for (int fd : options.closed_streams) close(fd);
  if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
  // The parent ignores SIGPIPE, and an ignored signal stays ignored across execve.
  signal(SIGPIPE, SIG_DFL);
  if (options.file_size_limit >= 0) {
    // When the signal is ignored, a write past the limit fails with EFBIG instead of ending the
    // program.
    signal(SIGXFSZ, options.file_size_signal ? SIG_DFL : SIG_IGN);
    struct rlimit limit = {static_cast<rlim_t>(options.file_size_limit),
                           static_cast<rlim_t>(options.file_size_limit)};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (options.open_files_limit >= 0) {
    // The leak checker of a sanitized build needs descriptors of its own at exit.
    putenv(const_cast<char*>("ASAN_OPTIONS=detect_leaks=0"));
    struct rlimit limit = {static_cast<rlim_t>(options.open_files_limit),
                           static_cast<rlim_t>(options.open_files_limit)};
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  if (options.address_space_limit >= 0) {
    struct rlimit limit = {static_cast<rlim_t>(options.address_space_limit),
                           static_cast<rlim_t>(options.address_space_limit)};
    setrlimit(RLIMIT_AS, &limit);
  }
  // putenv keeps the pointer itself, so the strings must live until execve; options does.
  for (const std::string& setting : options.env) putenv(const_cast<char*>(setting.c_str()));
  std::vector<char*> argv;
  std::string argv0 = options.argv0.empty() ? options.program : options.argv0;
  argv.push_back(argv0.data());
  std::vector<std::string> args = options.args;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  execve(options.program.c_str(), argv.data(), environ);
  _exit(127);
}

double now_seconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace

RunResult run_program(const RunOptions& options) {
  signal(SIGPIPE, SIG_IGN);
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 ||
      pipe2(err_pipe, O_CLOEXEC) != 0)
    return {};
  if (options.nonblocking_stdout) fcntl(out_pipe[1], F_SETFL, O_NONBLOCK);
  pid_t pid = fork();
  if (pid == 0) start_child(options, in_pipe[0], out_pipe[1], err_pipe[1]);
  // The parent must give up the child's ends, or its reads would never meet the end of the output.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);

  RunResult result;
  size_t input_sent = 0;
  int in_fd = in_pipe[1];
  if (options.input.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  int open_outputs = 2;
  double deadline = now_seconds() + options.timeout_seconds;
  while (open_outputs > 0) {
    double left = deadline - now_seconds();
    if (left <= 0) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    struct pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {in_fd, POLLOUT, 0}};
    // The added millisecond keeps a short remainder from becoming a zero wait: 0.0004 s gives 0 +
    // 1 = 1.
    int n = poll(fds, in_fd >= 0 ? 3 : 2, static_cast<int>(left * 1000) + 1);
    if (n < 0 && errno == EINTR) continue;
    for (int i = 0; i < 2; i++) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[65536];
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[i].fd);
        (i == 0 ? out_pipe[0] : err_pipe[0]) = -1;
        open_outputs--;
      }
    }
    if (in_fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t sent = write(in_fd, options.input.data() + input_sent, options.input.size() - input_sent);
      if (sent > 0) input_sent += static_cast<size_t>(sent);
      // Any other failure, such as EPIPE from a program that stopped reading, counts as all sent,
      // so the rest is dropped and the pipe closed.
      if (sent < 0 && errno != EAGAIN && errno != EINTR) input_sent = options.input.size();
      if (input_sent == options.input.size()) {
        close(in_fd);
        in_fd = -1;
      }
    }
  }
  if (in_fd >= 0) close(in_fd);
  if (out_pipe[0] >= 0) close(out_pipe[0]);
  if (err_pipe[0] >= 0) close(err_pipe[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && !result.timed_out) result.exit_code = WEXITSTATUS(status);
  return result;
}
