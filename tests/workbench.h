// A scratch folder, and the programs that the tests run: ours and the cross tools.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/bytes.h"
#include "host/files.h"
#include "host/process.h"

// A file that make has put under build/.
std::string built(const std::string& name);

// Runs a cross tool, such as {"readelf", "-h", file}, and returns its output. Throws if it fails.
std::string cross_tool(std::vector<std::string> command);

// The machine code of MIPS statements. The caller fills the delay slots.
bytes assemble(const std::string& statements);

bytes bytes_of(std::string_view text);

// Compares like EXPECT_EQ, but reports the first difference instead of megabytes of numbers.
testing::AssertionResult same_bytes(byte_view actual, byte_view expected);

// Expects a failure with one line on standard error, which holds each of `phrases`.
void expect_refusal(const process_result& result, const std::vector<std::string>& phrases);

class workbench {
 public:
  [[nodiscard]] std::string path(const std::string& name = "") const;
  [[nodiscard]] std::set<std::string> names() const;

  // Writes a file, and returns its path.
  std::string put(const std::string& name, byte_view content);

 private:
  temporary_folder folder_{temporary_root()};
};
