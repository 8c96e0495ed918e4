// The image file and the raw image in it, as the cross tools read them back.
#include <sstream>
#include <string>

#include "host/failure.h"
#include "image/mkloader/link.h"
#include "image/mkloader/wrap.h"
#include "tests/workbench.h"

namespace {

using namespace std::string_literals;
using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

// Pads with zeros up to `digits` but does not cut a longer value.
std::string hex(uint32_t value, int digits) {
  return concatenate(std::hex, std::setw(digits), std::setfill('0'), value);
}

// Line breaks become spaces too, and each word is followed by one. That is why the expected texts
// end in a space and can run across two lines of the report.
std::string with_single_spaces(const std::string& text) {
  std::string result;
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    result += word + ' ';
  }
  return result;
}

TEST(image_file, has_its_fixed_layout_for_any_size) {
  // All four sizes round up to 0x104, so whatever follows the image keeps its offset while the
  // padding goes from 3 bytes down to none.
  for (const uint32_t size : {0x101, 0x102, 0x103, 0x104}) {
    SCOPED_TRACE(size);
    const bytes raw_image(size, 0xaa);
    const bytes file = wrap_in_elf(raw_image);
    workbench bench;
    const std::string report =
        with_single_spaces(cross_tool({"readelf", "-hlSsW", bench.put("image.elf", file)}));

    const std::string lines[] = {
        "Magic: 7f 45 4c 46 01 02 01 00 00 00 00 00 00 00 00 00 ",
        "Type: EXEC (Executable file) Machine: MIPS R3000 Version: 0x1 ",
        "Entry point address: 0x80060000 Start of program headers: 52 ",
        "Start of section headers: 4568 (bytes into file) Flags: 0x0 Size of this header: 52 ",
        "Size of program headers: 32 (bytes) Number of program headers: 1 ",
        "Number of section headers: 5 Section header string table index: 4 ",
        concatenate("LOAD 0x001000 0x80060000 0x80060000 0x", hex(size, 5), " 0x", hex(size, 5),
                    " R E 0x1000 "),
        "[ 0] NULL 00000000 000000 000000 00 0 0 0 ",
        "[ 1] .text PROGBITS 80060000 001000 " + hex(size, 6) + " 00 AX 0 0 1 ",
        "[ 2] .symtab SYMTAB 00000000 001104 000060 10 3 2 4 ",
        "[ 3] .strtab STRTAB 00000000 001164 000051 00 0 0 1 ",
        "[ 4] .shstrtab STRTAB 00000000 0011b5 000021 00 0 0 1 ",
        "0: 00000000 0 NOTYPE LOCAL DEFAULT UND 1: 80060000 0 SECTION LOCAL DEFAULT 1 ",
        "2: 80060000 0 NOTYPE GLOBAL DEFAULT 1 startup ",
        "3: " + hex(size, 8) + " 0 NOTYPE GLOBAL DEFAULT ABS _binary_loader_bin_size ",
        "4: 80060000 0 NOTYPE GLOBAL DEFAULT 1 _binary_loader_bin_start ",
        "5: " + hex(0x80060000 + size, 8) + " 0 NOTYPE GLOBAL DEFAULT 1 _binary_loader_bin_end ",
    };
    for (const std::string& line : lines) {
      EXPECT_THAT(report, HasSubstr(line));
    }

    // The section headers start at 4568 and are five of 40 bytes.
    ASSERT_EQ(file.size(), 4568 + 200);
    // From the end of the two leading headers, 52 + 32 = 84 bytes, to the symbol table at 0x1104.
    // It is all zeros but for the image at 0x1000, so the gap ahead of it and the padding behind
    // it are checked as well.
    bytes padded_image(0x1104 - 84);
    std::ranges::copy(raw_image, padded_image.begin() + 0x1000 - 84);
    EXPECT_TRUE(same_bytes({&file[84], &file[0x1104]}, padded_image));
    // The string tables take 0x51 and 0x21 bytes and end at 4566. The last two NULs fill up to the
    // section headers at 4568.
    EXPECT_EQ(std::string(&file[0x1164], &file[4568]),
              "\0startup\0_binary_loader_bin_size\0_binary_loader_bin_start\0"
              "_binary_loader_bin_end\0"
              "\0.symtab\0.strtab\0.shstrtab\0.text\0\0\0"s);
  }
}

TEST(raw_image, ends_with_the_stream_and_has_its_working_memory_above) {
  // 13 to 16 give each remainder by 4. The steps of 4 from 16 to 44 then take the image's end
  // through all eight word positions of a 32-byte line, including the one that needs no rounding.
  for (const uint32_t size : {13, 14, 15, 16, 20, 24, 28, 32, 36, 40, 44}) {
    SCOPED_TRACE(size);
    const bytes stream(size, 0xaa);
    const auto [raw_image, symbols] = link_loader(stream);
    const uint32_t end = 0x81800000 + raw_image.size();
    // Rounds up to the next line of 32 bytes and leaves an aligned end where it is: an end at
    // offset 0x21 gives 0x40, and one at 0x40 stays.
    const uint32_t globals_start = (end + 31) / 32 * 32;

    EXPECT_TRUE(same_bytes(byte_view(raw_image).last(size), stream));
    // The globals fill one line, and 8192 bytes of stack lie above them. stack_top and
    // lzma_prob_table are one address, from which the stack grows down and the table extends up.
    const symbol_table expected{{"startup", 0x81800000},
                                {"lzma_stream_start", end - size},
                                {"lzma_stream_end", end},
                                {"globals_start", globals_start},
                                {"globals_end", globals_start + 32},
                                {"stack_top", globals_start + 32 + 8192},
                                {"lzma_prob_table", globals_start + 32 + 8192}};
    EXPECT_THAT(symbols, testing::IsSupersetOf(expected));
  }
}

