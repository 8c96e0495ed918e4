// mkloader as its users meet it: a command, run in a folder of files.
#include <csignal>
#include <filesystem>
#include <string>

#include "host/failure.h"
#include "image/mkloader/wrap.h"
#include "tests/loader_on_board.h"
#include "tests/stream_writer.h"
#include "tests/workbench.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using words = std::vector<std::string>;

constexpr uint32_t room = 24'772'608;

class mkloader : public testing::Test, protected workbench {
 protected:
  // Runs it in the folder, where its temporary files go too. `prefix` may set up its environment.
  process_result run(const words& arguments, const words& prefix = {}) {
    words command{"env", "--chdir", path(), "TMPDIR=" + path()};
    command.insert(command.end(), prefix.begin(), prefix.end());
    command.push_back(built("mkloader"));
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run_process(command);
  }

  // A refusal must also leave an older image as it was, and no new file.
  void expect_refused(const words& arguments, const words& phrases, const words& prefix = {}) {
    SCOPED_TRACE(phrases[0]);
    put("out", bytes_of("older image"));
    const std::set<std::string> before = names();
    expect_refusal(run(arguments, prefix), phrases);
    EXPECT_EQ(read_file(path("out")), bytes_of("older image"));
    EXPECT_EQ(names(), before);
  }

  const stream_writer sample = mixed_items({.lc = 8, .lp = 4, .pb = 0}, 300);
  const bytes kernel = sample.output();
};

