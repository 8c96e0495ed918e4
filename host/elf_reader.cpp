// Every offset in the file is untrusted, and passes through `part`.
#include "host/elf_reader.h"

#include <algorithm>
#include <cstring>

#include "host/elf_records.h"
#include "host/failure.h"

namespace {

// Offsets and sizes come from 32-bit fields but are added in 64 bits, so the sum cannot wrap past
// the check. A range that ends exactly at the file's end passes, while 52 bytes from offset 0 of a
// 40-byte file fail. The result is a view into `file`, not a copy.
byte_view part(byte_view file, uint64_t offset, uint64_t size) {
  if (offset + size > file.size()) {
    fail("it is cut short, at ", file.size(), " bytes of at least ", offset + size);
  }
  return file.subspan(offset, size);
}

template <typename record>
record read_record(byte_view file, uint64_t table_offset, uint64_t index) {
  record result{};
  // Copied out, because a record may lie at any alignment in the file. The step from one index to
  // the next is the record's own size.
  std::memcpy(&result, part(file, table_offset + index * sizeof result, sizeof result).data(),
              sizeof result);
  swap_order(result);
  return result;
}

Elf32_Ehdr read_header(byte_view file) {
  if (!has_elf_magic(file)) {
    fail("it is not an ELF file");
  }
  const auto header = read_record<Elf32_Ehdr>(file, 0, 0);
  if (header.e_ident[EI_CLASS] != ELFCLASS32 || header.e_ident[EI_DATA] != ELFDATA2MSB ||
      header.e_machine != EM_MIPS || header.e_type != ET_EXEC) {
    fail("it is not a 32-bit big-endian MIPS executable");
  }
  return header;
}

}  // namespace

bool has_elf_magic(byte_view file) {
  return starts_with(file, ELFMAG);
}

elf_executable read_executable(byte_view file) {
  const Elf32_Ehdr header = read_header(file);
  if (header.e_phnum != 1) {
    fail("it has ", header.e_phnum, " segments instead of one");
  }
  const auto segment = read_record<Elf32_Phdr>(file, header.e_phoff, 0);
  if (segment.p_type != PT_LOAD || segment.p_filesz == 0) {
    fail("it has nothing to load");
  }
  const byte_view content = part(file, segment.p_offset, segment.p_filesz);
  // The content is copied, so the result can outlive `file`.
  return {header.e_entry, segment, bytes(content.begin(), content.end())};
}

symbol_table read_symbols(byte_view file) {
  const Elf32_Ehdr header = read_header(file);
  symbol_table symbols;
  for (uint32_t i = 0; i < header.e_shnum; ++i) {
    const auto section = read_record<Elf32_Shdr>(file, header.e_shoff, i);
    if (section.sh_type != SHT_SYMTAB) {
      continue;
    }
    // For a symbol table, sh_link is the index of the section that holds the names.
    const auto names = read_record<Elf32_Shdr>(file, header.e_shoff, section.sh_link);
    for (uint32_t j = 0; j < section.sh_size / sizeof(Elf32_Sym); ++j) {
      const auto symbol = read_record<Elf32_Sym>(file, section.sh_offset, j);
      // A symbol does not record its name's length, so this takes the rest of the name table. The
      // name ends at the first NUL, or with the table if there is none.
      const byte_view name =
          part(file, uint64_t{names.sh_offset} + symbol.st_name, names.sh_size - symbol.st_name);
      // If a name occurs twice, the later symbol replaces the earlier one.
      symbols[std::string(name.begin(), std::ranges::find(name, 0))] = symbol.st_value;
    }
  }
  return symbols;
}
