// What the fuzz targets share: a failed check is a finding. scripts/fuzz.sh discards the
// targets' standard error (-close_fd_mask=2: the code under test writes its warnings
// there), so the message goes to a copy of it made before libFuzzer starts.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

inline const int fuzz_report_fd = dup(2);

// Aborts, which libFuzzer reports with the input, when ok is 0.
inline void fuzz_check(int ok, const char *what) {
  if (ok) return;
  dprintf(fuzz_report_fd, "fuzz check failed: %s\n", what);
  abort();
}
