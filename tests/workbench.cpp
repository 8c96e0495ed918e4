// Everything is found from the test program's own place, so the tests run from any directory.
#include "tests/workbench.h"

#include <algorithm>

#include "host/failure.h"

namespace fs = std::filesystem;

// Locates built files, runs the cross tools and checks what programs produce. Assembling ties
// these together: the source goes into a fresh workbench folder, two cross tool runs turn it into
// raw code, and the bytes are read back. Built files are looked up beside the running executable,
// which Linux gives as the target of /proc/self/exe.
std::string built(const std::string& name) {
  return fs::read_symlink("/proc/self/exe").parent_path() / name;
}

std::string cross_tool(std::vector<std::string> command) {
  command[0].insert(0, CROSS_COMPILE);
  const process_result result = run_process(command);
  // Any text on standard error counts as failure, so a mere warning throws even when the status is
  // 0.
  if (result.status != 0 || !result.err.empty()) {
    fail(command[0], ": ", result.err);
  }
  return result.out;
}

bytes assemble(const std::string& statements) {
  workbench bench;
  const std::string source = bench.put("code.s", bytes_of(".set noreorder; " + statements + "\n"));
  cross_tool({"as", "-EB", "-march=24kc", source, "-o", bench.path("code.o")});
  // Keeps only the raw contents of .text, without ELF headers. Nothing is linked, so references to
  // outside symbols stay unresolved.
  cross_tool({"objcopy", "-O", "binary", "-j", ".text", bench.path("code.o"), bench.path("code")});
  return read_file(bench.path("code"));
}

bytes bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

testing::AssertionResult same_bytes(byte_view actual, byte_view expected) {
  if (std::ranges::equal(actual, expected)) {
    return testing::AssertionSuccess();
  }
  // The mismatch search stops at the shorter input's end: 3 bytes against 5 that start with the
  // same 3 give offset 3.
  return testing::AssertionFailure()
         << actual.size() << " bytes and the expected " << expected.size() << " differ from offset "
         << std::ranges::mismatch(actual, expected).in1 - actual.begin();
}

void expect_refusal(const process_result& result, const std::vector<std::string>& phrases) {
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  // The regex must match the whole text, so an empty message, a second line or a missing final
  // newline fails.
  EXPECT_THAT(result.err, testing::MatchesRegex("[^\n]+\n"));
  for (const std::string& phrase : phrases) {
    EXPECT_THAT(result.err, testing::HasSubstr(phrase));
  }
}

std::string workbench::path(const std::string& name) const {
  return folder_.path() / name;
}

std::set<std::string> workbench::names() const {
  std::set<std::string> found;
  // Lists the top level only, with subfolders as plain names.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder_.path())) {
    found.insert(entry.path().filename());
  }
  return found;
}

std::string workbench::put(const std::string& name, byte_view content) {
  write_file(path(name), content);
  return path(name);
}
