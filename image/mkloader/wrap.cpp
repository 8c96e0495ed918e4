// Written by hand rather than by the linker, so that the file's bytes do not depend on its version.
#include "image/mkloader/wrap.h"

#include <elf.h>

#include <cstring>
#include <string_view>

#include "host/elf_records.h"
#include "image/memory_map.h"

namespace {

constexpr uint32_t segment_alignment = 0x1000;
constexpr uint32_t table_alignment = 4;

enum section_index : uint16_t {
  no_section,
  text_section,
  symtab_section,
  strtab_section,
  shstrtab_section,
  section_count
};

template <typename record>
void store(bytes& file, size_t offset, record value) {
  swap_order(value);
  std::memcpy(&file[offset], &value, sizeof value);
}

template <typename record>
void append_record(bytes& file, const record& value) {
  file.resize(file.size() + sizeof value);
  store(file, file.size() - sizeof value, value);
}

// Pads the file with zeros, and returns its new end.
uint32_t align_end(bytes& file, uint32_t alignment) {
  file.resize((file.size() + alignment - 1) / alignment * alignment);
  return file.size();
}

struct string_table {
  bytes content{0};

  uint32_t add(std::string_view name) {
    const uint32_t offset = content.size();
    content.insert(content.end(), name.begin(), name.end());
    content.push_back(0);
    return offset;
  }
};

constexpr uint32_t first_global_symbol = 2;

bytes symbols_for(uint32_t image_size, string_table& names) {
  bytes table;
  const auto add = [&](uint32_t name, uint32_t value, uint8_t info, uint16_t section) {
    append_record(table, Elf32_Sym{name, value, 0, info, STV_DEFAULT, section});
  };
  constexpr uint8_t global = ELF32_ST_INFO(STB_GLOBAL, STT_NOTYPE);
  add(0, 0, ELF32_ST_INFO(STB_LOCAL, STT_NOTYPE), SHN_UNDEF);
  add(0, LOAD_ADDRESS, ELF32_ST_INFO(STB_LOCAL, STT_SECTION), text_section);
  add(names.add("startup"), LOAD_ADDRESS, global, text_section);
  add(names.add("_binary_loader_bin_size"), image_size, global, SHN_ABS);
  add(names.add("_binary_loader_bin_start"), LOAD_ADDRESS, global, text_section);
  add(names.add("_binary_loader_bin_end"), LOAD_ADDRESS + image_size, global, text_section);
  return table;
}

Elf32_Ehdr file_header(uint32_t section_table_offset) {
  return {.e_ident = {ELFMAG0, ELFMAG1, ELFMAG2, ELFMAG3, ELFCLASS32, ELFDATA2MSB, EV_CURRENT},
          .e_type = ET_EXEC,
          .e_machine = EM_MIPS,
          .e_version = EV_CURRENT,
          .e_entry = LOAD_ADDRESS,
          .e_phoff = sizeof(Elf32_Ehdr),
          .e_shoff = section_table_offset,
          .e_flags = 0,
          .e_ehsize = sizeof(Elf32_Ehdr),
          .e_phentsize = sizeof(Elf32_Phdr),
          .e_phnum = 1,
          .e_shentsize = sizeof(Elf32_Shdr),
          .e_shnum = section_count,
          .e_shstrndx = shstrtab_section};
}

Elf32_Phdr segment_for(const Elf32_Shdr& text) {
  return {.p_type = PT_LOAD,
          .p_offset = text.sh_offset,
          .p_vaddr = text.sh_addr,
          .p_paddr = text.sh_addr,
          .p_filesz = text.sh_size,
          .p_memsz = text.sh_size,
          .p_flags = PF_R | PF_X,
          .p_align = segment_alignment};
}

Elf32_Shdr append_section(bytes& file, uint32_t type, uint32_t alignment, byte_view content) {
  Elf32_Shdr section{};
  section.sh_type = type;
  section.sh_offset = align_end(file, alignment);
  section.sh_size = content.size();
  section.sh_addralign = alignment;
  file.insert(file.end(), content.begin(), content.end());
  return section;
}

}  // namespace

bytes wrap_in_elf(byte_view raw_image) {
  bytes file(segment_alignment);  // the headers' page

  Elf32_Shdr text = append_section(file, SHT_PROGBITS, 1, raw_image);
  text.sh_flags = SHF_ALLOC | SHF_EXECINSTR;
  text.sh_addr = LOAD_ADDRESS;

  string_table symbol_names;
  const bytes symbols = symbols_for(raw_image.size(), symbol_names);
  Elf32_Shdr symtab = append_section(file, SHT_SYMTAB, table_alignment, symbols);
  symtab.sh_link = strtab_section;
  symtab.sh_info = first_global_symbol;
  symtab.sh_entsize = sizeof(Elf32_Sym);
  Elf32_Shdr strtab = append_section(file, SHT_STRTAB, 1, symbol_names.content);

  string_table section_names;
  symtab.sh_name = section_names.add(".symtab");
  strtab.sh_name = section_names.add(".strtab");
  const uint32_t shstrtab_name = section_names.add(".shstrtab");
  text.sh_name = section_names.add(".text");
  Elf32_Shdr shstrtab = append_section(file, SHT_STRTAB, 1, section_names.content);
  shstrtab.sh_name = shstrtab_name;

  const uint32_t section_table_offset = align_end(file, table_alignment);
  for (const Elf32_Shdr& section : {Elf32_Shdr{}, text, symtab, strtab, shstrtab}) {
    append_record(file, section);
  }
  store(file, 0, file_header(section_table_offset));
  store(file, sizeof(Elf32_Ehdr), segment_for(text));
  return file;
}
