// The register layout is stated here afresh, so that a mistake in the loader's shows as a fault.
#include "board/serial_port.h"

#include <utility>

#include "host/failure.h"

namespace {

constexpr uint32_t register_size = 4;
constexpr uint32_t transmit_holding = 0 * register_size;
constexpr uint32_t line_status = 5 * register_size;

// Every other status bit reads as the opposite, which exposes a driver that tests the wrong one.
constexpr uint32_t holding_empty = 1U << 5;

constexpr size_t max_recorded = 1 << 20;

void require(const char* what, uint32_t offset, uint32_t size, uint32_t allowed_offset) {
  if (offset != allowed_offset || size != register_size) {
    fail(size, "-byte ", what, " at offset ", offset, " of the serial port, which takes only a ",
         register_size, "-byte ", what, " at offset ", allowed_offset);
  }
}

}  // namespace

serial_port::serial_port(std::vector<uint32_t> busy_polls, std::ostream* terminal)
    : busy_polls_(std::move(busy_polls)), terminal_(terminal) {
  become_busy();
}

uint32_t serial_port::read(uint32_t offset, uint32_t size) {
  require("load", offset, size, line_status);
  if (polls_until_ready_ == 0) {
    record({access::found_ready});
    return holding_empty;
  }
  --polls_until_ready_;
  record({access::found_busy});
  return ~holding_empty;
}

void serial_port::write(uint32_t offset, uint32_t size, uint32_t word) {
  require("store", offset, size, transmit_holding);
  if (polls_until_ready_ != 0) {
    fail("store to the serial port while it is busy");
  }
  record({access::stored, word});
  if (bytes_sent_++ < max_recorded) {
    text_.push_back(static_cast<char>(word));
  }
  if (terminal_ != nullptr) {
    terminal_->put(static_cast<char>(word)).flush();
  }
  become_busy();
}

void serial_port::become_busy() {
  polls_until_ready_ = busy_polls_.empty() ? 0 : busy_polls_[bytes_sent_ % busy_polls_.size()];
}

void serial_port::record(access event) {
  if (accesses_.size() < max_recorded) {
    accesses_.push_back(event);
  }
}
