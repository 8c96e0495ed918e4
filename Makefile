# Builds the loader for the board, and the tools, tests and benchmark for the host. Try `make help`.

CROSS_COMPILE ?= mips-linux-gnu-
KERNEL ?= build/target/demo_kernel.bin
export CROSS_COMPILE CXX KERNEL

MAKEFLAGS += --no-builtin-rules
# A job for each processor, unless a parent make or the environment sets the number. The shell has
# to fetch the inherited flags, as make 4.3 keeps -j out of MAKEFLAGS while it reads this file.
sets_jobs := $(shell printf ' %s\n' "$$MAKEFLAGS" "$$GNUMAKEFLAGS" | \
    grep -E '(^ | -)[[:alpha:]]*j[0-9]*( |$$)| --jobs')
ifeq ($(MAKELEVEL)$(sets_jobs),0)
MAKEFLAGS += --jobs=$(shell nproc)
endif
.DELETE_ON_ERROR:
ifneq ($(filter clean,$(MAKECMDGOALS)),)
.NOTPARALLEL:
endif

# ---- Commands ------------------------------------------------------------------------------------

.PHONY: all run test bench lint clean help packages

all: build/mkloader build/simboard  ## build build/mkloader and build/simboard (the default)

run: all build/target/demo_kernel.bin  ## wrap the demo kernel, or KERNEL=path, and boot it
	build/mkloader -o build/loader.elf -- "$$KERNEL"
	build/simboard build/loader.elf

test: all build/target/demo_kernel.bin build/tests  ## run the tests
	build/tests

bench: build/bench  ## measure the loader's speed, size and stack
	build/bench

lint: lint-format  ## check the sources with clang-format and clang-tidy

clean:  ## remove build/
	rm -rf build

help:  ## list these commands
	@sed -n 's/^\([a-z]*\):.*## /make \1\t/p' Makefile | expand -t 13

packages:
	@./install-packages build $(if $(filter test lint build/tests,$(MAKECMDGOALS)),test) \
	    $(filter lint,$(MAKECMDGOALS))

# ---- Sources -------------------------------------------------------------------------------------

