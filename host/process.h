// Running another program.
#pragma once

#include <string>
#include <vector>

struct process_result {
  int status;  // the exit status, or 128 plus the signal that ended it
  std::string out;
  std::string err;
};

// Runs `command`, found on PATH and with no shell in between, and waits for its end. Throws
// std::system_error if it cannot be started.
process_result run_process(std::vector<std::string> command);
