// The steps of an image's making, in their order.
#include "image/mkloader/build_image.h"

#include <algorithm>
#include <utility>

#include "host/failure.h"
#include "image/memory_map.h"
#include "image/mkloader/packaging.h"
#include "image/mkloader/trial_unpack.h"
#include "image/mkloader/wrap.h"

namespace {

// The start-up copies upward, so an image that reached the link address would overwrite itself.
void check_move(const linked_loader& loader) {
  const uint32_t size = loader.raw_image.size();
  // The distance from the link address may equal KERNEL_ROOM, which is 0x17a0000 bytes, but not
  // exceed it. `at` throws if the loader has no such symbol.
  if (loader.symbols.at("globals_start") - LINK_ADDRESS > KERNEL_ROOM) {
    fail("loader and stream make an image of ", size, " bytes, but only ", KERNEL_ROOM,
         " can be moved; shrink the kernel, so that its stream is shorter by ", size - KERNEL_ROOM,
         " bytes");
  }
}

boot_image link_and_wrap(byte_view stream, const unpacked_stream& unpacked) {
  linked_loader loader = link_loader(stream);
  check_move(loader);
  // The table's size comes from the trial run, its start from the linker. Both this and the ELF
  // file must be made before `loader` is moved into the result. Less KSEG0_BASE, the end becomes a
  // count of bytes from physical address 0: an end at 0x81810000 needs 0x1810000 bytes.
  const uint32_t table_end = loader.symbols.at("lzma_prob_table") + unpacked.prob_table_size;
  bytes elf_file = wrap_in_elf(loader.raw_image);
  return {.loader = std::move(loader),
          .elf_file = std::move(elf_file),
          .kernel_size = static_cast<uint32_t>(unpacked.kernel.size()),
          .stream_size = static_cast<uint32_t>(stream.size()),
          .ram_needed = table_end - KSEG0_BASE};
}

}  // namespace

boot_image image_from_kernel(byte_view kernel, const progress_report& report) {
  const bytes stream = compress(kernel, kernel_properties, report);
  const unpacked_stream unpacked = trial_unpack(stream);
  // Compared before linking, so a stream that does not give back the kernel never gets into an
  // image. A difference in length counts as well.
  if (!std::ranges::equal(unpacked.kernel, kernel)) {
    fail("its stream unpacks to other bytes, a fault of mkloader or liblzma; please report it");
  }
  return link_and_wrap(stream, unpacked);
}

boot_image image_from_stream(byte_view stream) {
  // There is no kernel to compare with here, so the unpacked bytes are checked for packaging
  // instead. The unpacking is needed in either case, as link_and_wrap takes the kernel's size and
  // the table's size from it.
  const unpacked_stream unpacked = trial_unpack(stream);
  if (const auto found = packaging_of(unpacked.kernel)) {
    fail("the stream unpacks to ", found->kind, ", but the loader starts a raw image; ",
         "drop --stream, go back to the file that was packed, and ", found->way_out);
  }
  return link_and_wrap(stream, unpacked);
}
