// The headless sway of the Wayland tests: its runtime folder, its start and end, swaymsg and
// grim run as its user, and the fixture of the cases run in it.
#include "sway.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The unprivileged user that sway and its helpers run as.
constexpr uid_t sway_user = 65534;
// sway, its Xwayland and its helpers start within a second on an idle machine.
constexpr int start_bound_ms = 20000;

// A callback for nftw: remove() deletes a folder only once it is empty, so the walk must hand over
// contents before their folder. A failed removal returns nonzero, which ends the walk there.
int remove_entry(const char *path, const struct stat *, int, struct FTW *) {
  return remove(path);
}

// Gives an empty string when the file does not exist yet, so it can be polled.
std::string read_whole(const std::string &path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Rewinds first, because the writer's output has moved the file offset that the descriptor shares
// with it. A read error ends the loop just as the end of the file does.
std::string read_fd(int fd) {
  std::string text;
  char block[4096];
  ssize_t length;
  lseek(fd, 0, SEEK_SET);
  while ((length = read(fd, block, sizeof block)) > 0)
    text.append(block, static_cast<size_t>(length));
  return text;
}

// The base of the whole environment, since start_process passes on exactly the entries it is
// given: nothing of the test's own DISPLAY or HOME gets through.
std::vector<std::string> session_environment(const sway_session &session) {
  return {"PATH=/usr/bin:/bin",    "HOME=" + session.runtime, "XDG_RUNTIME_DIR=" + session.runtime,
          "WLR_BACKENDS=headless", "WLR_RENDERER=pixman",     "WLR_LIBINPUT_NO_DEVICES=1"};
}

// Runs the words as sway's user in its environment (with WAYLAND_DISPLAY, SWAYSOCK and
// DISPLAY once known); its exit status, -1 when it did not end in time.
int run_as_user(const sway_session &session, std::vector<std::string> words, std::string *output) {
  std::vector<std::string> environment = session_environment(session);
  // Both names are still empty while the session starts, and are then left out; swaymsg gets by
  // with SWAYSOCK alone.
  if (!session.wayland_name.empty())
    environment.push_back("WAYLAND_DISPLAY=" + session.wayland_name);
  if (!session.x_display.empty()) environment.push_back("DISPLAY=" + session.x_display);
  environment.push_back("SWAYSOCK=" + session.runtime + "/sway.sock");
  words.insert(words.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  const int fd = memfd_create("sway-helper", MFD_CLOEXEC);
  program_run helper;
  int status = -1;
  if (start_process(&helper, "/usr/bin/setpriv", words, environment, fd, 1,
                    session.runtime.c_str()) &&
      wait_program(&helper, start_bound_ms))
    status = helper.exit_status;
  // Kills a helper that outlasted the bound, so that nothing writes any more when the output is
  // read. helper.stderr_fd was never set, so fd is still open for read_fd.
  stop_program(&helper);
  if (output) *output = read_fd(fd);
  close(fd);
  return status;
}

} // namespace

namespace {

// One attempt. On failure it leaves the folder and any running sway recorded in *session for the
// caller to clear with stop_sway.
int start_sway_once(sway_session *session, int outputs, const std::string &config_lines,
                    std::string *failure, bool xwayland) {
  const char *tmp = getenv("TMPDIR");
  session->runtime = std::string(tmp && *tmp ? tmp : "/tmp") + "/zelvan-sway-XXXXXX";
  if (!mkdtemp(session->runtime.data())) return *failure = "no runtime folder", 0;
  // sway runs as its own user: the folder must be that user's.
  if (chown(session->runtime.c_str(), sway_user, sway_user) != 0)
    return *failure = "the runtime folder cannot be given to sway's user", 0;
  chmod(session->runtime.c_str(), 0700);
  const std::string config = session->runtime + "/config";
  {
    // The inner block closes the file, and so writes it out, before sway is started to read it.
    std::ofstream file(config);
    file << (xwayland ? "" : "xwayland disable\n") << "output * mode 640x480\n"
         << config_lines << "\n";
  }
  if (chown(config.c_str(), sway_user, sway_user) != 0)
    return *failure = "the config cannot be given to sway's user", 0;
  std::vector<std::string> environment = session_environment(*session);
  environment.push_back("WLR_HEADLESS_OUTPUTS=" + std::to_string(outputs));
  // A socket of a known name for swaymsg.
  environment.push_back("SWAYSOCK=" + session->runtime + "/sway.sock");
  const int log = memfd_create("sway-log", MFD_CLOEXEC);
  if (!start_process(
          &session->sway, "/usr/bin/setpriv",
          {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "sway", "-c", config},
          environment, log, 1, session->runtime.c_str()))
    return *failure = "sway did not start", 0;
  // From here the log belongs to the run: program_stderr reads it for the failure messages and
  // stop_program closes it.
  session->sway.stderr_fd = log;
  // Its socket is the first wayland-N of its own folder.
  const bool up = wait_until(
      [&] {
        for (int n = 0; n < 10; n++) {
          struct stat info;
          const std::string name = "wayland-" + std::to_string(n);
          // Both sockets must be there: clients connect to the first, swaymsg to the second.
          if (stat((session->runtime + "/" + name).c_str(), &info) == 0 &&
              stat((session->runtime + "/sway.sock").c_str(), &info) == 0) {
            session->wayland_name = name;
            return true;
          }
        }
        // Also ends the wait when sway has exited, so a true result alone does not mean it is up;
        // the empty name tells the two apart.
        return wait_program(&session->sway, 0) == 1;
      },
      start_bound_ms);
  if (!up || session->wayland_name.empty())
    return *failure = "sway gave no socket: " + program_stderr(&session->sway), 0;
  if (!xwayland) return 1;
  // Its Xwayland's display is known to what it starts; this process (root) is let in.
  const std::string display_file = session->runtime + "/display";
  // $DISPLAY is expanded by the shell that sway runs the command in, where its Xwayland's display
  // is set; no shell on this side touches it.
  if (!swaymsg(*session, {"exec", "echo $DISPLAY > " + display_file}))
    return *failure = "swaymsg exec failed: " + program_stderr(&session->sway), 0;
  // The redirection creates the file before echo writes to it, so the newline, not the file's
  // existence, shows that the name is complete.
  wait_until([&] { return read_whole(display_file).find('\n') != std::string::npos; },
             start_bound_ms);
  const std::string text = read_whole(display_file);
  session->x_display = text.substr(0, text.find('\n'));
  if (session->x_display.empty())
    return *failure = "no Xwayland display: " + program_stderr(&session->sway), 0;
  // Needs x_display set above, from which run_as_user makes the DISPLAY that xhost connects to.
  if (run_as_user(*session, {"xhost", "+si:localuser:root"}, nullptr) != 0)
    return *failure = "Xwayland did not let root in", 0;
  return 1;
}

} // namespace

int start_sway(sway_session *session, int outputs, const std::string &config_lines,
               std::string *failure, bool xwayland) {
  // Beside the other tests' X servers, sway's Xwayland may lose the race for a display
  // number and be left out: another sway then tries again.
  for (int attempt = 0; attempt < 3; attempt++) {
    // *failure keeps the reason of the last attempt, as stop_sway clears only the session.
    if (start_sway_once(session, outputs, config_lines, failure, xwayland)) return 1;
    stop_sway(session);
  }
  return 0;
}

// Copes with a session that is half started, empty or already stopped: each step is skipped when
// its field is unset, and the reset at the end makes a second call do nothing.
void stop_sway(sway_session *session) {
  if (session->sway.pid > 0) {
    kill(session->sway.pid, SIGTERM);
    wait_program(&session->sway, start_bound_ms);
    stop_program(&session->sway);
  }
  // FTW_DEPTH gives a folder after its contents, as remove_entry needs; FTW_PHYS does not follow
  // symbolic links, so the walk stays within the runtime folder.
  if (!session->runtime.empty())
    nftw(session->runtime.c_str(), remove_entry, 8, FTW_DEPTH | FTW_PHYS);
  *session = sway_session();
}

int run_in_sway(const sway_session &session, const std::vector<std::string> &words,
                std::string *output) {
  return run_as_user(session, words, output);
}

// Without Xwayland the empty DISPLAY entry still matters: it takes the place of the one this
// process may have.
std::vector<std::string> sway_environment(const sway_session &session) {
  return {"DISPLAY=" + session.x_display, "WAYLAND_DISPLAY=" + session.wayland_name,
          "XDG_RUNTIME_DIR=" + session.runtime};
}

int swaymsg(const sway_session &session, const std::vector<std::string> &words,
            std::string *output) {
  std::vector<std::string> command = {"swaymsg"};
  command.insert(command.end(), words.begin(), words.end());
  return run_as_user(session, command, output) == 0;
}

screen_shot shoot_output(const sway_session &session, const std::string &output) {
  screen_shot shot;
  std::string ppm;
  if (run_as_user(session, {"grim", "-t", "ppm", "-o", output, "-"}, &ppm) != 0) return shot;
  // P6, width, height, 255, then the RGB bytes.
  std::istringstream header(ppm);
  std::string magic;
  int width = 0, height = 0, top = 0;
  header >> magic >> width >> height >> top;
  if (magic != "P6" || top != 255 || width <= 0 || height <= 0) return shot;
  // Extraction stops at the single whitespace after 255, and the pixels begin one byte later. For
  // "P6\n640 480\n255\n" tellg gives 14, so start is 15.
  const size_t start = static_cast<size_t>(header.tellg()) + 1;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  // The size is set only after this check, so a truncated image yields the same empty shot as a
  // failed grim.
  if (ppm.size() < start + count * 3) return shot;
  shot.width = width;
  shot.height = height;
  shot.pixels.resize(count);
  for (size_t i = 0; i < count; i++) {
    // Read as unsigned char, so that a byte above 127 does not turn negative and spill into the
    // other colours.
    const auto *rgb = reinterpret_cast<const unsigned char *>(ppm.data() + start + i * 3);
    shot.pixels[i] =
        static_cast<uint32_t>(rgb[0]) << 16 | static_cast<uint32_t>(rgb[1]) << 8 | rgb[2];
  }
  return shot;
}

// 70 % of 255 is about 178, so a bound of 170 takes in the darkest shade with a little room. The
// wallpaper, 0x204060, fails on all three colours.
bool is_figure(uint32_t pixel) {
  return (pixel >> 16) >= 170 && (pixel & 0xffff) == 0;
}

long figure_pixels(const screen_shot &shot) {
  long count = 0;
  for (uint32_t pixel : shot.pixels)
    count += is_figure(pixel);
  return count;
}

// Steps through blocks aligned to even positions; an odd last row or column is left out.
long blocks_cut_by_figure(const screen_shot &shot) {
  long cut = 0;
  const size_t width = static_cast<size_t>(shot.width), height = static_cast<size_t>(shot.height);
  for (size_t y = 0; y + 1 < height; y += 2)
    for (size_t x = 0; x + 1 < width; x += 2) {
      const auto at = [&](size_t dx, size_t dy) { return shot.pixels[(y + dy) * width + x + dx]; };
      const int inside =
          is_figure(at(0, 0)) + is_figure(at(1, 0)) + is_figure(at(0, 1)) + is_figure(at(1, 1));
      // A block wholly inside (4) or outside (0) is uncut; 1 to 3 figure pixels mean an edge runs
      // through it.
      cut += inside > 0 && inside < 4;
    }
  return cut;
}

// Wallpaper counts as blended too, so the number means something only where figure and black fill
// the whole output.
long blended_pixels(const screen_shot &shot) {
  long blended = 0;
  for (uint32_t pixel : shot.pixels)
    blended += !is_figure(pixel) && pixel != 0;
  return blended;
}

// The program goes first, while its display server still runs.
void sway_fixture::TearDown() {
  if (run.pid > 0) stop_program(&run);
  stop_sway(&session);
}

void sway_fixture::start(int outputs, const std::string &config) {
  // Room for "#204060" and its terminator. The case's own config follows the wallpaper line.
  char colour[8];
  snprintf(colour, sizeof colour, "#%06x", static_cast<unsigned>(wallpaper));
  std::string failure;
  // A failed assertion leaves only this function; the calling case goes on unless it checks for
  // it.
  ASSERT_TRUE(start_sway(&session, outputs,
                         "output * bg " + std::string(colour) + " solid_color\n" + config, &failure,
                         xwayland))
      << failure;
}

// After a timeout or the program's end the last shot is returned, perhaps empty or without a
// figure, so the caller has to check it.
screen_shot sway_fixture::figure_shown(const std::string &output) {
  screen_shot shot;
  wait_until(
      [&] {
        shot = shoot_output(session, output);
        return figure_pixels(shot) > 0 || wait_program(&run, 0);
      },
      shown_bound_ms);
  return shot;
}

// The reset puts pid back to -1, so TearDown does not stop the same process again.
void sway_fixture::stop_zelvan() {
  stop_program(&run);
  run = program_run();
}

void sway_fixture::stop_session() {
  stop_zelvan();
  stop_sway(&session);
}
