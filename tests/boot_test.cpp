// The whole boot, with the shipped loader: its four ways to end, and what the kernel finds.
#include <string>

#include "image/mkloader/build_image.h"
#include "tests/loader_on_board.h"
#include "tests/stream_writer.h"
#include "tests/workbench.h"

namespace {

using testing::ElementsAre;

// The distance from the load address 0x80060000 to the loader's own place at 0x81800000: 0x17a0000
// bytes. A kernel of exactly this size still fits, and one byte more is refused.
constexpr uint32_t room = 24'772'608;
// In bytes, counted down from stack_top - 16. It is both the limit that boot() checks and the band
// of stack writes that the memory map test leaves out, so raising it loosens both.
constexpr uint32_t max_stack_depth = 464;

std::string after_banner(const std::string& text) {
  return "\n\r\n\rZembrax kernel loader for AR7XXX/AR9XXX\n\r"
         "LZMA boot stage for big-endian MIPS32\n\r" +
         text;
}

std::string good_boot() {
  return after_banner("Decompressing kernel... done!\n\rStarting kernel at 80060000...\n\r\n\r");
}

// Works on its own copy of the stream, so the caller's stays good. The properties are the header's
// first byte, and 9 * 5 * 5 = 225 is the lowest value that encodes none.
bytes with_properties(bytes stream, uint8_t properties) {
  stream[0] = properties;
  return stream;
}

// Boots, and returns the cache and CP0 operations that followed the start-up's.
std::vector<system_operation> boot(loader_on_board& target, ending expected) {
  // Stops ahead of boot_main to count what the start-up did. Without that count the start-up's own
  // operations would be taken for the kernel's cache treatment.
  target.run_to("boot_main");
  const auto by_startup = std::ssize(target.operations());
  const run_result result = target.run();
  EXPECT_EQ(result.how, expected) << result.description();
  EXPECT_LE(target.address_of("stack_top") - 16 - target.lowest_stack_pointer(), max_stack_depth);
  return {target.operations().begin() + by_startup, target.operations().end()};
}

TEST(boot, hands_the_kernel_the_firmwares_registers) {
  loader_on_board target(mixed_items(kernel_properties, 100).stream(),
                         {.serial_busy_polls = {3, 0, 1}});
  boot(target, ending::kernel_entered);
  ASSERT_EQ(target.serial.text(), good_boot());
  // The last thing done to the port is a poll that finds it ready, so the final character has gone
  // out before the kernel takes over.
  EXPECT_EQ(target.serial.accesses().back().kind, serial_port::access::found_ready);

  using enum gpr;
  for (const gpr kept : {a0, a1, a2, a3, s0, s1, s2, s3, s4, s5, s6, s7, fp, gp, k0, k1}) {
    EXPECT_EQ(target.cpu.get(kept), firmware_value(kept)) << "register " << static_cast<int>(kept);
  }
  EXPECT_EQ(target.cpu.get(t9), 0x80060000);
  EXPECT_EQ(target.cpu.get(sp), target.address_of("stack_top") - 16);
  // position_test is linked at the loader's final place. Less `room`, this is its address in the
  // copy first loaded at 0x80060000, where the start-up ran before it moved.
  EXPECT_EQ(target.cpu.get(ra), target.address_of("position_test") - room);
  EXPECT_EQ(target.cpu.get(cp0::status), 0x1040ff00);
  EXPECT_EQ(target.cpu.get(cp0::config), 0x80008483);
}

TEST(boot, leaves_the_stream_state_and_writes_only_within_the_memory_map) {
  const stream_writer kernel = mixed_items({.lc = 3, .lp = 1, .pb = 4}, 500);
  const uint32_t kernel_size = kernel.output().size();
  loader_on_board target(kernel.stream());
  boot(target, ending::kernel_entered);

  const uint32_t stack_top = target.address_of("stack_top");
  // The input words still point just behind the 13 bytes of header after a whole boot, so decoding
  // does not advance them here. The table's address equals stack_top.
  EXPECT_THAT(target.words_at(target.address_of("globals_start"), 8),
              ElementsAre(kernel.stream().size() - 13, target.address_of("lzma_stream_start") + 13,
                          3, 1, 4, stack_top, kernel_size, 0x80060000));

  const uint32_t initial_sp = stack_top - 16;
  std::vector<address_range> written = target.memory.written_ranges();
  // Drops a range only if it lies wholly inside the permitted stack band. A write that strays out
  // of it stays in the list and fails the comparison.
  std::erase_if(written, [&](const address_range& range) {
    return range.begin >= initial_sp - max_stack_depth && range.end <= initial_sp;
  });
  // The loader's copy and its globals touch, so they show as one range. For lc 3 and lp 1 the
  // table has 1846 + 768 * 2^4 = 14134 cells of 4 bytes.
  EXPECT_THAT(written, ElementsAre(address_range{0x80060000, 0x80060000 + kernel_size},
                                   address_range{0x81800000, target.address_of("globals_end")},
                                   address_range{stack_top, stack_top + 4 * (1846 + 768 * 16)}));
}

TEST(boot, halts_with_the_reason) {
  // After three literals a distance of 4 reaches one byte ahead of the output, so unpacking fails
  // with "abc" already written.
  const stream_writer kernel = stream_writer().literals("abc").match(4, 2);
  const struct {
    bytes stream;
    std::string message;
    std::string written;
  } cases[] = {
      {with_properties(kernel.stream(), 225), "Incorrect LZMA stream properties!\n\r", ""},
      {bytes(13, 0xff), "Incorrect LZMA stream properties!\n\r", ""},  // tested ahead of the size
      {kernel.stream(room + 1), "Kernel too large!\n\r", ""},
      {kernel.stream(UINT64_MAX), "Kernel too large!\n\r", ""},
      {kernel.stream(5), "Decompressing kernel... failed, data error!\n\r", "abc"},
      {bytes(13, 0), "Decompressing kernel... failed, data error!\n\r", ""},
  };
  for (const auto& [stream, message, written] : cases) {
    SCOPED_TRACE(message);
    loader_on_board target(stream);
    // A boot that halts must not have touched the caches after the start-up.
    EXPECT_THAT(boot(target, ending::spinning), testing::IsEmpty());
    EXPECT_EQ(target.serial.text(), after_banner(message + "\n\rSystem halted!\n\r"));

    // The raw image was loaded at the very address where the kernel goes. What unpacking wrote
    // replaces its first bytes, and the rest must still be there.
    bytes load_area = target.linked.raw_image;
    std::ranges::copy(written, load_area.begin());
    EXPECT_TRUE(same_bytes(target.memory.read(0x80060000, load_area.size()), load_area));
  }
}

// A stream without items is 18 bytes, hence the 5 that remain behind the header. Of the 64-bit
// size the low word is kept, and the parameter words stay zero.
TEST(boot, stores_the_size_but_no_parameters_from_a_bad_header) {
  loader_on_board target(with_properties(stream_writer().stream(0x1122334455667788), 225));
  boot(target, ending::spinning);
  EXPECT_THAT(target.words_at(target.address_of("globals_start"), 8),
              ElementsAre(5, target.address_of("lzma_stream_start") + 13, 0, 0, 0, 0, 0x55667788,
                          0x80060000));
}

// The count follows the header, rounded up to lines of 32 bytes, and not what was unpacked: 33
// gives 2 lines, and 1000 gives 32 although the end marker comes after 40 bytes.
TEST(boot, treats_each_cache_line_of_the_headers_size) {
  const stream_writer forty_bytes = stream_writer().literals("x").match(1, 39).end_marker();
  const std::pair<uint32_t, uint32_t> cases[] = {{0, 0}, {1, 1}, {32, 1}, {33, 2}, {1000, 32}};
  for (const auto& [size, lines] : cases) {
    SCOPED_TRACE(size);
    loader_on_board target(forty_bytes.stream(size));
    EXPECT_EQ(boot(target, ending::kernel_entered), cache_work(0x80060000, lines));
    EXPECT_EQ(target.serial.text(), good_boot());
  }
}

TEST(boot, starts_a_kernel_that_fills_the_room) {
  // Its two ends match, which takes the longest distance that there can be.
  stream_writer kernel;
  kernel.literals("the ends, and a run between them").match(7, 2);
  // A step adds 273 bytes, so this loop ends at most at room - 28. The single bytes below then
  // land on room - 8 exactly.
  while (kernel.output().size() < room - 300) {
    kernel.rep(0, 273);
  }
  while (kernel.output().size() < room - 8) {
    kernel.short_rep();
  }
  // Here the distance equals the number of bytes written so far, so the copy starts at the
  // kernel's first byte, "the ends".
  kernel.match(room - 8, 8);

  const boot_image image = image_from_stream(kernel.stream());
  // Rounded up to 4 KiB, and no more, so that a need beyond ram_needed has little slack to hide
  // in.
  board target({.ram_size = (image.ram_needed + 0xfff) & ~0xfffU});
  load_image(target, image.elf_file);
  ASSERT_EQ(target.run().how, ending::kernel_entered);
  EXPECT_EQ(target.serial.text(), good_boot());
  EXPECT_TRUE(same_bytes(target.memory.read(0x80060000, room), kernel.output()));
  // The last 32-byte line below 0x81800000: the treatment reaches the kernel's end and stops short
  // of the loader.
  EXPECT_EQ(target.operations().back().operand, 0x817fffe0);
}

}  // namespace
