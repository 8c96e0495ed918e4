// What the `main` of every host command has in common.
#pragma once

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <functional>
#include <iostream>
#include <string>

// Parses the command line, runs `body` and returns its exit status. Any failure becomes one line on
// standard error.
inline int run_command(CLI::App& app, int argc, char** argv, const std::function<int()>& body) {
  std::string problem;
  try {
    app.parse(argc, argv);
    return body();
  } catch (const CLI::Success& help_request) {
    return app.exit(help_request);
  } catch (const CLI::ParseError& error) {
    problem = std::string(error.what()) + "; see " + app.get_name() + " --help";
  } catch (const std::exception& error) {
    problem = error.what();
  }
  std::ranges::replace(problem, '\n', ' ');  // from a file's name, or from another program
  std::cerr << app.get_name() << ": " << problem << '\n';
  return EXIT_FAILURE;
}
