// The additive generator: seeded state, indices and draws from a fresh process's table.
#include "x_server.h"

#include "support/support.h"

#include <algorithm>
#include <array>

namespace {

struct generator_state {
  std::array<uint32_t, 55> table;
  int write_index;
  int lag_index;
};

generator_state current_state() {
  generator_state state;
  std::copy(rand_state, rand_state + 55, state.table.begin());
  state.write_index = rand_write_index;
  state.lag_index = rand_lag_index;
  return state;
}

void set_state(const generator_state &state) {
  std::copy(state.table.begin(), state.table.end(), rand_state);
  rand_write_index = state.write_index;
  rand_lag_index = state.lag_index;
}

// Taken before main, so before anything in this binary seeds or draws.
const generator_state start_state = current_state();

// Every test starts from the table a new process has, so each seeding is a first seeding.
class random_generator : public ::testing::Test {
protected:
  void SetUp() override { set_state(start_state); }
  void TearDown() override { set_state(start_state); }
};

TEST_F(random_generator, starts_with_fixed_table_and_zero_indices) {
  EXPECT_EQ(rand_state[0], 0xEB80F366u);
  EXPECT_EQ(rand_state[27], 0xB7C85386u);
  EXPECT_EQ(rand_state[54], 0x7C2770D3u);
  EXPECT_EQ(rand_write_index, 0);
  EXPECT_EQ(rand_lag_index, 0);
}

TEST_F(random_generator, seed_one_as_first_seeding) {
  rand_seed(1);
  EXPECT_EQ(rand_state[0], 0xEB80F367u);
  EXPECT_EQ(rand_write_index, 24);
  EXPECT_EQ(rand_lag_index, 44);
  const uint32_t expected[] = {0x0C675577, 0xF2C69AAA, 0x8389A3FE, 0x5DE566AB, 0x4CC6692F};
  for (uint32_t value : expected)
    EXPECT_EQ(rand_next(), value);
}

TEST_F(random_generator, seed_12345_wraps_lag_index) {
  rand_seed(12345);
  EXPECT_EQ(rand_write_index, 48);
  EXPECT_EQ(rand_lag_index, 13);
  EXPECT_EQ(rand_next(), 0x73C38FF5u);
}

TEST_F(random_generator, seeding_again_adds_to_the_state) {
  rand_seed(1);
  generator_state once = current_state();
  rand_seed(1);
  EXPECT_EQ(rand_state[0], 0xEB80F368u);
  EXPECT_NE(current_state().table, once.table);
}

// Lag 44 reaches 54 after 10 draws (write index 34), write 24 after 30.
TEST_F(random_generator, both_indices_wrap_to_zero_after_54) {
  rand_seed(1);
  for (int draw = 0; draw < 60; draw++) {
    int write = rand_write_index;
    int lag = rand_lag_index;
    ASSERT_EQ(lag, (write + 20) % 55);
    rand_next();
    EXPECT_EQ(rand_write_index, write == 54 ? 0 : write + 1) << "draw " << draw;
    EXPECT_EQ(rand_lag_index, lag == 54 ? 0 : lag + 1) << "draw " << draw;
    if (draw == 10) {
      EXPECT_EQ(write, 34);
      EXPECT_EQ(lag, 54);
      EXPECT_EQ(rand_lag_index, 0);
    }
    if (draw == 30) {
      EXPECT_EQ(write, 54);
      EXPECT_EQ(rand_write_index, 0);
    }
  }
}

TEST_F(random_generator, draw_keeps_low_32_bits_of_the_sum) {
  rand_write_index = 3;
  rand_lag_index = 23;
  rand_state[3] = 0xFFFFFFF0u;
  rand_state[23] = 0x00000025u;
  EXPECT_EQ(rand_next(), 0x15u);
  EXPECT_EQ(rand_state[3], 0x15u);
  EXPECT_EQ(rand_state[23], 0x25u);
}

// Screen savers start hacks on several screens at once: the process id keeps them apart.
TEST(clock_seeds, mix_the_time_and_the_process_id) {
  EXPECT_EQ(clock_seed(1, 2, 3), 999u + 2002u + 3009u);
  EXPECT_EQ(clock_seed(4294967, 999999, 0), 999u * 4294967u + 1001u * 999999u);
  EXPECT_NE(clock_seed(1766400000, 123456, 4242), clock_seed(1766400000, 123456, 4243));
  EXPECT_NE(clock_seed(1766400000, 123456, 4242), clock_seed(1766400000, 123457, 4242));
}

TEST_F(random_generator, seed_zero_is_replaced_by_a_clock_seed) {
  // The derived seed is 0 only by a 1 in 2^32 chance; a literal 0 would leave word 0 alone.
  rand_seed(0);
  EXPECT_NE(rand_state[0], 0xEB80F366u);
}

} // namespace
