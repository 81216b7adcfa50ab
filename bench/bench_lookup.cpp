// Cost of a resource lookup against a hostile database, by the number of components of the
// key: the resource manager's own lookup, which doubles with each component past a dozen,
// and resource_string, which refuses keys beyond its bound.
#include <benchmark/benchmark.h>

#include "resources/resources.h"
#include "shell/shell.h"

#include <X11/Xresource.h>
#include <cstdlib>
#include <string>

namespace {

// Loose bindings at every depth, so that every component of a key can match in every way.
XrmDatabase hostile_database() {
  std::string lines;
  for (int depth = 1; depth <= 24; depth++)
    for (const char *binding : {"*?", "*a", "*A"}) {
      std::string line;
      for (int i = 0; i < depth; i++)
        line += binding;
      lines += line + ".zz: x\n";
    }
  return XrmGetStringDatabase(lines.c_str());
}

// "a.a.…" and "A.A.…" of the given number of components.
std::string key(char letter, int components) {
  std::string text(1, letter);
  for (int i = 1; i < components; i++)
    text += std::string(".") + letter;
  return text;
}

void resource_manager_lookup(benchmark::State &state) {
  XrmDatabase database = hostile_database();
  const std::string name = key('a', static_cast<int>(state.range(0)));
  const std::string class_name = key('A', static_cast<int>(state.range(0)));
  for ([[maybe_unused]] auto _ : state) {
    char *type = nullptr;
    XrmValue value;
    benchmark::DoNotOptimize(
        XrmGetResource(database, name.c_str(), class_name.c_str(), &type, &value));
  }
  XrmDestroyDatabase(database);
}
BENCHMARK(resource_manager_lookup)->DenseRange(2, 18, 4)->Unit(benchmark::kMicrosecond);

// The application name and class carry all but one component of the key.
void program_lookup(benchmark::State &state) {
  resource_db = hostile_database();
  const std::string name = key('a', static_cast<int>(state.range(0)) - 1);
  const std::string class_name = key('A', static_cast<int>(state.range(0)) - 1);
  app_name = name.c_str();
  app_class = class_name.c_str();
  for ([[maybe_unused]] auto _ : state) {
    char *text = resource_string("a", "A");
    benchmark::DoNotOptimize(text);
    free(text);
  }
  XrmDestroyDatabase(resource_db);
}
BENCHMARK(program_lookup)->DenseRange(2, 18, 4)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
