// The board's core: a big-endian 24Kc, played by Unicorn.
#pragma once

#include <unicorn/unicorn.h>

#include <cstdint>
#include <memory>

#include "board/instruction.h"

// Throws if Unicorn refused a request.
void check_unicorn(uc_err result);

class processor {
 public:
  processor();

  [[nodiscard]] uint32_t get(gpr which) const;
  void set(gpr which, uint32_t value);

  // Unicorn gives no access to CP0, so these run one instruction of firmware from the boot ROM.
  // They work between runs, and in kernel mode only. Compare reads as 0.
  [[nodiscard]] uint32_t get(cp0 which);
  void set(cp0 which, uint32_t value);

  [[nodiscard]] uc_engine* engine() const { return engine_.get(); }

 private:
  uint32_t run_firmware(uint32_t operation, cp0 which, uint32_t value);

  std::unique_ptr<uc_engine, decltype(&uc_close)> engine_{nullptr, uc_close};
};