// The offset of the message area, which opens with the empty message.
uint32_t code_size(const linked_loader& loader) {
  for (const auto& [name, address] : loader.symbols) {
    // Looks for a part of the name, since the symbol may carry more around it.
    if (name.find("empty_message") != std::string::npos) {
      return address - 0x81800000;
    }
  }
  fail("the loader has no empty message");
}

// Accounts for each byte between the code and the stream: every message must be there, and their
// padded sizes must add up to the whole area.
TEST(raw_image, has_the_messages_and_nothing_else_between_code_and_stream) {
  const linked_loader loader = link_loader(bytes(13));
  const std::string area(loader.raw_image.begin() + code_size(loader), loader.raw_image.end() - 13);
  size_t taken = 0;
  for (std::string message :
       {"", "fatal error in lp_Print!", "\n\nZembrax kernel loader for AR7XXX/AR9XXX\n",
        "LZMA boot stage for big-endian MIPS32\n", "Incorrect LZMA stream properties!\n",
        "Kernel too large!\n", "\nSystem halted!\n", "Decompressing kernel... ", "done!\n",
        "failed, ", "data error!\n", "Starting kernel at %08x...\n\n"}) {
    // Adds the closing NUL and pads to a multiple of 4, as the image does: 6 characters take 8
    // bytes, 8 take 12, and the empty message takes 4.
    message.resize(message.size() / 4 * 4 + 4);
    // This also catches a missing message. find() then gives npos, which is one less than a
    // multiple of 4, and with the code a whole number of words the remainder is 3.
    EXPECT_EQ((code_size(loader) + area.find(message)) % 4, 0) << message;
    taken += message.size();
  }
  EXPECT_EQ(area.size(), taken);
}

// The board has no pipeline, and shows only the paths that a test takes. The code shows the rest.
TEST(raw_image, has_only_the_instructions_that_the_hand_off_allows) {
  const linked_loader loader = link_loader(bytes(13));
  workbench bench;
  // Only the code goes to the disassembler. The messages behind it would be read as instructions
  // and could match the patterns by chance.
  const std::string code = bench.put("code", byte_view(loader.raw_image).first(code_size(loader)));
  const std::string listing =
      cross_tool({"objdump", "-D", "-EB", "-bbinary", "-mmips:isa32r2", code});

  EXPECT_THAT(listing, ContainsRegex("\tjr\tt9\n"));
  EXPECT_THAT(listing, Not(ContainsRegex(" \t(\\.word|0x)")));  // data
  // The kernel is to find the firmware's values in these three registers, so no instruction may
  // name one as an operand.
  EXPECT_THAT(listing, Not(ContainsRegex("[\t,(](gp|k0|k1)[,)\n]")));
  // The last two patterns cover the loads, stores and moves of the floating-point unit, such as
  // lwc1, sdc1 and mtc1.
  EXPECT_THAT(listing, Not(ContainsRegex("\t(jalr|jr\\.hb|break|teq|[ls][wd]c1|m[ft]c1)")));
}

// Each source adds one thing that the linker script must refuse. The last one uses the stream
// state's own section name, where a ninth word breaks the fixed eight.
TEST(raw_image, does_not_link_with_anything_that_it_has_no_place_for) {
  const std::pair<const char*, const char*> cases[] = {
      {"int variable = 1;", "no place for data"},
      {"int zeroed;", "no place for data"},
      {"extern const int table[] = {1, 2, 3};", "no place for data"},
      {"[[gnu::constructor]] void early() { asm(\"nop\"); }", "no place for data"},
      {"[[gnu::section(\".odd\")]] void unplaced() {}", "no place for data"},
      {"[[gnu::section(\".bss.stream_state\")]] int ninth_word;", "must be the stream state"},
  };
  for (const auto& [source, complaint] : cases) {
    workbench bench;
    const std::string object = bench.path("extra.o");
    // The flags match a bare target and keep unwind tables out of the object, so a complaint comes
    // from the source line and not from something the compiler added. A failed compilation lies
    // outside the expected throw and is not mistaken for the refusal.
    cross_tool({"g++", "-c", "-O1", "-march=24kc", "-msoft-float", "-mno-abicalls", "-fno-pic",
                "-fno-exceptions", "-fno-asynchronous-unwind-tables",
                bench.put("extra.cpp", bytes_of(source)), "-o", object});
    // cross_tool reports a failed link by throwing, with the linker's own words in the message, so
    // the test can tell which rule was broken.
    EXPECT_THAT(
        [&] {
          cross_tool({"ld", "-T", built("target/image/loader.ld"), built("target/loader.o"), object,
                      "-o", bench.path("loader.elf")});
        },
        testing::ThrowsMessage<std::runtime_error>(HasSubstr(complaint)))
        << source;
  }
}

}  // namespace
