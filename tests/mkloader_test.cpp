// mkloader as its users meet it: a command, run in a folder of files.
#include <csignal>
#include <filesystem>
#include <string>
#include <tuple>

#include "host/failure.h"
#include "image/mkloader/trial_unpack.h"
#include "image/mkloader/wrap.h"
#include "tests/loader_on_board.h"
#include "tests/stream_writer.h"
#include "tests/workbench.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using words = std::vector<std::string>;

// The distance from 0x80060000, where the unpacked kernel starts, to the 24M mark: 25165824 -
// 393216. Tests use it as the limit for both the kernel and the raw image.
constexpr uint32_t room = 24'772'608;

bytes joined(bytes first, byte_view second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// The writer is taken by value, so the shared `sample` stays without a marker.
stream_writer with_marker(stream_writer writer) {
  writer.end_marker();
  return writer;
}

class mkloader : public testing::Test, protected workbench {
 protected:
  // Runs it in the folder, where its temporary files go too. `prefix` may set up its environment.
  process_result run(const words& arguments, const words& prefix = {}) {
    // The prefix follows these settings, so it can override TMPDIR, and it may end in a command
    // such as prlimit that then starts mkloader. With TMPDIR in the same folder, a leftover
    // temporary file shows up in names().
    words command{"env", "--chdir", path(), "TMPDIR=" + path()};
    command.insert(command.end(), prefix.begin(), prefix.end());
    command.push_back(built("mkloader"));
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run_process(command);
  }

  // A refusal must also leave an older image as it was, and no new file.
  void expect_refused(const words& arguments, const words& phrases, const words& prefix = {}) {
    SCOPED_TRACE(phrases[0]);
    // This must come before names() is taken, so that `out` counts as present. It also means that
    // `out` exists in every refusal, which lets a case use it as the input.
    put("out", bytes_of("older image"));
    const std::set<std::string> before = names();
    expect_refusal(run(arguments, prefix), phrases);
    EXPECT_EQ(read_file(path("out")), bytes_of("older image"));
    EXPECT_EQ(names(), before);
  }

  // What a shell command writes in the folder, where the sample kernel is FILE.
  bytes output_of(const std::string& command) {
    // FILE is written afresh on every call, so a command that overwrites it does not affect the
    // next one.
    put("FILE", kernel);
    const process_result result = run_process({"env", "--chdir", path(), "sh", "-c", command});
    EXPECT_EQ(result.status, 0) << result.err;
    return bytes_of(result.out);
  }

  // With lc = 8 and lp = 4 the decoder needs its largest probability table, which the RAM test
  // relies on. The fixed item count makes the sample the same in each test.
  const stream_writer sample = mixed_items({.lc = 8, .lp = 4, .pb = 0}, 300);
  const bytes kernel = sample.output();
};

TEST_F(mkloader, makes_the_same_bootable_image_whatever_the_names) {
  // The leading dash makes the `--` below necessary, and the quotes, `$(x)`, semicolon and star
  // would each change the command if the name went unquoted through a shell.
  const std::string awkward = "-k \"$(x)\"; *.bin";
  put("kernel", kernel);
  put(awkward, kernel);
  const process_result result = run({"kernel", "-o", "out", "--raw", "raw"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(run({"-o", "out 2", "--", awkward}).status, 0);
  // The exact set of names also proves that no temporary file is left behind.
  EXPECT_EQ(names(), (std::set<std::string>{"kernel", awkward, "out", "out 2", "raw"}));

  const bytes image = read_file(path("out"));
  const bytes raw_image = read_file(path("raw"));
  EXPECT_TRUE(same_bytes(read_file(path("out 2")), image));
  // The ELF file adds nothing but the wrapping: the raw output, wrapped here, must give the same
  // bytes.
  EXPECT_TRUE(same_bytes(wrap_in_elf(raw_image), image));

  board target;
  load_image(target, image);
  ASSERT_EQ(target.run().how, ending::kernel_entered);
  EXPECT_TRUE(same_bytes(target.memory.read(0x80060000, kernel.size()), kernel));

  // The stream ends the raw image. Linking 13 zero bytes, the length of a bare header, and taking
  // 13 off again gives the size of the loader alone, which is the offset of the stream.
  const uint32_t stream_start = link_loader(bytes(13)).raw_image.size() - 13;
  // The first byte packs the properties as (pb * 5 + lp) * 9 + lc, so 0x6d = 109 = (2 * 5 + 2) * 9
  // + 1 means lc = 1, lp = 2, pb = 2. The dictionary size follows in little-endian order:
  // 0x00800000, or 8 MiB.
  EXPECT_EQ(bytes(&raw_image[stream_start], &raw_image[stream_start + 5]),
            (bytes{0x6d, 0x00, 0x00, 0x80, 0x00}));
  // The RAM figure is compared with the highest address that the boot really wrote, so the run on
  // the board must come before this check.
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
  // Bytes after the end of the stream must be carried along too, not trimmed.
  stream.resize(stream.size() + 5, 0x55);
  put("stream", stream);
  // The table lies above the stack. For lc = 8 and lp = 4 it has 1846 + 768 * 4096 = 3147574
  // cells, and at 4 bytes a cell that makes 12590296 bytes.
  const uint32_t needed = physical(link_loader(stream).symbols.at("stack_top")) + 12'590'296;

  const auto with_ram = [](const auto& size) {
    return words{"stream", "--stream", "-o", "out", "--raw", "raw", "--ram", concatenate(size)};
  };
  expect_refused(with_ram("32M"),
                 {concatenate("needs ", needed), "33554432", "so use a board with at least 37M"});
  // One byte less than needed is refused and the exact figure is accepted, which pins the limit
  // from both sides.
  expect_refused(with_ram(needed - 1), {concatenate("needs ", needed), "shrink the kernel"});
  ASSERT_EQ(run(with_ram(needed)).status, 0);
  const bytes raw_image = read_file(path("raw"));
  EXPECT_TRUE(same_bytes(byte_view(raw_image).last(stream.size()), stream));
}

TEST_F(mkloader, takes_any_stream_whose_size_is_true) {
  const bytes unmarked = sample.stream();
  const bytes marked = with_marker(sample).stream();
  // Bytes 1 to 4 of the header hold the dictionary size. With all of them 0xff it is far larger
  // than the RAM, yet it must not count against the stream.
  bytes largest_dictionary = marked;  // the others state 0
  std::fill_n(&largest_dictionary[1], 4, 0xff);
  const std::pair<const char*, bytes> cases[] = {
      {"no marker", unmarked},
      {"no marker, then zeros", joined(unmarked, bytes(100))},
      {"no marker, then erased flash", joined(unmarked, bytes(100, 0xff))},
      {"no marker, then another stream", joined(unmarked, marked)},
      {"marker, then another stream", joined(marked, marked)},
      {"marker cut short", {marked.begin(), marked.end() - 3}},
      {"largest dictionary", largest_dictionary},
  };
  // Unpacking ends at the stated size, so a missing or cut marker, or anything after the stream,
  // must neither raise a complaint nor be altered.
  for (const auto& [name, stream] : cases) {
    SCOPED_TRACE(name);
    put("stream", stream);
    ASSERT_EQ(run({"stream", "--stream", "-o", "out", "--raw", "raw"}).err, "");
    const bytes raw_image = read_file(path("raw"));
    EXPECT_TRUE(same_bytes(byte_view(raw_image).last(stream.size()), stream));
  }
}

TEST(trial_unpack, holds_the_size_to_the_byte_with_all_225_properties) {
  uint32_t item_count = 20;
  for (const lzma_properties& properties : all_properties()) {
    // The closing match gives two bytes, so a stated size of one less falls inside the last item
    // and two less falls just ahead of it. Raising the item count also changes the random mix for
    // each set of properties.
    const stream_writer unmarked = mixed_items(properties, ++item_count).match(1, 2);
    const stream_writer marked = with_marker(unmarked);
    const size_t size = unmarked.output().size();
    SCOPED_TRACE(unsigned{marked.stream()[0]});
    EXPECT_TRUE(same_bytes(trial_unpack(unmarked.stream()).kernel, unmarked.output()));
    EXPECT_TRUE(same_bytes(trial_unpack(marked.stream()).kernel, unmarked.output()));

    const std::string marker_found = concatenate("marker comes after ", size, ";");
    // Where a marker exists, the message can name the true size, whether the stated one is too
    // large or too small. Without a marker the decoder can tell no more than that the stream goes
    // on.
    const std::pair<bytes, std::string> cases[] = {
        {marked.stream(size + 1), marker_found},
        {marked.stream(size - 1), marker_found},  // within the last item
        {marked.stream(size - 2), marker_found},  // just ahead of it
        {unmarked.stream(size - 1), "goes on"},
        {unmarked.stream(size - 2), "goes on"},
    };
    for (const auto& refused : cases) {
      EXPECT_THAT([&] { trial_unpack(refused.first); },
                  testing::ThrowsMessage<std::runtime_error>(HasSubstr(refused.second)));
    }
  }
}

TEST_F(mkloader, refuses_a_packed_kernel_with_a_command_that_unpacks_it) {
  // Only the magic number, the checksum and the type are filled in.
  const auto uimage_header = [](const bytes& checksum, uint8_t type) {
    // The magic number and checksum fill bytes 0 to 7, resize() pads the header with zeros to its
    // 64 bytes, and byte 30 is the type: 2 for a kernel, 4 for a multi-file image.
    bytes header = joined({0x27, 0x05, 0x19, 0x56}, checksum);
    header.resize(64);
    header[30] = type;
    return header;
  };
  // In a multi-file uImage the data starts with a list of big-endian sizes ended by a zero, here
  // 0x1000 and 0. The kernel therefore starts 8 bytes later than in the plain case, and the
  // advised command has to skip them.
  const bytes list_of_sizes{0, 0, 0x10, 0, 0, 0, 0, 0};
  const std::pair<bytes, std::string> cases[] = {
      {output_of("gzip < FILE"), "a gzip file"},
      {output_of("bzip2 < FILE"), "a bzip2 file"},
      {output_of("xz < FILE"), "an xz file"},
      {output_of("xz --format=lzma < FILE; echo more"), "an LZMA-alone stream"},
      {compress(kernel, kernel_properties), "an LZMA-alone stream"},
      {joined(uimage_header({0x7a, 0xad, 0xb1, 0x79}, 2), kernel), "a uImage"},
      {joined(joined(uimage_header({0xa1, 0xa0, 0x57, 0xcd}, 4), list_of_sizes), kernel),
       "a uImage"},
  };
  for (const auto& [file, kind] : cases) {
    // Each packed file is tried twice: inside a stream, where the trial unpacking has to notice
    // it, and then as a plain input.
    put("stream", compress(file, kernel_properties));
    expect_refused({"stream", "--stream", "-o", "out"}, {"the stream unpacks to " + kind});
    put("packed", file);
    expect_refused({"packed", "-o", "out"}, {"packed: " + kind});

    const std::string message = run({"packed", "-o", "out"}).err;
    const size_t start = message.find('\'') + 1;
    // The advice is whatever stands between the first and the last quote of the message. It is run
    // as printed, with the packed file as FILE, and must leave the kernel in RAW_FILE.
    const std::string advice = message.substr(start, message.rfind('\'') - start);
    EXPECT_TRUE(same_bytes(output_of("cp packed FILE && " + advice + " && cat RAW_FILE"), kernel))
        << advice;
  }
}

TEST_F(mkloader, tells_a_stream_from_a_raw_kernel_by_more_than_its_header) {
  const bytes code = read_file(built("target/demo_kernel.bin"));
  const bytes long_stream = compress(read_file(built("simboard")), kernel_properties);
  // Header and number come to more than 14 bytes here, so the case that cuts at 14 keeps the
  // 13-byte header and a single byte of the number before the code starts.
  const bytes one_zero = stream_writer().literal(0).stream();
  // The flag is true where the file must pass as a raw kernel. Those files may look like a stream,
  // a uImage or bzip2 at the start, but what follows does not bear it out.
  const std::tuple<const char*, bytes, bool> cases[] = {
      {"one byte", {0x1f}, true},
      {"18 zeros, a stream of nothing", bytes(18), true},
      {"zeros, then code", joined(bytes(1024), code), true},
      {"a jump, zeros, then code", joined(joined({0x08, 0x01, 0x81, 0x00}, bytes(8188)), code),
       true},
      {"a good header, then code", joined({one_zero.begin(), one_zero.begin() + 14}, code), true},
      {"a good header, then zeros", one_zero, true},
      {"a few bytes that decode, then code", joined(stream_writer().literal(1).stream(), code),
       true},
      {"the instruction that is a uImage's magic", joined({0x27, 0x05, 0x19, 0x56}, code), true},
      {"a wait that reads like bzip2", joined(bytes_of("BZh "), code), true},
      {"no marker", stream_writer().literal(1).stream(), false},
      {"no marker, then code", joined(sample.stream(), code), false},
      {"a false size", with_marker(sample).stream(7), false},
      {"long", long_stream, false},
      {"cut short", {long_stream.begin(), long_stream.begin() + 2000}, false},
  };
  for (const auto& [name, file, is_raw] : cases) {
    SCOPED_TRACE(name);
    put("file", file);
    if (is_raw) {
      EXPECT_EQ(run({"file", "-o", "out"}).err, "");
    } else {
      expect_refused({"file", "-o", "out"}, {"an LZMA-alone stream", "with --stream"});
    }
  }
}

TEST_F(mkloader, takes_a_kernel_up_to_the_last_byte_of_the_room) {
  put("kernel", bytes(room + 1));
  expect_refused({"kernel", "-o", "out"}, {"24772609 bytes", "24772608", "shrink it by 1 "});
  // Cutting the same file by one byte moves it from just over the limit to exactly on it.
  fs::resize_file(path("kernel"), room);
  EXPECT_THAT(run({"kernel", "-o", "out"}).out, HasSubstr("kernel: 24772608 bytes"));
}

TEST_F(mkloader, takes_an_image_up_to_the_last_byte_that_can_be_moved) {
  bytes stream = stream_writer().literals("x").stream();
  // The raw image is the loader plus the stream, so the stream grows by the gap between the
  // present image and the room, plus one. The image then has 24772609 bytes. The added zeros lie
  // after the stated size and leave the stream valid.
  stream.resize(stream.size() + room - link_loader(stream).raw_image.size() + 1);
  put("stream", stream);
  expect_refused({"stream", "--stream", "-o", "out"}, {"24772609 bytes", "24772608", "by 1 "});
  fs::resize_file(path("stream"), stream.size() - 1);
  EXPECT_THAT(run({"stream", "--stream", "-o", "out"}).out, HasSubstr("image:  24772608 bytes"));
}

TEST_F(mkloader, refuses_a_stream_that_would_not_boot) {
  const bytes good = sample.stream();
  stream_writer beyond_the_room = stream_writer().literal(1);
  // A length of 273 is the longest that one item can code, which keeps the stream short. The loop
  // ends after 90743 copies with 1 + 90743 * 273 = 24772840 bytes, so the decoder would overrun
  // the room if it did not stop at the stated size.
  while (beyond_the_room.output().size() <= room) {
    beyond_the_room.rep(0, 273);
  }
  // The stated size is a 64-bit number: 2^32 + 5 would pass for 5 if its upper half were dropped.
  // UINT64_MAX is the format's way to say that the size is unknown.
  const std::pair<bytes, words> cases[] = {
      {{good.begin(), good.begin() + 12}, {"12 bytes", "13"}},
      {bytes(20, 225), {"properties byte is 225", "below 225"}},
      {sample.stream(0), {"unpacks to 0 bytes"}},
      {sample.stream(room + 1), {"24772609 bytes", "24772608"}},
      {sample.stream((uint64_t{1} << 32) + 5), {"4294967301 bytes", "24772608"}},
      {sample.stream(UINT64_MAX), {"does not record", "without --stream"}},
      {{good.begin(), good.end() - 1}, {"data error"}},
      {stream_writer().end_marker().stream(4), {"states 4 bytes", "marker comes after 0;"}},
      // Zeros code as zeros, so at the stated size this one looks as if it had ended.
      {stream_writer().literals({"a\0\0\0\0\0\0", 7}).end_marker().stream(1),
       {"states 1 bytes", "marker comes after 7;"}},
      {stream_writer().literals("abc").stream(2), {"states 2 bytes", "goes on"}},
      {stream_writer().literals("ab").match(9, 2).stream(2), {"states 2 bytes", "goes on"}},
      {with_marker(beyond_the_room).stream(room), {"states 24772608 bytes", "goes on"}},
      {compress(read_file(built("target/demo_kernel.elf")), kernel_properties),
       {"unpacks to an ELF file", "objcopy -O binary"}},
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
  // A link to itself cannot be resolved, so opening it fails.
  fs::create_symlink("cycle", path("cycle"));
  // Since expect_refused() creates `out` first, `out` and `./out` are one existing file here.
  // `absent/../out` must fail although it reads like `out`, because the system looks up the folder
  // `absent` on the way.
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
      {{"kernel", "-o", "out", "--ram", "16M"},
       {"runs at 24M", "so use a board with at least 25M"}},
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
  // Output must go to the target of the link; replacing the link itself with a regular file would
  // fail the first half of this.
  EXPECT_TRUE(fs::is_symlink(path("link")) && fs::is_regular_file(path("new")));
}

TEST_F(mkloader, cleans_up_before_a_signal_ends_it) {
  put("kernel", kernel);
  fs::permissions(put("killer-ld", bytes_of("#!/bin/sh\nkill $PPID\n")), fs::perms::owner_all);
  // A status of 128 + 15 = 143 reports death by the signal, so mkloader has to clean up and still
  // not exit as if nothing had happened.
  EXPECT_EQ(run({"kernel", "-o", "out"}, {"CROSS_COMPILE=./killer-"}).status, 128 + SIGTERM);
  EXPECT_EQ(names(), (std::set<std::string>{"kernel", "killer-ld"}));
}

TEST_F(mkloader, says_what_the_machine_lacks) {
  put("kernel", kernel);
  // The real linker does its work before the script fails, so a complete output file exists. The
  // exit status alone must be enough for a refusal, and the message must carry what the script
  // printed.
  fs::permissions(put("failing-ld", bytes_of("#!/bin/sh\n" CROSS_COMPILE
                                             "ld \"$@\"\necho no luck >&2\nexit 1\n")),
                  fs::perms::owner_all);
  // The last prefix caps the size of written files at 1000 bytes. Going past that raises SIGXFSZ,
  // which ends a process by default, so mkloader can report the error only if the signal does not
  // kill it.
  const std::pair<words, words> cases[] = {
      {{"CROSS_COMPILE=./failing-"}, {"failing-ld failed with status 1 (no luck)"}},
      {{"CROSS_COMPILE=absent-"}, {"cannot run the linker absent-ld", "binutils-mips-linux-gnu"}},
      {{"TMPDIR=absent"}, {"set TMPDIR"}},
      {{"prlimit", "--fsize=1000"}, {"File too large"}},
  };
  for (const auto& [prefix, phrases] : cases) {
    expect_refused({"kernel", "-o", "out"}, phrases, prefix);
  }
}

}  // namespace
