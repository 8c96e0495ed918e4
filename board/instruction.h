// The few MIPS32 instructions that the board has to recognise, or to make for its firmware.
#pragma once

#include <cstdint>

// The general registers, by their o32 names.
// clang-format off
enum class gpr : uint32_t {
  // The position is the register's number in an instruction, so the order must stay: a0 is 4, sp
  // is 29 and ra is 31.
  zero, at, v0, v1, a0, a1, a2, a3,
  t0,   t1, t2, t3, t4, t5, t6, t7,
  s0,   s1, s2, s3, s4, s5, s6, s7,
  t8,   t9, k0, k1, gp, sp, fp, ra,
};
// clang-format on
constexpr uint32_t register_count = 32;

// The values are register numbers, as they appear in the rd field with select 0.
enum class cp0 : uint32_t {
  compare = 11,
  status = 12,
  cause = 13,
  config = 16,
  watch_lo = 18,
  watch_hi = 19,
};

struct instruction {
  static constexpr uint32_t size = 4;

  static constexpr uint32_t ehb = 0x000000c0;
  static constexpr uint32_t sync = 0x0000000f;
  // A branch offset counts words from the delay slot, so -1 leads back to the branch itself at any
  // address.
  static constexpr uint32_t branch_to_self = 0x1000ffff;

  // By their top bits; the operands are zero.
  static constexpr uint32_t j = 0x08000000;
  static constexpr uint32_t mfc0 = 0x40000000;
  static constexpr uint32_t mtc0 = 0x40800000;
  // Register 29, the stack pointer, is in both the rs and the rt field.
  static constexpr uint32_t addiu_sp_sp = 0x27bd0000;
  static constexpr uint32_t hit_invalidate_i = 0xbc100000;
  static constexpr uint32_t hit_writeback_inv_d = 0xbc150000;

  // The operands' fields.
  static constexpr uint32_t rs_shift = 21;
  static constexpr uint32_t rt_shift = 16;
  static constexpr uint32_t rd_shift = 11;
  static constexpr uint32_t rs_field = (register_count - 1) << rs_shift;
  static constexpr uint32_t rt_field = (register_count - 1) << rt_shift;
  static constexpr uint32_t rd_field = (register_count - 1) << rd_shift;
  static constexpr uint32_t immediate_field = 0xffff;
  static constexpr uint32_t target_field = 0x03ffffff;

  uint32_t word;

  // `operation` must have zeros in all the operand fields, or nothing can match.
  [[nodiscard]] constexpr bool is(uint32_t operation, uint32_t operand_fields = 0) const {
    return (word & ~operand_fields) == operation;
  }
  [[nodiscard]] constexpr gpr rs() const { return gpr{(word & rs_field) >> rs_shift}; }
  [[nodiscard]] constexpr gpr rt() const { return gpr{(word & rt_field) >> rt_shift}; }
  [[nodiscard]] constexpr cp0 rd() const { return cp0{(word & rd_field) >> rd_shift}; }
  // The cast keeps the low 16 bits and extends their sign: 0xffe0 becomes -32.
  [[nodiscard]] constexpr int32_t immediate() const { return static_cast<int16_t>(word); }

  // A jump holds the low 26 bits of the target's word address, so at 0x80001000 the word to look
  // for is 0x08000400. A loop through a register is not recognised.
  [[nodiscard]] constexpr bool jumps_to_itself(uint32_t address) const {
    return is(branch_to_self) || is(j | (address / size & target_field));
  }
};
