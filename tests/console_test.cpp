// The console's routines as they ship, called on the board: their words and addresses are 32 bits.
#include <string>
#include <variant>

#include "tests/loader_on_board.h"
#include "tests/workbench.h"

namespace {

using namespace std::string_literals;
using access = serial_port::access;

// A word, or a string that is passed by its address.
using argument = std::variant<int64_t, std::string>;

struct format_case {
  std::string format;
  std::vector<argument> arguments;
  std::string output;
};

// Each test starts on a board halted at boot_main, when the start-up is done and the routines can
// be called one by one. The stream is a bare header of zeros, since no test here goes on to decode
// it.
class console : public testing::Test {
 protected:
  console() { target.run_to("boot_main"); }

  // Calls one routine and returns just what that call printed. Strings are first placed in the
  // board's memory and passed by address; numbers are cut to 32 bits, so -1 arrives as 0xffffffff.
  // With `spinning` expected, the routine does not come back.
  std::string output_of(const std::string& routine, const std::vector<argument>& arguments,
                        ending expected = ending::arrived) {
    std::vector<uint32_t> words;
    for (const argument& given : arguments) {
      const auto* const text = std::get_if<std::string>(&given);
      words.push_back(text != nullptr ? target.place_text(*text) : std::get<int64_t>(given));
    }
    const size_t earlier = target.serial.text().size();
    EXPECT_EQ(target.call(routine, words), expected);
    return target.serial.text().substr(earlier);
  }

  void expect_formats(const std::vector<format_case>& cases, ending expected = ending::arrived) {
    // Taken by value, because the format is about to be put in front of the arguments as the
    // routine's first word.
    for (auto [format, arguments, output] : cases) {
      SCOPED_TRACE(format);
      arguments.insert(arguments.begin(), format);
      EXPECT_EQ(output_of("console_printf", arguments, expected), output);
    }
  }

