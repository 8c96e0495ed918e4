// What the `main` of every host command has in common.
#pragma once

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <functional>
#include <iostream>
#include <string>

#include "host/failure.h"

// `describe` declares the command's options. Then the command line is parsed, and `body` runs and
// gives the exit status. Any failure becomes one line on standard error.
inline int run_command(const char* name, int argc, char** argv,
                       const std::function<void(CLI::App&)>& describe,
                       const std::function<int()>& body) {
  std::string problem;
  try {
    CLI::App app("", name);
    describe(app);
    try {
      app.parse(argc, argv);
    } catch (const CLI::Success& help_request) {
      return app.exit(help_request);
    }
    const int status = body();
    if (!std::cout.flush()) {
      fail("cannot write to standard output; send it somewhere with room");
    }
    return status;
  } catch (const CLI::ParseError& error) {
    problem = std::string(error.what()) + "; see " + name + " --help";
  } catch (const std::exception& error) {
    problem = error.what();
  }
  std::ranges::replace(problem, '\n', ' ');  // from a file's name, or from another program
  std::cerr << name << ": " << problem << '\n';
  return EXIT_FAILURE;
}
