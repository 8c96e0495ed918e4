// The decoder, both as it ships and as the host compiles it, where the sanitizers watch it.
#include <sanitizer/asan_interface.h>

#include <random>
#include <string>

#include "image/stream_state.h"
#include "lzma/header.h"
#include "lzma/prob_table.h"
#include "lzma/unpack.h"
#include "tests/loader_on_board.h"
#include "tests/stream_writer.h"
#include "tests/workbench.h"

namespace {

using enum unpack_outcome;

// What one run leaves behind, in a form that lets the host and the board be compared byte by byte
// and cell by cell.
struct unpacking {
  unpack_outcome outcome;
  bytes area;  // the header's size of it; a byte that was not written holds the RAM's pattern
  std::vector<uint32_t> table;
};

// The sanitizer reports any access to the area or the table, but for what unpack_on_host opens.
class decoder : public testing::Test {
 protected:
  // Closes both regions in full. From here on the decoder can touch only as much of them as an
  // opened_region grants for the current stream.
  decoder() {
    __asan_poison_memory_region(kernel_area, KERNEL_ROOM);
    __asan_poison_memory_region(&lzma_prob_table, sizeof lzma_prob_table);
  }
  // Both are globals that outlive the fixture, so they must be open again for whatever uses them
  // later.
  ~decoder() override {
    __asan_unpoison_memory_region(kernel_area, KERNEL_ROOM);
    __asan_unpoison_memory_region(&lzma_prob_table, sizeof lzma_prob_table);
  }
};

// Opens a region for the length of a scope. It cannot be copied, since the first copy to go would
// close the region while the other was still in use.
class opened_region {
 public:
  opened_region(void* begin, size_t size) : begin_(begin), size_(size) {
    __asan_unpoison_memory_region(begin_, size_);
  }
  opened_region(const opened_region&) = delete;
  opened_region& operator=(const opened_region&) = delete;
  ~opened_region() { __asan_poison_memory_region(begin_, size_); }