  // The numbers are the busy polls at the start and then after each store, beginning again when
  // they run out: 2, 0, 1, 2.
  loader_on_board target{bytes(13), {.serial_busy_polls = {2, 0, 1}}};
};

// Two bytes make three stores, as a line feed brings a carriage return with it. Each store has a
// wait on either side, so between two stores the second wait finds the port ready at its first
// poll.
TEST_F(console, waits_for_the_port_before_and_after_each_store) {
  output_of("console_write", {0, "\xe9\n", 2});
  const access busy{access::found_busy};
  const access ready{access::found_ready};
  // clang-format off
  const std::vector<access> expected{
      busy, busy, ready, {access::stored, 0xffffffe9}, ready,  // sign-extended
      ready, {access::stored, '\n'}, busy, ready,
      ready, {access::stored, '\r'}, busy, busy, ready};
  // clang-format on
  EXPECT_EQ(target.serial.accesses(), expected);
}

// The third word is a signed count, so -1 writes nothing, just as 0 does. The count decides where
// a run ends, not a NUL: one inside a longer run goes out, and "a\nbc" with 3 stops ahead of the
// c.
TEST_F(console, writes_runs_of_bytes) {
  const std::pair<std::vector<argument>, std::string> cases[] = {
      {{0, 0, 0}, ""},  // reading the null address would be a fault
      {{0, 0, -1}, ""},
      {{0, "", 1}, ""},  // a lone NUL is dropped
      {{0, "\0A"s, 2}, "\0A"s},
      {{0, "a\nbc", 3}, "a\n\rb"},
      {{-1, "\r\n\n", 3}, "\r\n\r\n\r"},
  };
  for (const auto& [arguments, output] : cases) {
    EXPECT_EQ(output_of("console_write", arguments), output);
  }
}

// The width is a minimum that includes the sign: -5 in 5 places gets three zeros, and 123456 in 3
// places stays whole. Zeros go behind the sign, but any other pad goes before it. Left-adjusted
// fields are filled with spaces whatever the pad. The longest number is 32 binary digits and a
// sign.
TEST_F(console, builds_a_number_field_and_nothing_around_it) {
  // value, base, negative, width, left_adjust, pad, upper_case
  const std::pair<std::vector<argument>, std::string> cases[] = {
      {{5, 10, 1, 5, 0, '0', 0}, "-0005"},
      {{5, 10, 1, 3, 0, '0', 0}, "-05"},
      {{5, 10, 1, 2, 0, '0', 0}, "-5"},
      {{5, 10, 1, -3, 0, '0', 0}, "-5"},
      {{5, 10, 1, INT32_MIN, 0, '0', 0}, "-5"},
      {{5, 10, 1, 5, 0, 'x', 0}, "xxx-5"},
      {{5, 10, 1, 5, 1, '0', 0}, "-5   "},
      {{0, 10, 0, 0, 0, ' ', 0}, "0"},
      {{123456, 10, 0, 3, 0, ' ', 0}, "123456"},
      {{UINT32_MAX, 2, 1, 0, 0, ' ', 0}, "-" + std::string(32, '1')},
      {{35, 36, 0, 2, 0, '0', 0}, "0z"},
      {{0xab, 16, 0x100, 5, 0, 0x130, 0x100}, "-00AB"},  // a flag is a word, the pad a byte
      {{0xab, 16, 0, 3, 0x100, '0', 0}, "ab "},
  };
  for (auto [arguments, field] : cases) {
    SCOPED_TRACE(field);
    const uint32_t buffer = target.place_text(std::string(40, '.'));
    // The field starts one byte into the dots, so a write just ahead of it would show as well as
    // one behind.
    arguments.insert(arguments.begin(), buffer + 1);
    EXPECT_EQ(output_of("format_number", arguments), "");
    EXPECT_EQ(target.cpu.get(gpr::v0), field.size());
    // The dots directly behind the field are intact, so no NUL is added. The caller has to use the
    // length returned in v0.
    EXPECT_EQ(target.memory.read(buffer, 40),
              bytes_of("." + field + std::string(39 - field.size(), '.')));
  }
}

// A left-adjusted field ignores the zero flag, and %c and %s pad with spaces even when given one.
// %c takes the low byte of its word, so 0x141 prints A. The last case has more words than the four
// argument registers hold, and the rest come from the stack.
TEST_F(console, converts_and_pads) {
  expect_formats({
      {"%08x|%08x", {0x80060000, 0x1f}, "80060000|0000001f"},
      {"%d %D %d %d", {INT32_MIN, -1, 0, INT32_MAX}, "-2147483648 -1 0 2147483647"},
      {"%u %U", {-1, -2}, "4294967295 4294967294"},
      {"%o %O %b %x %X", {-1, 8, 5, 0xab, 0xab}, "37777777777 10 101 ab AB"},
      {"%5d|%05d|%-5d|%-05d|%02d", {-5, -5, -5, -5, -123}, "   -5|-0005|-5   |-5   |-123"},
      {"%c|%03c|%-3c|%0c", {0x141, 'A', 'A', 'A'}, "A|  A|A  |A"},
      {"%c|%2c", {0x100, 0}, "| \0"s},  // a field of one NUL is dropped
      {"%s|%3s|%05s|%-5s|%2s", {"", "", "abc", "a%d", "abc"}, "|   |  abc|a%d  |abc"},
      {"%d%d%d%d%d%d%d%s", {1, 2, 3, 4, 5, 6, 7, "8"}, "12345678"},
  });
}

// The parts must come in the order l, -, zeros, width, precision, letter. A precision is read and
// then ignored, so %.3s prints its whole string. A NUL ends the format even in the middle of a
// conversion. For the width, 4294967301 is 2^32 + 5 and wraps to 5, while 2147483648 becomes
// negative.
TEST_F(console, follows_the_grammar_into_its_corners) {
  expect_formats({
      {"", {}, ""},
      {"%ld|%l-05d|%0005d", {42, 42, 42}, "42|42   |00042"},
      {"%.3s|%5.2d|%.d", {"abcdef", 42, 7}, "abcdef|   42|7"},
      // Out of order, a part is the letter. It prints itself, and leaves the word for the next.
      {"%0-5d|%lld|%5ld|%-l5d|%..3d|%d", {9}, "-5d|ld|ld|l5d|.3d|9"},
      {"%%|%300%|%i%p%B%C%S|%\n|%\xe4\xa5|%d", {9}, "%|%|ipBCS|\n\r|\xe4\xa5|9"},
      {"a%\0b"s, {}, "a"},
      {"a%l-05.\0b"s, {}, "a"},
      // The width wraps, and a negative one is none.
      {"%4294967301d", {1}, "    1"},
      {"%02147483648d|%2147483648c|%4294967295s", {-1, 'c', "s"}, "-1|c|s"},
  });
}

// The limit holds for each run of plain text and each field by itself, not for the whole output:
// two runs of 256 with a percent sign between them pass.
TEST_F(console, writes_256_bytes_at_once_and_stops_for_good_at_257) {
  const std::string full(256, 'x');
  const std::string spaces(255, ' ');
  expect_formats({
      {full + "%%" + full, {}, full + "%" + full},
      {"%256d%-256c%256s", {1, 'c', "s"}, spaces + "1c" + spaces + spaces + "s"},
      {"%s", {full}, full},
  });

  // The "a" and the "%" are out before the oversized piece is met, so they stay ahead of the
  // error. Nothing of that piece itself is printed, and the call does not return.
  const std::string stop = "a%fatal error in lp_Print!";
  expect_formats(
      {
          {"a%%" + full + "x", {}, stop},
          {"a%%" + full + "x%d", {1}, stop},
          {"a%%%257d", {1}, stop},
          {"a%%%02147483647x", {1}, stop},
          {"a%%%257c", {'c'}, stop},
          {"a%%%-257s", {"s"}, stop},
          {"a%%%s", {full + "x"}, stop},
          {"a%%%2147483647s", {"s"}, stop},  // to build this first would overrun all of RAM
      },
      ending::spinning);
}

TEST_F(console, hands_on_each_run_and_field_in_one_call) {
  // Sets up the call without running it, so that each arrival at console_write can be looked at in
  // turn.
  target.prepare_call("console_printf", {target.place_text("ab%3d%%"), 7});
  // A run goes out even when it is empty, as between %3d and %%. The closing piece is one NUL,
  // which console_write drops when it stands alone.
  for (const std::string& piece : {"ab"s, "  7"s, ""s, "%"s, ""s, "\0"s}) {
    target.run_to("console_write");
    EXPECT_EQ(target.cpu.get(gpr::a0), 0);
    EXPECT_EQ(target.memory.read(target.cpu.get(gpr::a1), target.cpu.get(gpr::a2)),
              bytes_of(piece));
  }
}

}  // namespace
