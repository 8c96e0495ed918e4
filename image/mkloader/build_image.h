// From a kernel or a stream to an image that is known to unpack: compress, check, link, wrap.
#pragma once

#include <cstdint>

#include "host/bytes.h"
#include "image/mkloader/compress.h"
#include "image/mkloader/link.h"

struct boot_image {
  linked_loader loader;
  bytes elf_file;
  uint32_t kernel_size;
  uint32_t stream_size;
  uint32_t ram_needed;  // from physical address 0 to the end of the probability table
};

// Both take 1 to KERNEL_ROOM bytes, and throw if the loader would not reach the kernel.
boot_image image_from_kernel(byte_view kernel, const progress_report& report = {});
boot_image image_from_stream(byte_view stream);
