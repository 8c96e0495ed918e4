// The start-up, from the firmware's jump to its own jump into boot_main.
#include <set>

#include "tests/loader_on_board.h"
#include "tests/stream_writer.h"
#include "tests/workbench.h"

namespace {

using testing::ElementsAre;

// With an odd length, so that the image ends inside a word.
bytes any_stream() {
  bytes stream = mixed_items(kernel_properties, 100).stream();
  // Setting the lowest bit adds one zero byte to a stream of even length and leaves an odd one
  // alone: 400 becomes 401, and 401 stays.
  stream.resize(stream.size() | 1);
  return stream;
}

void expect_registers_for_boot_main(const loader_on_board& target, uint32_t place) {
  // Under o32 a caller leaves 16 bytes above sp as the home of the four argument registers, even
  // if it passes nothing.
  EXPECT_EQ(target.cpu.get(gpr::sp), target.address_of("stack_top") - 16);
  // The return address still refers to the place of entry, not to the link address: it is the
  // offset of position_test in the image, added to `place`.
  EXPECT_EQ(target.cpu.get(gpr::ra), target.address_of("position_test") - LINK_ADDRESS + place);

  std::set<gpr> written{gpr::t0, gpr::t1, gpr::sp, gpr::ra};
  // Moving the loader costs three more registers. Any other register must still hold what the
  // firmware left in it.
  if (place != LINK_ADDRESS) {
    written.insert({gpr::t2, gpr::t3, gpr::at});
  }
  for (uint32_t number = 1; number < register_count; ++number) {
    if (!written.contains(gpr{number})) {
      EXPECT_EQ(target.cpu.get(gpr{number}), firmware_value(gpr{number})) << "register " << number;
    }
  }
}

std::vector<system_operation> expected_operations(uint32_t moved_size) {
  std::vector<system_operation> operations{
      {system_operation::write_cp0, 18, 0},           // WatchLo
      {system_operation::write_cp0, 19, 0},           // WatchHi
      {system_operation::write_cp0, 13, 0},           // Cause
      {system_operation::write_cp0, 12, 0x1040ff00},  // Status
      {system_operation::barrier_ehb},
      {system_operation::write_cp0, 16, 0x80008483},  // Config
      {system_operation::write_cp0, 9, 0},            // Count
      {system_operation::write_cp0, 11, 0},           // Compare
      {system_operation::barrier_ehb},
  };
  // Without a move, no code was written and no cache work is expected. After one, the lines are
  // those at the link address, where the loader goes on, and the sync follows the last of them.
  if (moved_size != 0) {
    std::ranges::copy(cache_work(LINK_ADDRESS, moved_size / 32), std::back_inserter(operations));
    operations.push_back({system_operation::barrier_sync});
  }
  return operations;
}

TEST(startup, reaches_boot_main_from_every_allowed_place) {
  const linked_loader linked = link_loader(any_stream());
  const uint32_t globals_start = linked.symbols.at("globals_start");
  const uint32_t globals_end = linked.symbols.at("globals_end");
  const uint32_t size = globals_start - LINK_ADDRESS;

  // The third place ends exactly where the linked image begins, and the fourth starts right after
  // the globals, so the copy is tested with source and target as close as they may come.
  for (const uint32_t place : {0x80060000, 0x81800000, 0x81800000 - size, globals_end}) {
    SCOPED_TRACE(testing::Message() << "entered at " << std::hex << place);
    const uint32_t moved_size = place == LINK_ADDRESS ? 0 : size;
    // any_stream() gives the same bytes each time, which is why `linked` also describes the loader
    // on this board.
    loader_on_board target(any_stream(), {}, place);
    target.run_to("boot_main");

    EXPECT_TRUE(
        same_bytes(target.memory.read(LINK_ADDRESS, linked.raw_image.size()), linked.raw_image));
    EXPECT_EQ(target.memory.read(globals_start, 32), bytes(32, 0));
    // A single range proves that nothing else was written: the moved image and the cleared globals
    // join without a gap, and without a move the globals stand alone.
    EXPECT_THAT(target.memory.written_ranges(),
                ElementsAre(address_range{globals_start - moved_size, globals_end}));
    EXPECT_EQ(target.operations(), expected_operations(moved_size));
    EXPECT_TRUE(target.serial.accesses().empty());
    expect_registers_for_boot_main(target, place);
    EXPECT_EQ(target.run().how, ending::kernel_entered);
  }
}

TEST(startup, changes_only_its_own_bits_of_cp0) {
  // For Status, bit 28 is set and the lowest five bits are cleared, while the rest stays:
  // 0x0040ff17 becomes 0x1040ff00. For Config, the lowest three bits become 3, from 2 as well as
  // from 4. Cause and WatchLo are cleared whole.
  const struct {
    cp0 which;
    uint32_t before;
    uint32_t after;
  } cases[] = {
      {cp0::status, 0x0040ff17, 0x1040ff00}, {cp0::status, 0x00400004, 0x10400000},
      {cp0::status, 0x00000000, 0x10000000}, {cp0::config, 0x80008482, 0x80008483},
      {cp0::config, 0x80008484, 0x80008483}, {cp0::cause, 0x00800300, 0},
      {cp0::watch_lo, 0x7fff0000, 0},
  };
  for (const auto& [which, before, after] : cases) {
    loader_on_board target(any_stream());
    target.cpu.set(which, before);
    // An emulated register may not keep every bit written to it, so the starting value is
    // confirmed before the run.
    ASSERT_EQ(target.cpu.get(which), before);
    target.run_to("boot_main");
    EXPECT_EQ(target.cpu.get(which), after) << std::hex << before;
  }
}

}  // namespace
