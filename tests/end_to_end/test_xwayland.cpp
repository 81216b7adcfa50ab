// zelvan on Xwayland, end to end, under a headless weston: what the user sees comes from
// weston's screenshooter. A window of its own shows its figures; root mode, which Xwayland
// never shows and whose stand-in weston's window manager cannot keep below the others, says
// so and ends with status 1.
#include "x_server.h"

#include "program.h"

#include <X11/Xatom.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// weston and Xwayland start within a quarter of a second when idle.
constexpr int start_bound_ms = 10000;

int remove_entry(const char *path, const struct stat *, int, struct FTW *) {
  return remove(path);
}

std::string read_file(const std::string &path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// A headless weston with Xwayland, its runtime directory, and the X display it offers.
class xwayland : public ::testing::Test {
protected:
  static inline std::string runtime;
  static inline program_run weston;
  static inline std::string display_name;
  static inline Display *display = nullptr;

  static std::vector<std::string> wayland_environment() {
    return {"XDG_RUNTIME_DIR=" + runtime, "WAYLAND_DISPLAY=wl-zelvan", "PATH=/usr/bin:/bin"};
  }

  // What weston and Xwayland say, kept for a failure's report.
  static int weston_output() {
    static const int fd = memfd_create("weston-output", MFD_CLOEXEC);
    return fd;
  }

  static void SetUpTestSuite() {
    const char *tmp = getenv("TMPDIR");
    runtime = std::string(tmp && *tmp ? tmp : "/tmp") + "/zelvan-weston-XXXXXX";
    if (!mkdtemp(runtime.data())) return;
    const std::string log = runtime + "/weston.log";
    // No idle time: an idle weston locks its screen and the screenshooter then waits for ever.
    if (!start_process(&weston, "/usr/bin/weston",
                       {"weston", "--backend=headless-backend.so", "--use-pixman", "--xwayland",
                        "--debug", "--idle-time=0", "--socket=wl-zelvan", "--no-config",
                        "--width=1024", "--height=768", "--log=" + log},
                       wayland_environment(), weston_output(), 1, runtime.c_str()))
      return;
    // weston names the X display it listens on; Xwayland starts on the first connection.
    const std::string mark = "xserver listening on display ";
    wait_until(
        [&] {
          const std::string text = read_file(log);
          const size_t at = text.find(mark);
          if (at == std::string::npos) return wait_program(&weston, 0) == 1;
          display_name = text.substr(at + mark.size(), text.find_first_of(" \n", at + mark.size()) -
                                                           at - mark.size());
          return true;
        },
        start_bound_ms);
    if (display_name.empty()) return;
    display = XOpenDisplay(display_name.c_str());
    if (!display) return;
    // weston's X window manager is up once it names its window on the root.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    wait_until(
        [&] {
          Atom type = None;
          int format = 0;
          unsigned long count = 0, after = 0;
          unsigned char *data = nullptr;
          XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                             &type, &format, &count, &after, &data);
          if (data) XFree(data);
          return count == 1;
        },
        start_bound_ms);
  }

  static void TearDownTestSuite() {
    if (display) XCloseDisplay(display);
    display = nullptr;
    if (weston.pid > 0) {
      kill(weston.pid, SIGTERM);
      // weston takes about a second to end.
      wait_program(&weston, start_bound_ms);
      stop_program(&weston);
    }
    if (!runtime.empty()) nftw(runtime.c_str(), remove_entry, 8, FTW_DEPTH | FTW_PHYS);
  }

  void SetUp() override {
    weston.stderr_fd = weston_output();
    ASSERT_NE(display, nullptr) << "no weston with Xwayland\n"
                                << read_file(runtime + "/weston.log") << program_stderr(&weston);
  }

  // How many pixels of the screen the user sees are a clear red, from weston's screenshot; -1
  // when there is none.
  static long red_pixels_on_screen() {
    const std::string shots = runtime + "/shots";
    mkdir(shots.c_str(), 0700);
    program_run shooter;
    if (!start_process(&shooter, "/usr/bin/weston-screenshooter", {"weston-screenshooter"},
                       wayland_environment(), 2, 0, shots.c_str()) ||
        !wait_program(&shooter, start_bound_ms) || shooter.exit_status != 0)
      return -1;
    // It names its file after the time of day; the directory holds only the new one.
    std::string png;
    if (DIR *directory = opendir(shots.c_str())) {
      while (dirent *entry = readdir(directory))
        if (strstr(entry->d_name, ".png")) png = shots + "/" + entry->d_name;
      closedir(directory);
    }
    if (png.empty()) return -1;
    const int out = memfd_create("screenshot", MFD_CLOEXEC);
    program_run convert;
    long red = -1;
    if (start_process(&convert, "/usr/bin/convert", {"convert", png, "ppm:-"}, {}, out, 1,
                      nullptr) &&
        wait_program(&convert, start_bound_ms) && convert.exit_status == 0)
      red = count_red(out);
    close(out);
    remove(png.c_str());
    return red;
  }

  // The clear red pixels of a binary PPM (P6, 8 bits) in the file.
  static long count_red(int fd) {
    FILE *file = fdopen(dup(fd), "r");
    if (!file) return -1;
    rewind(file);
    int width = 0, height = 0, most = 0;
    long red = -1;
    if (fscanf(file, "P6 %d %d %d", &width, &height, &most) == 3 && most == 255 &&
        fgetc(file) != EOF) {
      red = 0;
      for (long i = 0; i < static_cast<long>(width) * height; i++) {
        const int r = fgetc(file), g = fgetc(file), b = fgetc(file);
        if (b == EOF) break;
        red += r >= 0x80 && g < 0x20 && b < 0x20;
      }
    }
    fclose(file);
    return red;
  }
};

