// The child's output goes to files in memory: unlike pipes, they need no reader while it runs.
#include "host/process.h"

#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <system_error>

namespace {

// Takes an error number, which is what the posix_spawn family returns. Calls that set errno
// instead hand it over only when they have failed.
void check(int error) {
  if (error != 0) {
    throw std::system_error(error, std::generic_category());
  }
}

struct captured_output {
  // Closed on exec, so the child keeps only the copies that dup2 makes as its standard output and
  // error.
  const int descriptor = memfd_create("output", MFD_CLOEXEC);

  captured_output() { check(descriptor < 0 ? errno : 0); }
  captured_output(const captured_output&) = delete;
  captured_output& operator=(const captured_output&) = delete;
  ~captured_output() { close(descriptor); }

  [[nodiscard]] std::string text() const {
    // The child's descriptor shares this file offset, so call this only once the child has ended.
    // pread starts at byte 0 wherever the seek has left the offset.
    std::string text(lseek(descriptor, 0, SEEK_END), '\0');
    check(pread(descriptor, text.data(), text.size(), 0) < 0 ? errno : 0);
    return text;
  }
};

struct spawn_settings {
  posix_spawn_file_actions_t files{};
  posix_spawnattr_t attributes{};

  spawn_settings() {
    posix_spawn_file_actions_init(&files);
    posix_spawnattr_init(&attributes);
  }
  spawn_settings(const spawn_settings&) = delete;
  spawn_settings& operator=(const spawn_settings&) = delete;
  // Runs as well when a check in run_process throws, so both objects are released on that path
  // too.
  ~spawn_settings() {
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
  }
};

}  // namespace

process_result run_process(std::vector<std::string> command) {
  const captured_output out;
  const captured_output err;
  spawn_settings settings;
  check(posix_spawn_file_actions_adddup2(&settings.files, out.descriptor, STDOUT_FILENO));
  check(posix_spawn_file_actions_adddup2(&settings.files, err.descriptor, STDERR_FILENO));

  // The child stays interruptible even while this process holds signals back.
  sigset_t none;
  sigemptyset(&none);
  check(posix_spawnattr_setsigmask(&settings.attributes, &none));
  // Without this flag the mask set above would be ignored.
  check(posix_spawnattr_setflags(&settings.attributes, POSIX_SPAWN_SETSIGMASK));

  // These pointers lead into the strings of `command`, which must stay unchanged until the spawn.
  // The first string names the program, so `command` must not be empty.
  std::vector<char*> argv;
  argv.reserve(command.size() + 1);
  for (std::string& argument : command) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);

  pid_t child = 0;
  check(posix_spawnp(&child, argv[0], &settings.files, &settings.attributes, argv.data(), environ));
  int status = 0;
  check(waitpid(child, &status, 0) < 0 ? errno : 0);
  // With no options, waitpid reports only a child that has ended, so one that did not exit was
  // ended by a signal: signal 9 gives 137. The output is read only now, when it is complete.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), out.text(), err.text()};
}
