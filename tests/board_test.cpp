// The simulated board must catch what it claims to catch, or every other test proves nothing.
#include <string>

#include "host/failure.h"
#include "image/mkloader/build_image.h"
#include "image/mkloader/wrap.h"
#include "tests/loader_on_board.h"
#include "tests/stream_writer.h"
#include "tests/workbench.h"

namespace {

using testing::HasSubstr;
using testing::StartsWith;

// Ends a test program in a branch to itself with a nop in its delay slot, which the board reports
// as spinning. The leading semicolon closes the last statement, and label 9 keeps clear of the
// label 1 that the statements use. After a single `nop` at 0x81800000 the loop stands at
// 0x81800004.
constexpr const char* spin = "; 9: b 9b; nop";

// Runs `statements` from the link address, on a board with 32 MiB whose port is busy at first.
std::string outcome_of(const std::string& statements) {
  board target({.ram_size = 32 << 20, .serial_busy_polls = {1}});
  target.place_image(assemble(statements + spin), LINK_ADDRESS);
  return target.run(1000).description();
}

TEST(board, says_how_a_run_ended) {
  // 32 MiB is 0x02000000 bytes, so from 0x80000000 on the last word lies at 0x81fffffc, and
  // 0x82000000 is the first address outside. The second row also loops for ever, but changes `$t0`
  // each time round, and must use up the budget instead of counting as a spin. The misaligned load
  // is reported at the program's first instruction, 0x81800000, not at the address it loads from.
  const std::pair<const char*, const char*> cases[] = {
      {"nop", "spinning at 0x81800004"},
      {"1: addiu $t0, 1; b 1b; nop", "instruction budget used up at 0x81800000"},
      {"lui $t0, 0x8006; jr $t0; nop", "kernel entered at 0x80060000"},
      {"lui $t0, 0x8200; sw $0, -4($t0)", "spinning"},
      {"lui $t0, 0x8200; sw $0, 0($t0)", "fault at 0x82000000: the board has no memory"},
      {"lui $t0, 0x8200; lw $t1, 0($t0)", "fault at 0x82000000: the board has no memory"},
      {"lui $t0, 0x8200; jr $t0; nop", "fault at 0x82000000"},
      {"lui $t0, 0x8100; jr $t0; nop", "fault at 0x81000000: processor exception"},
      {"lui $t0, 0x8100; lw $t1, 1($t0)", "fault at 0x81800000: processor exception"},
  };
  for (const auto& [statements, outcome] : cases) {
    EXPECT_THAT(outcome_of(statements), StartsWith(outcome)) << statements;
  }
}

TEST(board, faults_on_misuse_of_the_serial_port) {
  // The port is busy for one poll, so a single word load at offset 0x14 clears the way for a word
  // store at offset 0; the second row faults for want of it. 0x98020000 is the cached view of
  // 0xb8020000. The last row polls through the uncached view first, so that only the cached store
  // is left to fault.
  const std::pair<const char*, const char*> cases[] = {
      {"lw $t1, 0x14($t0); sw $t1, 0($t0)", "spinning"},
      {"sw $t1, 0($t0)", "fault at 0xb8020000: store to the serial port while it is busy"},
      {"lw $t1, 0x14($t0); sb $t1, 0($t0)", "fault at 0xb8020000: 1-byte store"},
      {"lw $t1, 0x14($t0); sw $t1, 0xc($t0)", "fault at 0xb802000c: 4-byte store"},
      {"lbu $t1, 0x14($t0)", "fault at 0xb8020014: 1-byte load"},
      {"lw $t1, 0($t0)", "fault at 0xb8020000: 4-byte load"},
      {"lui $t0, 0x9802; lw $t1, 0x14($t0)", "fault at 0x98020014: cached access"},
      {"lw $t1, 0x14($t0); lui $t0, 0x9802; sw $t1, 0($t0)", "fault at 0x98020000: cached access"},
  };
  for (const auto& [statements, outcome] : cases) {
    EXPECT_THAT(outcome_of(concatenate("lui $t0, 0xb802; ", statements)), StartsWith(outcome))
        << statements;
  }
}

TEST(board, runs_new_code_only_after_write_back_and_then_invalidation) {
  // 0x1000ffff is a branch to itself, and the zero word is the nop in its delay slot, so the
  // stored code spins at 0x81000000 once it can be fetched.
  const std::string store = "sw $t1, 0($t0); sw $0, 4($t0); ";
  const std::string write_back = "cache 0x15, 0($t0); ";
  // A line has 32 bytes: offset 28 still names the line of the new code, while the offset 32 in a
  // row below names the next one and leaves the code stale.
  const std::string invalidate = "cache 0x10, 28($t0); ";
  // In the row with the branch, a byte stored from a delay slot into the line's far end makes the
  // line stale again, though the code's own two words have not changed.
  const std::pair<std::string, const char*> cases[] = {
      {store + write_back + invalidate, "spinning at 0x81000000"},
      {store, "stale line"},
      {store + write_back, "stale line"},
      {store + invalidate, "stale line"},
      {store + invalidate + write_back, "stale line"},
      {store + write_back + "cache 0x10, 32($t0); ", "stale line"},
      {store + write_back + invalidate + "b 1f; sb $0, 31($t0); 1: ", "stale line"},
      // A kernel may reach any of its lines, so all of them count from its first instruction on.
      {store + "lui $t0, 0x8006; ", "fault at 0x81000000: kernel entered with a stale line"},
  };
  for (const auto& [steps, outcome] : cases) {
    EXPECT_THAT(outcome_of("lui $t0, 0x8100; li $t1, 0x1000ffff; " + steps + "jr $t0; nop"),
                HasSubstr(outcome))
        << steps;
  }
}

TEST(board, counts_each_instruction_and_delay_slot_once) {
  board target;
  target.place_image(assemble("li $t0, 100; lui $t1, 0x8100;"
                              "1: addiu $t0, -1; sync; sw $0, 0($t1); bnez $t0, 1b; nop;"
                              "lui $t0, 0x8180; addiu $t0, 0x100; jr $t0; nop"),
                     LINK_ADDRESS);
  ASSERT_EQ(target.run(1000, LINK_ADDRESS + 0x100).how, ending::arrived);
  // Two instructions set up, five run in each of 100 rounds, the nop behind `bnez` included, and
  // four lead to the stop address: 506 in all. The instruction at the stop address itself is not
  // counted.
  EXPECT_EQ(target.instructions(), 2 + 100 * 5 + 4);
}

// Runs the simulator as a separate process, so that a test sees its exit status and both output
// streams. The refusal test looks for the name image.elf in the message.
process_result simboard(byte_view file) {
  workbench bench;
  return run_process({built("simboard"), bench.put("image.elf", file)});
}

TEST(simboard, lets_the_demo_kernel_show_its_arguments) {
  const process_result result =
      simboard(image_from_kernel(read_file(built("target/demo_kernel.bin"))).elf_file);
  EXPECT_EQ(result.status, 0);
  // Standard output carries what the loader and the kernel print; the simulator's own report goes
  // to standard error.
  EXPECT_THAT(result.out, testing::EndsWith(
                              "Demo kernel: a0=f1040404 a1=f1050505 a2=f1060606 a3=f1070707\n\r"));
  EXPECT_THAT(result.err,
              testing::MatchesRegex("simboard: kernel entered at 0x80060000, .*\n"
                                    "simboard: spinning at .*\n"
                                    "simboard: the loader succeeded; the kernel ran .*\n"));
}

TEST(simboard, does_not_blame_the_loader_for_what_the_board_lacks) {
  // The kernel is one byte load through `$a2`, which holds 0xf1060606 on entry, so it faults at
  // once. The loader has handed over by then, so the status stays 0.
  const process_result result = simboard(image_from_kernel(assemble("lb $t0, 0($a2)")).elf_file);
  EXPECT_EQ(result.status, 0);
  EXPECT_THAT(result.err,
              testing::ContainsRegex(
                  "fault at 0xf1060606[^\n]*\n"
                  "simboard: the loader succeeded; [^\n]* beyond what this board models[^\n]*\n$"));
}

TEST(simboard, holds_a_kernel_to_the_rules_of_the_caches_too) {
  const std::pair<std::string, const char*> cases[] = {
      {"cache 0x15, 0($t0); cache 0x10, 0($t0);", "spinning at 0x81000000"},
      {"", "fault at 0x81000000: instruction fetch from a stale line"},
  };
  for (const auto& [steps, outcome] : cases) {
    // The kernel writes the same two-word loop as the board test above and jumps to it, so stale
    // lines must still be caught after the loader has handed over.
    const bytes kernel =
        assemble("lui $t0, 0x8100; li $t1, 0x1000ffff; sw $t1, 0($t0); sw $0, 4($t0);" + steps +
                 "jr $t0; nop");
    const process_result result = simboard(image_from_kernel(kernel).elf_file);
    EXPECT_EQ(result.status, 0);  // the loader has done its part
    EXPECT_THAT(result.err, HasSubstr(outcome));
  }
}

TEST(simboard, fails_if_the_loader_halts) {
  // A short rep as the first item reaches back by 1 while `out_pos` is 0, so check_distance raises
  // a data error and boot_main halts.
  const bytes damaged = stream_writer().short_rep().stream(1);
  const process_result result = simboard(wrap_in_elf(link_loader(damaged).raw_image));
  // The demo kernel's run ends in a spin as well, so the status has to tell a halt from a good
  // boot.
  EXPECT_EQ(result.status, 1);
  EXPECT_THAT(result.out, HasSubstr("System halted!"));
  EXPECT_THAT(result.err, StartsWith("simboard: spinning at "));
}

TEST(simboard, refuses_what_is_no_image) {
  const bytes image = wrap_in_elf(bytes(100));
  // Each row fails for a different reason; the last is the loader as linked, before it is wrapped.
  // Only cut copies of `image` are used, so its 100 zero bytes never have to run.
  const std::pair<bytes, const char*> cases[] = {
      {{}, "not an ELF file"},
      {{image.begin(), image.begin() + 0x1010}, "cut short"},
      {read_file(built("simboard")), "not a 32-bit big-endian MIPS executable"},
      {read_file(built("target/loader.elf")), "not loaded and entered at 0x80060000"},
  };
  for (const auto& [file, reason] : cases) {
    expect_refusal(simboard(file), {"image.elf: not a boot image", reason});
  }
}

}  // namespace
