// Figure rates for bench/measure.sh, measured in turns: the given programs (already running,
// each counting its figures into a file through count_clears) are stopped, then resumed one
// at a time for a short slice each, round and round, so that all of them run under the
// same conditions of the machine over the same interval. Prints one line per block of
// rounds (a sixth of the interval) and one for the whole interval, each with the figures
// and the seconds of every program in turn; the blocks show how steady the rates were.
// Usage: take_turns SECONDS SLICE_MS PID COUNTER_FILE [PID COUNTER_FILE...]
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int block_count = 6;

struct turn_taker {
  pid_t pid;
  const std::atomic<uint64_t> *counter;
  // The count when the last slice began; the program is stopped then, so it holds still.
  uint64_t mark;
  int last_block;
  uint64_t figures[block_count];
  int64_t run_ns[block_count];
};

// Credits the figures since the last mark to the block of the slice that drew them.
void take_count(turn_taker *taker) {
  uint64_t count = taker->counter->load(std::memory_order_relaxed);
  if (taker->last_block >= 0) taker->figures[taker->last_block] += count - taker->mark;
  taker->mark = count;
}

void print_line(const char *label, const std::vector<turn_taker> &takers, int first, int end) {
  printf("%s", label);
  for (const auto &taker : takers) {
    uint64_t figures = 0;
    int64_t run_ns = 0;
    for (int b = first; b < end; b++) {
      figures += taker.figures[b];
      run_ns += taker.run_ns[b];
    }
    printf(" %llu %.6f", static_cast<unsigned long long>(figures),
           static_cast<double>(run_ns) / 1e9);
  }
  printf("\n");
}

int64_t now_ns() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void sleep_ns(int64_t ns) {
  timespec t = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

const std::atomic<uint64_t> *map_counter(const char *path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  void *page = mmap(nullptr, sizeof(uint64_t), PROT_READ, MAP_SHARED, fd, 0);
  close(fd);
  return page == MAP_FAILED ? nullptr : static_cast<const std::atomic<uint64_t> *>(page);
}

// A stop takes effect when the signal is delivered, a little after kill returns.
constexpr int64_t settle_ns = 20000000;

} // namespace

int main(int argc, char **argv) {
  if (argc < 5 || argc % 2 != 1) {
    fprintf(stderr, "usage: take_turns SECONDS SLICE_MS PID COUNTER_FILE [PID COUNTER_FILE...]\n");
    return 2;
  }
  const int64_t total_ns = static_cast<int64_t>(atof(argv[1]) * 1e9);
  const int64_t slice_ns = static_cast<int64_t>(atof(argv[2]) * 1e6);
  std::vector<turn_taker> takers;
  for (int i = 3; i < argc; i += 2) {
    turn_taker taker = {static_cast<pid_t>(atol(argv[i])), map_counter(argv[i + 1]), 0, -1, {}, {}};
    if (taker.pid <= 0 || !taker.counter) {
      fprintf(stderr, "take_turns: cannot follow %s with %s\n", argv[i], argv[i + 1]);
      return 1;
    }
    takers.push_back(taker);
  }
  for (auto &taker : takers)
    kill(taker.pid, SIGSTOP);
  sleep_ns(settle_ns);
  for (auto &taker : takers)
    take_count(&taker);

  // Every program gets the same number of slices.
  const int64_t rounds = total_ns / (slice_ns * static_cast<int64_t>(takers.size()));
  if (rounds < block_count) {
    fprintf(stderr, "take_turns: too short for %d blocks of slices\n", block_count);
    return 2;
  }
  for (int64_t round = 0; round < rounds; round++) {
    const int block = static_cast<int>(round * block_count / rounds);
    for (auto &taker : takers) {
      take_count(&taker);
      taker.last_block = block;
      int64_t start = now_ns();
      if (kill(taker.pid, SIGCONT) != 0) {
        fprintf(stderr, "take_turns: process %d is gone\n", taker.pid);
        return 1;
      }
      sleep_ns(slice_ns);
      kill(taker.pid, SIGSTOP);
      taker.run_ns[block] += now_ns() - start;
    }
  }
  sleep_ns(settle_ns);
  for (auto &taker : takers) {
    take_count(&taker);
    kill(taker.pid, SIGCONT);
  }
  for (int b = 0; b < block_count; b++)
    print_line("block", takers, b, b + 1);
  print_line("total", takers, 0, block_count);
  return 0;
}