TEST_F(xwayland, a_window_of_its_own_shows_its_figures) {
  program_run run;
  ASSERT_TRUE(start_program(&run, display_name, {"-delay", "1"}));
  EXPECT_TRUE(wait_until([&] { return red_pixels_on_screen() > 1000; }, start_bound_ms))
      << program_stderr(&run);
  EXPECT_FALSE(wait_program(&run, 0)) << program_stderr(&run);
  stop_program(&run);
  close(run.stderr_fd);
}

// weston offers no layer surfaces; its window manager keeps no window below the others, and
// Xwayland shows the windows that are not managed above all managed ones: a stand-in would
// hide the desktop or be hidden.
TEST_F(xwayland, root_mode_says_it_cannot_be_seen_and_ends_with_status_1) {
  // In the session, where it finds the compositor.
  program_run run;
  ASSERT_TRUE(start_program(&run, display_name, {"-root"}, wayland_environment()));
  ASSERT_TRUE(wait_program(&run, start_bound_ms));
  EXPECT_EQ(run.exit_status, 1);
  const std::string text = program_stderr(&run);
  stop_program(&run);
  // Both ways out it lacks, one line each.
  EXPECT_EQ(text, "zelvan: root mode cannot go onto Wayland: the Wayland compositor "
                  "at " +
                      runtime +
                      "/wl-zelvan offers no layer surfaces (zwlr_layer_shell_v1).\n"
                      "zelvan: on Xwayland root mode needs a window manager that "
                      "keeps windows below the others.\n");
  // Nothing drawn: once the window of the case before is gone, no red.
  EXPECT_TRUE(wait_until([&] { return red_pixels_on_screen() == 0; }, start_bound_ms));
}

// Without X (no display to open) the window of its own is a Wayland one; weston draws no
// decorations for it, so libdecor's frame does, on surfaces of its own below the window's.
TEST_F(xwayland, without_x_its_window_is_decorated_for_it) {
  program_run run;
  std::vector<std::string> environment = wayland_environment();
  environment.push_back("WAYLAND_DEBUG=client");
  ASSERT_TRUE(start_program(&run, "", {"-delay", "1"}, environment));
  EXPECT_TRUE(wait_until([&] { return red_pixels_on_screen() > 1000; }, start_bound_ms))
      << program_stderr(&run);
  const std::string trace = program_stderr(&run);
  EXPECT_EQ(trace.find("zxdg_decoration_manager_v1"), std::string::npos);
  EXPECT_NE(trace.find("set_app_id(\"org.example.zelvan\")"), std::string::npos);
  EXPECT_NE(trace.find("wl_subcompositor@"), std::string::npos) << "no frame around it";
  EXPECT_FALSE(wait_program(&run, 0));
  stop_program(&run);
  close(run.stderr_fd);
}

// Nor does weston offer layer surfaces: without X, root mode says so.
TEST_F(xwayland, without_x_root_mode_says_there_are_no_layer_surfaces) {
  program_run run;
  ASSERT_TRUE(start_program(&run, "", {"-root"}, wayland_environment()));
  ASSERT_TRUE(wait_program(&run, start_bound_ms));
  EXPECT_EQ(run.exit_status, 1);
  const std::string text = program_stderr(&run);
  EXPECT_EQ(text.rfind("zelvan: root mode cannot go onto Wayland: the Wayland compositor at ", 0),
            0u)
      << text;
  EXPECT_NE(text.find(" offers no layer surfaces (zwlr_layer_shell_v1).\n"), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  close(run.stderr_fd);
}

} // namespace
