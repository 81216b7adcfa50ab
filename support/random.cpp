// The process-wide additive random generator: a 55-word lagged-sum table, seeded once at
// start-up and drawn from by the animation loop.
#include "support/support.h"

#include <sys/time.h>
#include <unistd.h>

// The fixed start table; seeding adds to it rather than replacing it.
uint32_t rand_state[55] = {
    0xEB80F366, 0x44068241, 0x93D35ED5, 0xA1623C12, 0x11DD8632, //
    0xFDE1FA5F, 0xFA230E48, 0x72E85B10, 0x9827F166, 0x798E2CF6, //
    0x67AF5F1B, 0x8EBD32DA, 0x9DAE0C62, 0x227AACF2, 0x43D712BD, //
    0x393DBDC8, 0x48A57D69, 0x13C8B554, 0x0826C09B, 0x51CAB3A6, //
    0x38BBE4DF, 0x36654B51, 0x61D2C494, 0xD66D3CC5, 0x9B8B807E, //
    0x146C649C, 0x6ABD2A23, 0xB7C85386, 0x078AF698, 0x2BD8445A, //
    0x515A1D09, 0x05427279, 0x07574CBF, 0x813AFF7E, 0xAFD7C584, //
    0x3E6E77DD, 0x6EF15ABD, 0x7DB73821, 0x350CD865, 0x8DF9C8A7, //
    0x65FF2FAB, 0x171EA6DB, 0xE199FDD0, 0xC0C12FDC, 0x5FD61830, //
    0xF0E95360, 0x3AB5221F, 0xA3D37853, 0x3201D676, 0x4159F6D6, //
    0x6ED088D0, 0x7404435D, 0x72358B50, 0xD935D20C, 0x7C2770D3, //
};
int rand_write_index = 0;
int rand_lag_index = 0;

uint32_t clock_seed(long seconds, long microseconds, long process_id) {
  // Unsigned arithmetic so the mix wraps instead of overflowing.
  return 999u * static_cast<uint32_t>(seconds) + 1001u * static_cast<uint32_t>(microseconds) +
         1003u * static_cast<uint32_t>(process_id);
}

void rand_seed(uint32_t seed) {
  if (seed == 0) {
    timeval now;
    gettimeofday(&now, nullptr);
    seed = clock_seed(now.tv_sec, now.tv_usec, getpid());
  }
  rand_state[0] += seed;
  uint32_t mix = seed;
  for (int i = 1; i < 55; i++) {
    mix = 999u * mix + 1001u * rand_state[i - 1];
    rand_state[i] += mix;
  }
  rand_write_index = static_cast<int>(rand_state[0] % 55);
  rand_lag_index = (rand_write_index + 20) % 55;
}

uint32_t rand_next() {
  uint32_t sum = rand_state[rand_write_index] + rand_state[rand_lag_index];
  rand_state[rand_write_index] = sum;
  // Compare-and-reset keeps a draw free of divisions.
  if (++rand_write_index > 54) rand_write_index = 0;
  if (++rand_lag_index > 54) rand_lag_index = 0;
  return sum;
}
