// The LZMA decoder.
#pragma once

#include <stdint.h>

// Where the kernel is unpacked. Supplied at link time, like `lzma_prob_table`: on the board by
// loader.ld, on the host as an ordinary array.
extern uint8_t kernel_area[];

enum class unpack_outcome { success, data_error };

// Unpacks the data behind a good header (see parse_lzma_header) into `kernel_area`, until
// `kernel_size` bytes are written or the end marker comes.
//
// Whatever the data, it ends, reads nothing behind the stream, and writes only `prob_table`, the
// table and the first `kernel_size` bytes of the area, for which the caller must have room.
//
// A data error is input that runs out, or a distance that reaches before the first byte. The format
// has no checksum, so other damage unpacks to wrong bytes and counts as success.
[[nodiscard]] unpack_outcome lzma_unpack();