console_sources := $(wildcard console/*.cpp)
decoder_sources := $(wildcard lzma/*.cpp) image/stream_state.cpp
loader_sources := $(wildcard startup/*.S startup/*.cpp) $(console_sources) $(decoder_sources)
demo_sources := board/demo_kernel.cpp $(console_sources)

host_sources := $(wildcard host/*.cpp)
image_sources := $(filter-out %/main.cpp,$(wildcard image/mkloader/*.cpp image/mkloader/*.S))
board_sources := $(filter-out %/simboard.cpp %/demo_kernel.cpp,$(wildcard board/*.cpp))
test_sources := $(wildcard tests/*.cpp)

# $(call objects,FLAVOUR,SOURCES), where the flavour is target, host or sanitized.
objects = $(patsubst %,build/$1/%.o,$2)

common_flags := -std=c++20 -I. -Wall -Wextra -Wshadow -Wundef -Werror

# $(call compile,COMPILER AND FLAGS)
define compile
@mkdir -p $(@D)
@echo "  compile $@"
@$1 -MMD -MP -c $< -o $@
endef

-include $(shell find build -name '*.d' 2>/dev/null)

# ---- Target --------------------------------------------------------------------------------------

target_flags := $(common_flags) -EB -mips32r2 -mabi=32 -msoft-float -mno-abicalls -fno-pic -G0 \
    -ffreestanding -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-stack-protector \
    -ffunction-sections -fdata-sections
# The image holds no table and installs no handler for a trap, and gp belongs to the kernel.
target_gcc_flags := -fno-jump-tables -fno-tree-switch-conversion -mno-check-zero-division -ffixed-gp
# Tuned for the 24Kc, but without the branch-likely instructions, which MIPS32 deprecates.
target_gcc_flags += -march=24kc -mno-branch-likely

# The decoder is built for speed, and the rest for size, which leaves the decoder room to unroll.
# Jump threading copies code even at -Os. The decoder goes without two passes that, with its
# registers nearly full, only make it larger and slower: by 1.4 instructions a byte in `make bench`.
target_tuning := -Os -fno-thread-jumps
build/target/lzma/unpack.cpp.o: target_tuning := -O2 -fno-tree-forwprop -fno-tree-pre
build/target/startup/boot_main.cpp.o: target_tuning += -foptimize-sibling-calls

build/target/%.o: % Makefile | packages
	$(call compile,$(CROSS_COMPILE)g++ $(target_flags) $(target_gcc_flags) $(target_tuning))

build/target/%.ld: %.ld image/memory_map.h Makefile | packages
	@mkdir -p $(@D)
	@$(CROSS_COMPILE)g++ -E -P -undef -I. -x assembler-with-cpp $< -o $@

# The kernel gets the firmware's registers only if boot_main leaves by a tail call, and C++ has no
# way to demand one.
build/target/loader.o: $(call objects,target,$(loader_sources))
	@echo "  link    $@"
	@$(CROSS_COMPILE)ld -r $^ -o $@
	@$(CROSS_COMPILE)objdump --disassemble=boot_main $@ | grep -Eq '\sjr\s+t9$$' || \
	    { echo "boot_main does not enter the kernel by a tail call (jr t9)" >&2; exit 1; }

# The loader with no stream: puts the linker script's checks into the build, and is the file to
# disassemble.
build/target/loader.elf: build/target/image/loader.ld build/target/loader.o
build/target/demo_kernel.elf: build/target/board/demo_kernel.ld \
    $(call objects,target,$(demo_sources))
build/target/loader.elf build/target/demo_kernel.elf:
	@echo "  link    $@"
	@$(CROSS_COMPILE)ld --fatal-warnings -T $^ -o $@

build/target/demo_kernel.bin: build/target/demo_kernel.elf
	@$(CROSS_COMPILE)objcopy -O binary $< $@

# ---- Host ----------------------------------------------------------------------------------------

CXXFLAGS ?= -O2
host_flags := $(common_flags) -DCROSS_COMPILE='"$(CROSS_COMPILE)"'
sanitizers := -fsanitize=address,undefined -fno-sanitize-recover=all

build/host/%.o: % Makefile | packages
	$(call compile,$(CXX) $(host_flags) $(CXXFLAGS))

build/sanitized/%.o: % Makefile | packages
	$(call compile,$(CXX) $(host_flags) -O1 -g $(sanitizers))

build/host/image/mkloader/embedded_loader.S.o: build/target/loader.elf
build/host/image/mkloader/embedded_loader.S.o: host_flags += -Wa,-Ibuild/target,-Ibuild/target/image

# The tests run the decoder and its memory under the sanitizers.
sanitized_sources := $(decoder_sources) image/mkloader/stream_walk.cpp

build/mkloader: $(call objects,host,image/mkloader/main.cpp $(image_sources) $(decoder_sources))
build/simboard: $(call objects,host,board/simboard.cpp $(board_sources))
build/bench: $(call objects,host,bench/bench.cpp $(image_sources) $(decoder_sources) \
    $(board_sources))
build/tests: $(call objects,sanitized,$(sanitized_sources)) $(call objects,host,$(test_sources) \
    $(filter-out $(sanitized_sources),$(image_sources)) $(board_sources))

build/mkloader: libraries := -llzma
build/simboard: libraries := -lunicorn
build/bench: libraries := -llzma -lunicorn
# Not position-independent: on some Linux kernels that collides with the sanitizer's own mappings.
build/tests: libraries := -llzma -lunicorn -lgmock -lgtest -lgtest_main -pthread \
    $(sanitizers) -no-pie

build/mkloader build/simboard build/bench build/tests: $(call objects,host,$(host_sources))
	@echo "  link    $@"
	@$(CXX) $(LDFLAGS) $^ $(libraries) -o $@

# ---- Lint ----------------------------------------------------------------------------------------

cpp_files := $(wildcard $(foreach folder,startup console lzma image image/mkloader host board \
    bench tests,$(folder)/*.h $(folder)/*.cpp))
# Clang has no __builtin_setjmp for MIPS, so it sees the decoder as the host does.
target_only := $(filter-out $(decoder_sources),$(loader_sources) $(demo_sources))
tidy_checks := $(addprefix lint-tidy/,$(filter %.cpp,$(cpp_files)))

.PHONY: lint-format $(tidy_checks)
lint: $(tidy_checks)

lint-format: | packages
	@clang-format --dry-run --Werror $(cpp_files)

$(tidy_checks): lint-tidy/%: | packages
	@echo "  tidy    $*"
	@clang-tidy --quiet $* -- -fno-caret-diagnostics \
	    $(if $(filter $*,$(target_only)),--target=mips-linux-gnu $(target_flags),$(host_flags))
