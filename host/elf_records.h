// The records of <elf.h> between the host's byte order and the big-endian order of our files.
#pragma once

#include <elf.h>
#include <endian.h>

#include <cstdint>

// Each swap_order converts in either direction.
inline void swap_order(uint16_t& field) {
  // Swaps on a little-endian host and changes nothing on a big-endian one. A second call undoes
  // the first, so each record is converted once: a little-endian host loads EM_MIPS, which is 8,
  // as 0x0800, and this makes it 0x0008.
  field = htobe16(field);
}

inline void swap_order(uint32_t& field) {
  field = htobe32(field);
}

// Each field's type selects the overload of its width. The integer overloads must be declared
// above this template, because argument-dependent lookup finds nothing for built-in types.
template <typename... field_types>
void swap_fields(field_types&... fields) {
  (swap_order(fields), ...);
}

// e_ident is left out: it is an array of single bytes, which have no order.
inline void swap_order(Elf32_Ehdr& header) {
  swap_fields(header.e_type, header.e_machine, header.e_version, header.e_entry, header.e_phoff,
              header.e_shoff, header.e_flags, header.e_ehsize, header.e_phentsize, header.e_phnum,
              header.e_shentsize, header.e_shnum, header.e_shstrndx);
}

inline void swap_order(Elf32_Phdr& segment) {
  swap_fields(segment.p_type, segment.p_offset, segment.p_vaddr, segment.p_paddr, segment.p_filesz,
              segment.p_memsz, segment.p_flags, segment.p_align);
}

inline void swap_order(Elf32_Shdr& section) {
  swap_fields(section.sh_name, section.sh_type, section.sh_flags, section.sh_addr,
              section.sh_offset, section.sh_size, section.sh_link, section.sh_info,
              section.sh_addralign, section.sh_entsize);
}

// st_info and st_other are single bytes too, and stay as they are.
inline void swap_order(Elf32_Sym& symbol) {
  swap_fields(symbol.st_name, symbol.st_value, symbol.st_size, symbol.st_shndx);
}
