// What the write-counting library (write_shim, preloaded into zelvan) counts on the X
// connection, in the file that ZELVAN_WRITE_COUNTER names, which the tests read while the
// program runs.
#pragma once

#include <cstdint>

struct write_counts {
  uint64_t writes;        // writes, after the connection's set-up
  uint64_t requests[256]; // the requests in them, by major opcode
};