TEST_F(mkloader, makes_the_same_bootable_image_whatever_the_names) {
  const std::string awkward = "-k \"$(x)\"; *.bin";
  put("kernel", kernel);
  put(awkward, kernel);
  const process_result result = run({"kernel", "-o", "out", "--raw", "raw"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(run({"-o", "out 2", "--", awkward}).status, 0);
  EXPECT_EQ(names(), (std::set<std::string>{"kernel", awkward, "out", "out 2", "raw"}));

  const bytes image = read_file(path("out"));
  const bytes raw_image = read_file(path("raw"));
  EXPECT_TRUE(same_bytes(read_file(path("out 2")), image));
  EXPECT_TRUE(same_bytes(wrap_in_elf(raw_image), image));

  board target;
  load_image(target, image);
  ASSERT_EQ(target.run().how, ending::kernel_entered);
  EXPECT_TRUE(same_bytes(target.memory.read(0x80060000, kernel.size()), kernel));

  const uint32_t stream_start = link_loader(bytes(13)).raw_image.size() - 13;
  EXPECT_EQ(bytes(&raw_image[stream_start], &raw_image[stream_start + 5]),
            (bytes{0x6d, 0x00, 0x00, 0x80, 0x00}));
  for (const std::string& line :
       {concatenate("kernel: ", kernel.size(), " bytes"),
        concatenate("stream: ", raw_image.size() - stream_start, " bytes"),
        concatenate("image:  ", raw_image.size(), " bytes"),
        concatenate("RAM:    ", physical(target.memory.written_ranges().back().end), " bytes")}) {
    EXPECT_THAT(result.out, HasSubstr(line));
  }
}

TEST_F(mkloader, carries_a_stream_byte_for_byte_if_the_table_fits_the_ram) {
  bytes stream = sample.stream();
  stream.resize(stream.size() + 5, 0x55);
  put("stream", stream);
  const uint32_t needed = physical(link_loader(stream).symbols.at("stack_top")) + 12'590'296;

  const auto with_ram = [](const auto& size) {
    return words{"stream", "--stream", "-o", "out", "--raw", "raw", "--ram", concatenate(size)};
  };
  expect_refused(with_ram("32M"), {concatenate("needs ", needed), "33554432", "at least 37M"});
  expect_refused(with_ram(needed - 1), {concatenate("needs ", needed)});
  ASSERT_EQ(run(with_ram(needed)).status, 0);
  const bytes raw_image = read_file(path("raw"));
  EXPECT_TRUE(same_bytes(byte_view(raw_image).last(stream.size()), stream));
}

TEST_F(mkloader, takes_a_kernel_up_to_the_last_byte_of_the_room) {
  put("kernel", bytes(room + 1));
  expect_refused({"kernel", "-o", "out"}, {"24772609 bytes", "24772608", "shrink it by 1 "});
  fs::resize_file(path("kernel"), room);
  EXPECT_THAT(run({"kernel", "-o", "out"}).out, HasSubstr("kernel: 24772608 bytes"));
}

TEST_F(mkloader, takes_an_image_up_to_the_last_byte_that_can_be_moved) {
  bytes stream = stream_writer().literals("x").stream();
  stream.resize(stream.size() + room - link_loader(stream).raw_image.size() + 1);
  put("stream", stream);
  expect_refused({"stream", "--stream", "-o", "out"}, {"24772609 bytes", "24772608", "by 1 "});
  fs::resize_file(path("stream"), stream.size() - 1);
  EXPECT_THAT(run({"stream", "--stream", "-o", "out"}).out, HasSubstr("image:  24772608 bytes"));
}

TEST_F(mkloader, refuses_a_stream_that_would_not_boot) {
  const bytes good = sample.stream();
  const std::pair<bytes, words> cases[] = {
      {{good.begin(), good.begin() + 12}, {"12 bytes", "13"}},
      {bytes(20, 225), {"properties byte is 225", "below 225"}},
      {sample.stream(0), {"unpacks to 0 bytes"}},
      {sample.stream(room + 1), {"24772609 bytes", "24772608"}},
      {sample.stream((uint64_t{1} << 32) + 5), {"4294967301 bytes", "24772608"}},
      {sample.stream(UINT64_MAX), {"does not record", "without --stream"}},
      {{good.begin(), good.end() - 1}, {"data error"}},
  };
  for (const auto& [stream, phrases] : cases) {
    put("stream", stream);
    expect_refused({"stream", "--stream", "-o", "out"}, phrases);
  }
}

TEST_F(mkloader, refuses_wrong_files_and_options) {
  put("kernel", kernel);
  put("empty", {});
  fs::create_directory(path("folder"));
  fs::create_symlink("kernel", path("link"));
  fs::create_symlink("cycle", path("cycle"));
  const std::pair<words, words> cases[] = {
      {{"absent", "-o", "out"}, {"absent: cannot read it", "No such file"}},
      {{"folder", "-o", "out"}, {"folder: cannot read it"}},
      {{"empty", "-o", "out"}, {"empty: 0 bytes"}},
      {{"/dev/zero", "-o", "out"}, {"24772609 bytes or more"}},
      {{built("target/demo_kernel.elf"), "-o", "out"}, {"an ELF file", "objcopy -O binary"}},
      {{"out", "-o", "./out"}, {"this is the input"}},
      {{"out", "-o", "absent/../out"}, {"cannot write it", "No such file"}},
      {{"kernel", "-o", "cycle"}, {"cycle: cannot write it"}},
      {{"kernel", "-o", "out", "--raw", "link"}, {"link: this is the input"}},
      {{"kernel", "-o", "out", "--raw", "./out"}, {"both outputs"}},
      {{"kernel", "-o", "folder"}, {"folder: not a regular file"}},
      {{"kernel", "-o", "out", "--raw", "absent/raw"}, {"absent/raw: cannot write it"}},
      {{"kernel", "-o", "out", "--ram", "lots"}, {"--ram", "--help"}},
      {{"kernel", "-o", "out", "--ram", "-1"}, {"--ram"}},
      {{"kernel"}, {"--output is required"}},
  };
  for (const auto& [arguments, phrases] : cases) {
    expect_refused(arguments, phrases);
  }
}

TEST_F(mkloader, writes_through_a_link_even_to_a_new_file) {
  put("kernel", kernel);
  fs::create_symlink("new", path("link"));
  EXPECT_EQ(run({"kernel", "-o", "link"}).status, 0);
  EXPECT_TRUE(fs::is_symlink(path("link")) && fs::is_regular_file(path("new")));
}

TEST_F(mkloader, cleans_up_before_a_signal_ends_it) {
  put("kernel", kernel);
  fs::permissions(put("killer-ld", bytes_of("#!/bin/sh\nkill $PPID\n")), fs::perms::owner_all);
  EXPECT_EQ(run({"kernel", "-o", "out"}, {"CROSS_COMPILE=./killer-"}).status, 128 + SIGTERM);
  EXPECT_EQ(names(), (std::set<std::string>{"kernel", "killer-ld"}));
}

TEST_F(mkloader, says_what_the_machine_lacks) {
  put("kernel", kernel);
  const std::pair<words, words> cases[] = {
      {{"CROSS_COMPILE=absent-"}, {"cannot run the linker absent-ld", "binutils-mips-linux-gnu"}},
      {{"TMPDIR=absent"}, {"set TMPDIR"}},
      {{"prlimit", "--fsize=1000"}, {"File too large"}},
  };
  for (const auto& [prefix, phrases] : cases) {
    expect_refused({"kernel", "-o", "out"}, phrases, prefix);
  }
}

}  // namespace