 private:
  void* begin_;
  size_t size_;
};

// Runs the decoder compiled for the host on one stream. The header has to be good, because its
// size and parameters decide how much memory is opened.
unpacking unpack_on_host(byte_view stream) {
  const bytes input(stream.begin(), stream.end());  // a block of its own, guarded at both ends
  // The state is a global, and the last stream's values would otherwise still be in it.
  stream_state = {};
  stream_state.lzma_in_ptr = input.data();
  stream_state.lzma_in_remaining = static_cast<int32_t>(input.size());
  EXPECT_EQ(parse_lzma_header(), header_outcome::good);

  const uint32_t size = stream_state.kernel_size;
  const lzma_parameters& params = stream_state.lzma_params;
  // The cell count that the properties call for: with lc 3 and lp 0 it is 1846 + 768 * 8 = 7990. A
  // cell beyond it is still closed, so a wrong index is reported.
  const uint32_t cell_count = 1846 + (768 << (params.lc + params.lp));
  const opened_region area(kernel_area, size);
  const opened_region table(&lzma_prob_table, cell_count * sizeof(uint32_t));
  // The same filler as the board's RAM, so bytes that were not written compare equal on both
  // sides.
  std::fill_n(kernel_area, size, ram::pattern);

  const unpack_outcome outcome = lzma_unpack();
  const auto* const cells = static_cast<const uint32_t*>(params.prob_table);
  // The area and the table are copied while they are still open: the result is built before the
  // two opened_region objects are destroyed.
  return {outcome, {kernel_area, kernel_area + size}, {cells, cells + cell_count}};
}

// Unpacks on the host and on the board, and expects the two to agree in everything.
unpacking unpack_on_both(byte_view stream) {
  unpacking host = unpack_on_host(stream);

  loader_on_board target(stream, {}, LINK_ADDRESS);  // which leaves the kernel area untouched
  EXPECT_EQ(target.run().how, host.outcome == success ? ending::kernel_entered : ending::spinning);
  bytes area_and_beyond = host.area;
  // 300 bytes is more than the longest match of 273, so a final match that was not cut at the size
  // would show in them.
  area_and_beyond.resize(host.area.size() + 300, ram::pattern);
  EXPECT_TRUE(
      same_bytes(target.memory.read(LOAD_ADDRESS, area_and_beyond.size()), area_and_beyond));
  EXPECT_TRUE(target.words_at(target.address_of("stack_top"), host.table.size()) == host.table);
  return host;
}

// Compares the cells too: the writer adapts its own as it encodes, and a bit decoded with the
// wrong cell would show there even if the output happened to be right.
void expect_round_trip(const stream_writer& writer, const unpacking& result) {
  EXPECT_EQ(result.outcome, success);
  EXPECT_TRUE(same_bytes(result.area, writer.output()));
  EXPECT_TRUE(result.table == writer.prob_table());
}

testing::Message describe(const lzma_properties& properties) {
  return testing::Message() << "lc " << properties.lc << ", lp " << properties.lp << ", pb "
                            << properties.pb;
}

TEST_F(decoder, unpacks_what_liblzma_packs_with_any_properties) {
  const bytes kernel = read_file(built("target/loader.o"));  // code, text, tables and zeros
  for (const lzma_properties& properties : all_properties()) {
    // liblzma accepts no more than 4 for the sum of lc and lp. The test with all 225 properties
    // covers the larger ones by means of stream_writer.
    if (properties.lc + properties.lp <= 4) {
      SCOPED_TRACE(describe(properties));
      const unpacking result = unpack_on_both(compress(kernel, properties));
      EXPECT_EQ(result.outcome, success);
      EXPECT_TRUE(same_bytes(result.area, kernel));
    }
  }
}

TEST_F(decoder, unpacks_every_kind_of_item_with_all_225_properties) {
  for (const lzma_properties& properties : all_properties()) {
    SCOPED_TRACE(describe(properties));
    const stream_writer writer = mixed_items(properties, 2000);
    // Five of the 225 go to the board as well, among them lc 8 with lp 4, which needs the largest
    // table: 1846 + 768 * 2^12 = 3147574 cells.
    const bool on_board_too = properties.lc == 8 && properties.lp == properties.pb;
    expect_round_trip(writer, (on_board_too ? unpack_on_both : unpack_on_host)(writer.stream()));
  }
}

// The mixed items come first, to give the later distances enough output to reach back into.
TEST_F(decoder, takes_every_length_and_both_ends_of_every_distance_slot) {
  stream_writer writer = mixed_items(kernel_properties, 5000);
  for (uint32_t length = 2; length <= 273; ++length) {
    // The remainder by 4 leads through all four remembered distances as the lengths grow.
    writer.match(length - 1, length).literal(length).rep(length % 4, length);
  }
  // Distances count from 1, and each power of two starts two slots. For 4 the slots are 5 to 6 and
  // 7 to 8, so slot_end is 6 and then 8, and slot_end - 2 + 1 gives the starts 5 and 7. The
  // condition keeps the longest distance within the output.
  for (uint32_t power = 2; 2 * size_t{power} <= writer.output().size(); power *= 2) {
    for (const uint32_t slot_end : {power + power / 2, 2 * power}) {
      writer.match(slot_end, 2 + power % 5).match(slot_end - power / 2 + 1, 3);
    }
  }
  expect_round_trip(writer, unpack_on_both(writer.stream()));
}

TEST_F(decoder, adapts_a_cell_up_to_both_of_its_limits) {
  // The byte's four zeros and four ones drive cells both ways. A cell moves by a 32nd of what is
  // left, rounded down: at 2017 that is (2048 - 2017) >> 5 = 0, and at 31 it is 31 >> 5 = 0, so
  // both stay put.
  const stream_writer writer = stream_writer().literals(std::string(2000, '\x0f'));
  const unpacking result = unpack_on_both(writer.stream());
  expect_round_trip(writer, result);
  EXPECT_EQ(std::ranges::min(result.table), 31);
  EXPECT_EQ(std::ranges::max(result.table), 2017);
}

TEST_F(decoder, ends_where_it_should) {
  const auto nothing = [] { return stream_writer(); };
  const auto ab = [] { return stream_writer().literals("ab"); };
  const std::string far_text = "xy" + std::string(143, 'a');
  // Flips all bits of one byte. Offset 4 is in the dictionary size, 9 in the upper half of the
  // size and 13 is the first byte behind the header; a change to any of them must make no
  // difference.
  const auto changed = [](bytes stream, size_t offset) {
    stream[offset] ^= 0xff;
    return stream;
  };
  // The size ends the work before the next item is looked at, so a bad distance behind it does no
  // harm. An end marker ahead of the size counts as success and leaves the rest unwritten. The
  // remembered distances start at 1, which is why the rep in "abb" repeats the b.
  const struct {
    const char* name;
    bytes stream;
    unpack_outcome outcome;
    std::string area;  // '.' where nothing is written
  } cases[] = {
      {"size 0", ab().stream(0), success, ""},
      {"items beyond the size", ab().match(9, 2).stream(2), success, "ab"},
      {"match cut at the size", ab().match(2, 10).stream(5), success, "ababa"},
      {"rep cut to one byte", ab().rep(3, 273).stream(3), success, "abb"},
      {"early end marker", ab().end_marker(273).literals("c").stream(4), success, "ab.."},
      {"end marker first", nothing().end_marker().stream(2), success, ".."},
      {"almost an end marker", ab().match(0xffffffff, 2).stream(4), data_error, "ab.."},
      {"distance with the sign bit", ab().match(0x80000001, 2).stream(4), data_error, "ab.."},
      {"distance to the first byte", ab().match(2, 2).stream(4), success, "abab"},
      {"distance one beyond", ab().match(3, 2).literals("c").stream(5), data_error, "ab..."},
      {"match first", nothing().match(1, 2).stream(2), data_error, ".."},
      {"rep first", nothing().rep(2, 2).stream(2), data_error, ".."},
      {"short rep first", nothing().short_rep().stream(1), data_error, "."},
      {"direct bit with the code at exactly half the range",
       stream_writer().literals(far_text).match(145, 2).stream(), success, far_text + "xy"},
      {"last range of exactly 2^24", stream_writer().literals("A").rep(2, 18).stream(), success,
       std::string(19, 'A')},
      {"dictionary size", changed(ab().stream(), 4), success, "ab"},
      {"the size's high half", changed(ab().stream(), 9), success, "ab"},
      {"first data byte", changed(ab().stream(), 13), success, "ab"},
  };
  for (auto [name, stream, outcome, area] : cases) {
    SCOPED_TRACE(name);
    std::ranges::replace(area, '.', static_cast<char>(ram::pattern));
    const unpacking result = unpack_on_both(stream);
    EXPECT_EQ(result.outcome, outcome);
    EXPECT_EQ(result.area, bytes_of(area));
  }
}

TEST_F(decoder, asks_for_a_spare_byte_exactly_when_one_more_bit_would_take_it) {
  for (const bool with_marker : {false, true}) {
    for (const bool spare_byte : {false, true}) {
      stream_writer writer;
      // Adds items until the stream ends in the wanted way. The test for the first count is needed
      // because the writer is still empty then and has nothing to say about its end.
      for (uint32_t count = 1; count == 1 || writer.ends_in_spare_byte() != spare_byte; ++count) {
        writer = mixed_items(kernel_properties, count);
        if (with_marker) {
          writer.end_marker();
        }
      }
      // With a marker the header asks for one byte more than there is, so it is the marker that
      // ends the decoding and not the size.
      bytes stream = writer.stream(writer.output().size() + (with_marker ? 1 : 0));
      EXPECT_EQ(unpack_on_both(stream).outcome, success);

      stream.pop_back();
      const unpacking cut = unpack_on_both(stream);
      EXPECT_EQ(cut.outcome, data_error);
      if (spare_byte) {  // every bit was decoded, so the end test alone has failed
        EXPECT_TRUE(cut.table == writer.prob_table());
      }
    }
  }
}

// The cuts start at 13, as a shorter piece would not hold a whole header.
TEST_F(decoder, finds_a_stream_cut_at_any_length) {
  const stream_writer writer = mixed_items(kernel_properties, 200);
  const bytes stream = writer.stream();
  for (size_t length = 13; length < stream.size(); ++length) {
    SCOPED_TRACE(length);
    const auto unpack = length % 16 == 1 ? unpack_on_both : unpack_on_host;
    const unpacking result = unpack(byte_view(stream).first(length));
    EXPECT_EQ(result.outcome, data_error);

    // Finds where the area first departs from the kernel. From there on every byte must be filler,
    // so a cut stream leaves a correct beginning and nothing after it.
    const auto wrong = std::ranges::mismatch(result.area, writer.output()).in1;
    EXPECT_EQ(std::count(wrong, result.area.end(), ram::pattern), result.area.end() - wrong)
        << "wrote something other than the kernel's first bytes";
  }
}

TEST_F(decoder, stays_in_bounds_on_damaged_and_random_streams) {
  // A fixed seed, so a round that fails can be run again with the same stream.
  std::mt19937 random(1);
  std::vector<lzma_properties> properties = all_properties();
  std::erase_if(properties, [](const lzma_properties& large) { return large.lc + large.lp > 8; });
  std::set<unpack_outcome> seen;
  for (uint32_t round = 0; round < 2000; ++round) {
    SCOPED_TRACE(round);
    const stream_writer writer =
        mixed_items(properties[random() % properties.size()], 1 + random() % 400);
    // The header's size is anything from 0 to just under twice the real one, so some streams stop
    // early and others run on past their last item.
    bytes stream = writer.stream(random() % (2 * writer.output().size()));

    // One flipped bit, or noise from some place on, or all ones, which puts `code` above `range`.
    const auto place = stream.begin() + 13 + random() % (stream.size() - 13);
    if (round % 3 == 0) {
      *place ^= 1 << random() % 8;
    } else {
      std::generate(place, stream.end(), [&] { return round % 3 == 1 ? random() : 0xff; });
    }
    seen.insert((round % 64 == 0 ? unpack_on_both : unpack_on_host)(stream).outcome);
  }
  // Both outcomes have to occur, or the rounds would have tried just one way to end.
  EXPECT_EQ(seen.size(), 2);
}

}  // namespace
