// The stream state's storage. loader.ld places it at `globals_start` and checks its size.
#include "image/stream_state.h"

stream_state_words stream_state;
