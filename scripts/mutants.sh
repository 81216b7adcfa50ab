#!/usr/bin/env bash
# Mutation check, run by hand: makes each one-line change of the list below in a scratch copy
# of the tree, one at a time, builds, runs the whole test suite, and prints which changes
# the suite did not catch. Every change here breaks a behaviour on purpose; a survivor
# means a test is missing or too weak.
# Usage: scripts/mutants.sh [pattern]   (only the mutants whose name contains pattern)
# Environment: MUTANTS_DIR (the scratch copy, default a new temporary directory).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
install_missing_packages "${build_packages[@]}" "${test_packages[@]}"

# name#file#text#replacement: the first occurrence of text is replaced.
mutants=(
  "sleep does not sleep#support/delay.cpp#select(0, nullptr, nullptr, nullptr, &timeout);#(void)timeout;"
  "two cells do not force mono#shell/window.cpp#return mono || cells <= 2;#return mono;"
  "border colour of its own class#shell/window.cpp#\"borderColor\", \"Foreground\"#\"borderColor\", \"BorderColor\""
  "seed without the process id#support/random.cpp#1003u * static_cast<uint32_t>(process_id)#0u"
  "toolkit's event mask dropped#shell/window.cpp#attributes.your_event_mask | KeyPressMask#KeyPressMask"
  "wait on the time of day#support/delay.cpp#clock_gettime(CLOCK_MONOTONIC, &now);#clock_gettime(CLOCK_REALTIME, &now);"
  "no repaint on exposure#events/events.cpp#return event->xexpose.count == 0;#return 0;"
  "ignored events kept in the queue#events/events.cpp#if (!rule || !rule->kept(event)) return False;#if (!rule) return False;"
  "every unknown message reported#events/events.cpp#(!reporting_over && !was_reported(kind_of(message)))#(!reporting_over)"
  "control bytes written raw#support/text.cpp#if (p[0] < 0x80) return p[0] >= 0x20 && p[0] != 0x7f;#if (p[0] < 0x80) return 1;"
  "host window's end reported as an error#shell/errors.cpp#(error->resourceid == host_window || is_own_drawing_window(error->resourceid)))#(is_own_drawing_window(error->resourceid)))"
  "unusable virtual roots taken#shell/window.cpp#return !gone && readable && attributes.c_class == InputOutput &&#return !gone && readable &&"
  "a wait's worth of steps is one step#hack/animation.cpp#static_cast<uint64_t>((elapsed + period - 1) / period)#1"
  "fallback colour freed#hack/animation.cpp#if (*current_owned) XFreeColors#XFreeColors"
  "unreadable delay means no wait#hack/animation.cpp#constexpr int default_delay = default_line_number(delay_line, 0);#constexpr int default_delay = 0;"
  "window id errors ignored#shell/startup.cpp#&id) < 0) exit(1);#&id) < 0) id = 0;"
  "made-up exposure repaints#events/events.cpp#{core_events, Expose, from_server, on_expose},#{core_events, Expose, few_made_up, on_expose},"
  "made-up end of a window acted on#events/events.cpp#{core_events, DestroyNotify, from_server, on_destroy},#{core_events, DestroyNotify, few_made_up, on_destroy},"
  "an eleventh kind of message reported#events/events.cpp#if (reported_kind_count == reported_kind_limit) {#if (reported_kind_count == reported_kind_limit + 1) {"
  "the trap notes errors of every kind#shell/errors.cpp#if (error->error_code < 64 && (traps[static_cast<size_t>(i)].codes >> error->error_code & 1)) {#if (error->error_code < 64) {"
  "the throb's wait off the whole seconds#hack/animation.cpp#: (now / second + a.delay) * second;#: now + a.delay * second;"
  "every figure on the first monitor#desktop/monitors.cpp#return parts[usable[rand_next() % static_cast<uint32_t>(usable_count)]];#return parts[usable[0]];"
  "a window moved across monitors not followed#desktop/monitors.cpp#if (event->xany.window == layout.window) layout.position_stale = 1;#(void)0;"
  "a new monitor not followed#desktop/monitors.cpp#if (event->type == ConfigureNotify && event->xconfigure.window == layout.root)#if (0)"
  "a compositor that starts later not followed#desktop/root_mode.cpp#if (!selection->send_event && selection->selection == mode.compositor_selection &&#if (0 &&"
  "root drawn on under a compositor#desktop/root_mode.cpp#return !compositor_runs(display, mode.compositor_selection) && !is_xwayland(display, mode.root) &&#return !is_xwayland(display, mode.root) &&"
  "root drawn on beneath a desktop window#desktop/root_seen.cpp#      covered = covered || covers_a_monitor(display, root, area);#      (void)area;"
  "the stand-in takes clicks#desktop/stand_in.cpp#if (event->xmap.window == stand_in.window) let_clicks_through(display, stand_in.window);#(void)0;"
  "the root not given back#desktop/stop_signals.cpp#  give_back_drawn_root(display);#  (void)0;"
  "the stand-in on one workspace#desktop/stand_in.cpp#const long every_desktop = 0xFFFFFFFF;#const long every_desktop = 0;"
  "the stand-in not kept at the bottom#desktop/stand_in.cpp#      keep_at_bottom(display);#      (void)0;"
  "the stand-in of the screen's size#desktop/stand_in.cpp#return static_cast<unsigned int>(screen_side) + 1;#return static_cast<unsigned int>(screen_side);"
  "hidden windows throb on#desktop/sight.cpp#return sight.unmapped || sight.minimised || sight.obscured || sight.covered;#return 0;"
  "no catch-up after hiding#hack/animation.cpp#    advance(a, slept);#    (void)slept;"
  "pings unanswered#events/events.cpp#    answer_ping(display, message);#    (void)0;"
  "no icon#shell/window.cpp#const Pixmap icon = set_window_icon(display, output.window);#const Pixmap icon = None;"
  "a colour step writes twice#events/events.cpp#  while (XQLength(display) > 0) {#  while (XPending(display) > 0) {"
  "standard descriptors left closed#shell/main.cpp#  open_standard_descriptors();#  (void)0;"
  "made-up presses unbounded#events/events.cpp#made_up_waiting[static_cast<size_t>(event->type) % LASTEvent] < made_up_limit;#1;"
  "messages that block#support/report.cpp#if (length == 0 || poll(&output, 1, 0) != 1 || !(output.revents & POLLOUT)) return;#if (length == 0) return;"
  "a host's colormap gone is fatal#shell/window.cpp#  host_colormap_lost = 1;#  return 0;"
  "its own window's end reported as an error#shell/errors.cpp#(error->resourceid == host_window || is_own_drawing_window(error->resourceid)))#(error->resourceid == host_window))"
  "a gone virtual root is fatal#desktop/root_mode.cpp#  mode.drawn_lost = 1;#  return 0;"
  "a new keymap not read#events/events.cpp#XRefreshKeyboardMapping(&event->xmapping);#(void)event;"
  "unmapped virtual roots taken#shell/window.cpp#attributes.map_state == IsViewable && attributes.root#attributes.root"
  "an unmapped desktop window hides the root#desktop/root_seen.cpp#if (untrap_x_errors() || !readable || attributes.map_state != IsViewable) return 0;#if (untrap_x_errors() || !readable) return 0;"
  "a desktop window as high as a monitor hides it#desktop/root_seen.cpp#area.x + area.width >= monitors[i].x + monitors[i].width &&#1 &&"
  "a wallpaper of another depth given back#desktop/wallpaper.cpp#static_cast<int>(depth) == attributes.depth)#1)"
  "a virtual root given back no background#desktop/wallpaper.cpp#wallpaper = window == root ? None : ParentRelative;#wallpaper = None;"
  "an ignored hangup caught#desktop/stop_signals.cpp#before.sa_handler == SIG_IGN) continue;#before.sa_handler == SIG_IGN && 0) continue;"
  "reports longer than one atomic write#support/report.cpp#if (length > PIPE_BUF) length = PIPE_BUF;#(void)0;"
  "the window's place read for each figure#desktop/monitors.cpp#    layout.position_stale = 0;#    (void)0;"
  "the monitors read for each figure#desktop/monitors.cpp#    layout.monitors_stale = 0;#    (void)0;"
  "a short hiding starts a new wait#hack/animation.cpp#return now < end ? end : wait_end(*a, now);#return wait_end(*a, now);"
  "the figures above the windows#wayland/layer.cpp#: ZWLR_LAYER_SHELL_V1_LAYER_BOTTOM;#: ZWLR_LAYER_SHELL_V1_LAYER_TOP;"
  "buffers at scale 1 on every output#wayland/layer.cpp#return (o.scale > 0 ? o.scale : 1) * whole_scale;#return whole_scale;"
  "figures without the frames' pace#wayland/layer.cpp#while (!any_can_take_figure() && state.chosen == chosen)#while (0)"
  "a covered output holds up the others#wayland/layer.cpp#while (!any_can_take_figure() && state.chosen == chosen)#while (o->frame && state.chosen == chosen)"
  "a frame leaves the wait for an output asleep#wayland/layer.cpp#  if (state.waiting) state.look |= look_output_ready;#  (void)0;"
  "a module cut short mapped#wayland/loader.cpp#  if (!is_whole(path)) return nullptr;#  (void)0;"
  "outputs one above the other taken as one#wayland/layer.cpp#if (r.x == part->x && r.y == part->y && r.width == part->width && r.height == part->height)#if (r.x == part->x)"
  "the parts past the sixteenth never chosen#desktop/monitors.cpp#  if (any) usable_count = count;#  if (any) usable_count = count; usable_count = std::min(usable_count, 16);"
  "a panel's zone left out of the surface#wayland/layer.cpp#zwlr_layer_surface_v1_set_exclusive_zone(o->layer, -1);#zwlr_layer_surface_v1_set_exclusive_zone(o->layer, 0);"
  "the installed module looked for elsewhere#wayland/loader.cpp#\"%s/lib/zelvan/modules/%s\"#\"%s/lib/zelvan/%s\""
  "an added output left out#wayland/layer.cpp#  if (state.started && !o->surface) open_surface_on(o);#  (void)0;"
  "the last figure left on another output#wayland/layer.cpp#  if (previous >= 0 && previous != state.chosen)#  if (0)"
  "dontClearRoot drawn opaque#wayland/layer.cpp#state.background = dont_clear ? 0 : state.hole;#state.background = state.hole;"
  "the layer resource ignored#shell/surface.cpp#const int background = strcmp(word, \"background\") == 0;#const int background = 0;"
  "an unknown layer taken silently#shell/surface.cpp#if (!background && strcmp(word, \"bottom\") != 0) {#if (0) {"
  "the compositor's connection not watched#events/events.cpp#signals_let_through(), wayland_fd());#signals_let_through());"
  # Caught by the root tests (a compositor started again, a screen resized, a desktop window
  # gone, the stand-in's state) and by the monitors' frame moved by a manager.
  "a second stand-in for a compositor started again#desktop/root_mode.cpp#  if (mode.drawn == None) return;#  (void)0;"
  "the stand-in not resized with the screen#desktop/stand_in.cpp#if (event->xconfigure.window == stand_in.root)#if (0)"
  "the stand-in kept above a desktop window gone#desktop/stand_in.cpp#if (untrap_x_errors()) stand_in.kept_above = None;#untrap_x_errors();"
  "the stand-in shown in pagers#desktop/stand_in.cpp#desktop_atom(net_wm_state), XA_ATOM, states, 4);#desktop_atom(net_wm_state), XA_ATOM, states, 3);"
  "the stand-in not sticky#desktop/stand_in.cpp#static_cast<long>(desktop_atom(net_wm_state_sticky)),#static_cast<long>(desktop_atom(net_wm_state_below)),"
  "the stand-in shown in taskbars#desktop/stand_in.cpp#static_cast<long>(desktop_atom(net_wm_state_skip_taskbar)),#static_cast<long>(desktop_atom(net_wm_state_sticky)),"
  "the stand-in takes the focus#desktop/stand_in.cpp#  hints.input = False;#  hints.input = True;"
  "the stand-in decorated#desktop/stand_in.cpp#const long motif_hints[5] = {2, 0, 0, 0, 0};#const long motif_hints[5] = {0, 0, 0, 0, 0};"
  "the stand-in of the desktop type#desktop/stand_in.cpp#const long type = static_cast<long>(desktop_atom(net_wm_window_type_normal));#const long type = static_cast<long>(desktop_atom(net_wm_window_type_desktop));"
  "a new parent not followed#desktop/monitors.cpp#if (event->type != ConfigureNotify && event->type != ReparentNotify) return 0;#if (event->type != ConfigureNotify) return 0;"
  "a wallpaper named only in _XROOTPMAP_ID not given back#desktop/wallpaper.cpp#{xrootpmap_id, esetroot_pmap_id}#{esetroot_pmap_id}"
  "a wallpaper named only in ESETROOT_PMAP_ID not given back#desktop/wallpaper.cpp#{xrootpmap_id, esetroot_pmap_id}#{xrootpmap_id}"
  "a manager's word of a move ignored#events/events.cpp#{core_events, ConfigureNotify, few_made_up, on_layout_or_root},#{core_events, ConfigureNotify, from_server, on_layout_or_root},"
  # More of the layout, the stand-in and sight, caught by the suite as it was.
  "mirrored monitors counted twice#desktop/monitors.cpp#        list[i].height == r.height)#        list[i].height == r.height && 0)"
  "small parts taken beside large ones#desktop/monitors.cpp#if (parts[i].width > least_side && parts[i].height > least_side) usable[usable_count++] = i;#usable[usable_count++] = i;"
  "one usable part takes a draw#desktop/monitors.cpp#  if (usable_count == 1) return parts[usable[0]];#  (void)0;"
  "the stand-in for an unmanaged root raised#desktop/stand_in.cpp#  if (stand_in.kept_above == None) XLowerWindow(display, stand_in.window);#  (void)0;"
  "no compositor watched#desktop/root_mode.cpp#    XFixesSelectSelectionInput(display, mode.root, mode.compositor_selection,#    if (0) XFixesSelectSelectionInput(display, mode.root, mode.compositor_selection,"
  "hidden windows sleep on map#desktop/sight.cpp#if (event->xmap.window == sight.window) sight.unmapped = 0;#if (event->xmap.window == sight.window) sight.unmapped = 1;"
  "obscured partly taken for fully#desktop/sight.cpp#sight.obscured = event->xvisibility.state == VisibilityFullyObscured;#sight.obscured = event->xvisibility.state != VisibilityUnobscured;"
  "a window shown at first taken as hidden#desktop/sight.cpp#  sight.unmapped = window != attributes->root && attributes->map_state != IsViewable;#  sight.unmapped = window != attributes->root;"
  # Caught by the tables of the resources' and the visuals' texts, and the mono wait.
  "a second 0x wider than 32 bits wraps#resources/lookup.cpp#scan_digits(&after_prefix, 16, 0, UINT32_MAX, &value))#scan_digits(&after_prefix, 16, 0, UINT64_MAX, &value))"
  "the mono wait on whole seconds#hack/animation.cpp#return mono_mode ? now + a.delay * second : (now / second + a.delay) * second;#return (now / second + a.delay) * second;"
  "a colour default of one bit taken#visuals/visuals.cpp#depth_of_visual(screen, default_visual) > 1)#depth_of_visual(screen, default_visual) > 0)"
  "a visual id after any 0 and a letter#visuals/visuals.cpp#if (p[0] != '0' || p[1] != 'x') return 0;#if (p[0] != '0') return 0;"
  # The older code: caught by the tables of the resources, the visuals, the placement, the
  # colour conversion and the generator, by the throb's steps and by the waits.
  "seconds over 59 taken with minutes#resources/interval.cpp#if (seconds > 59 && (hours != 0 || minutes != 0))#if (seconds > 60 && (hours != 0 || minutes != 0))"
  "minutes over 59 taken with hours#resources/interval.cpp#if (minutes > 59 && hours != 0)#if (minutes > 59 && hours > 1)"
  "an hour is 60 minutes#resources/interval.cpp#uint64_t{hours} * 3600#uint64_t{hours} * 60"
  "a bare number always minutes#resources/interval.cpp#scan_form(text, bare_is_seconds ? bare_seconds : bare_minutes, fields)#scan_form(text, bare_minutes, fields)"
  "two-digit fields of any length#resources/interval.cpp#*f == '2' ? 2 : 0#*f == '2' ? 0 : 0"
  "an unparsable interval counts#resources/interval.cpp#return value < 0 ? 0 : value;#return value;"
  "a minus sign ignored#resources/lookup.cpp#  *result = negative ? static_cast<int>(-static_cast<int64_t>(value)) : static_cast<int>(value);#  *result = static_cast<int>(value);"
  "INT_MIN refused#resources/lookup.cpp#uint64_t{INT_MAX} + static_cast<uint64_t>(negative)#uint64_t{INT_MAX}"
  "high bytes not skipped before a number#resources/lookup.cpp#|| static_cast<unsigned char>(*p) >= 128))#))"
  "a bad integer reported as good#resources/lookup.cpp#  return ok ? 1 : -1;#  return 1;"
  "the fallback background white#resources/lookup.cpp#    return BlackPixelOfScreen(screen);#    return WhitePixelOfScreen(screen);"
  "a colour's trailing blanks kept#resources/lookup.cpp#for (size_t i = strlen(text); i > 1 && is_trim_blank(text[i - 1]); i--)#for (size_t i = 0; i > 1; i--)"
  "a lookup of 13 components made#resources/lookup.cpp#return name_count == class_count && name_count <= max_components;#return name_count == class_count && name_count <= max_components + 1;"
  "8-bit TrueColor beats PseudoColor#visuals/visuals.cpp#if (visual && depth_of_visual(screen, visual) > 15) return visual;#if (visual && depth_of_visual(screen, visual) > 7) return visual;"
  "the best colour visual prefers TrueColor#visuals/visuals.cpp#{PseudoColor, TrueColor, DirectColor, StaticColor}#{TrueColor, PseudoColor, DirectColor, StaticColor}"
  "deepest ties not broken by cells#visuals/visuals.cpp#(list[i].depth == list[best].depth && list[i].colormap_size > list[best].colormap_size))#0)"
  "the shallowest visual of a class#visuals/visuals.cpp#if (list[i].depth > list[best].depth ||#if (list[i].depth < list[best].depth ||"
  "gray prefers StaticGray when writable#visuals/visuals.cpp#int first = prefer_writable ? GrayScale : StaticGray;#int first = StaticGray;"
  "a visual id with trailing text#visuals/visuals.cpp#  if (end != text && only_blanks(end)) {#  if (end != text) {"
  "the throb bounces at 0.5#hack/animation.cpp#    if (value <= 0.6) {#    if (value <= 0.5) {"
  "the throb restarts at 0.6#hack/animation.cpp#      value = 0.7;#      value = 0.6;"
  "a colour step of twice the size#hack/animation.cpp#constexpr double initial_step = 0.005;#constexpr double initial_step = 0.01;"
  "a step pause of 10 ms#hack/animation.cpp#constexpr int64_t step_pause = 20000 * int64_t{1000};#constexpr int64_t step_pause = 10000 * int64_t{1000};"
  "least figure side 50#hack/animation.cpp#constexpr uint32_t least_size = 100;#constexpr uint32_t least_size = 50;"
  "a side of 100 gets a random part#hack/animation.cpp#return side > least_size ? least_size + draw % (side - least_size) : side;#return side >= least_size ? least_size + draw % (side - least_size + 1) : side;"
  "the figure at the top left#hack/animation.cpp#return side > size ? draw % (side - size) : 0;#return 0;"
  "the box not square#hack/animation.cpp#*size = candidate_width < candidate_height ? candidate_width : candidate_height;#*size = candidate_width;"
  "foreground equal to background kept#hack/animation.cpp#  if (foreground == background) {#  if (0) {"
  "lowPower makes no steps#hack/animation.cpp#      advance(a, (later < end ? later : end) - now);#      (void)later;"
  "lowPower steps 50 times a second#hack/animation.cpp#    } else if (a->low_power) {#    } else if (0) {"
  "intensity rounds#support/colour.cpp#return static_cast<unsigned short>(component * 65535.0);#return static_cast<unsigned short>(component * 65535.0 + 0.5);"
  "a negative hue not wrapped#support/colour.cpp#  if (h < 0) h += 360;#  (void)0;"
  "points beyond 16 bits not wrapped#support/spline.cpp#if (!(std::fabs(value) < 2147483648.0)) value = remainder_of_65536(value);#(void)0;"
  "tab is no blank#support/text.cpp#return c == ' ' || c == '\t' || c == '\n'#return c == ' ' || c == '\n'"
  "a digit limit off by one#support/text.cpp#(max_digits == 0 || digits < max_digits)#(max_digits == 0 || digits <= max_digits)"
  "a number at the limit refused#support/text.cpp#    if (number > limit) return 0;#    if (number >= limit) return 0;"
  "no digits is a number#support/text.cpp#  if (digits == 0) return 0;#  (void)0;"
  "upper-case hex refused#support/text.cpp#  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;#"
  "overlong UTF-8 taken#support/text.cpp#    if (p[1] < lead.low || p[1] > lead.high) return 0;#    if (p[1] < 0x80 || p[1] > 0xbf) return 0;"
  "delete written raw#support/text.cpp#return p[0] >= 0x20 && p[0] != 0x7f;#return p[0] >= 0x20;"
  "saturation not clamped above#support/colour.cpp#  if (saturation > 1.0) saturation = 1.0;#  (void)0;"
  "a negative hue not wrapped in hsv#support/colour.cpp#  if (h < 0.0) h += 6.0;#  (void)0;"
  "the seed without the microseconds#support/random.cpp#1001u * static_cast<uint32_t>(microseconds)#0u"
  "the lag of 24#support/random.cpp#rand_lag_index = (rand_write_index + 20) % 55;#rand_lag_index = (rand_write_index + 24) % 55;"
  "the seed replaces the table#support/random.cpp#  rand_state[0] += seed;#  rand_state[0] = seed;"
  "a draw not written back#support/random.cpp#  rand_state[rand_write_index] = sum;#  (void)0;"
  "the mix without the table#support/random.cpp#mix = 999u * mix + 1001u * rand_state[i - 1];#mix = 999u * mix;"
  "spline halfway at a third#support/spline.cpp#  *x = (x1 + x2) / 2;#  *x = (x1 + x1 + x2) / 3;"
  "flatness by the chord only#support/spline.cpp#return chord >= area * area;#return chord >= area;"
  # Caught by the tests of what covers the window, the input taken, the end of root mode,
  # the monitors within others, the stand-in with dontClearRoot and the nested traps.
  "made-up input on the root acted on#events/events.cpp#return takes_input(event->xany.window) && few_made_up(event);#return few_made_up(event);"
  "the stand-in's close request acted on#events/events.cpp#if (is_protocol(message, wm_delete_window_atom)) return takes_input(message->window);#if (is_protocol(message, wm_delete_window_atom)) return 1;"
  "a stop signal waits for the server#desktop/stop_signals.cpp#timer.it_value.tv_usec = stop_deadline_microseconds;#timer.it_value.tv_usec = 0;"
  "a monitor around others used#desktop/monitors.cpp#return without_enclosing(monitors, count);#return count;"
  "the stand-in keeps every figure#desktop/stand_in.cpp#stand_in.dont_clear ? wallpaper_for(display, stand_in.root, stand_in.window) : None;#None;"
  "a desktop window shown after it was listed not noticed#desktop/root_mode.cpp#    if (event->xmap.event == mode.root && mode.drawn != None)#    if (0)"
  "a late desktop type not noticed#desktop/root_mode.cpp#event->xproperty.atom == desktop_atom(net_wm_window_type)) &&#0) &&"
  "covered windows throb on#desktop/sight.cpp#const int covered = XEmptyRegion(shown);#const int covered = 0;"
  "translucent windows cover#desktop/sight.cpp#if (attributes.c_class != InputOutput || attributes.depth == 32) return;#if (attributes.c_class != InputOutput) return;"
  "faint windows cover#desktop/sight.cpp#(static_cast<unsigned long>(opacity) & 0xfffffffful) != 0xfffffffful)#0)"
  "shaped windows cover whole#desktop/sight.cpp#  if (!c.shape) {#  if (1) {"
  "the windows above the root taken for those above a window#desktop/sight.cpp#    if (parent == root || parent == None) break;#    if (parent == None) break;"
  "a restack not followed#desktop/sight.cpp#insert_at(list, sibling == None ? 0 : index_of(list, sibling) + 1, moved);#insert_at(list, list->count, moved);"
  "the compositor's overlay covers#desktop/sight.cpp#  if (!c->listed) return;#  (void)0;"
  "the root not given back at exit#desktop/root_mode.cpp#if (!mode.given_back_at_exit || mode.connection_lost || mode.drawn == None) return;#return;"
  "traps that do not nest#shell/errors.cpp#for (int i = trap_depth - 1; i >= 0; i--)#for (int i = trap_depth - 1; i >= trap_depth - 1 && i >= 0; i--)"
  "a host under its child unsaid#desktop/sight.cpp#if (window == host_window) warn_of_covering_child(display, window);#(void)window;"
)

work=${MUTANTS_DIR:-$(mktemp -d)}
echo "mutants: scratch copy in $work" >&2
# The tracked files as they are now, uncommitted changes included.
mkdir -p "$work/src"
git ls-files -z | xargs -0 cp --parents -t "$work/src"
cmake -S "$work/src" -B "$work/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$work/build" -j "$(nproc)" >/dev/null

survivors=()
for mutant in "${mutants[@]}"; do
  IFS='#' read -r name file text replacement <<<"$mutant"
  if [ -n "${1:-}" ] && [[ $name != *"$1"* ]]; then continue; fi
  target=$work/src/$file
  cp "$target" "$work/original"
  if ! TEXT=$text REPLACEMENT=$replacement perl -0pi -e \
    's/\Q$ENV{TEXT}\E/$ENV{REPLACEMENT}/ or die "not found\n"' "$target"; then
    echo "mutants: $name: the text is not in $file; the list is out of date" >&2
    exit 1
  fi
  if ! cmake --build "$work/build" -j "$(nproc)" >"$work/build.log" 2>&1; then
    verdict="killed (does not build)"
  elif ctest --test-dir "$work/build" -j "$((2 * $(nproc)))" --timeout 300 >"$work/test.log" 2>&1; then
    verdict="SURVIVED"
    survivors+=("$name")
  else
    verdict="killed by $(grep -oE '[0-9]+ - [a-z_]+\.[A-Za-z0-9_/]+' "$work/test.log" | sed 's/^[0-9]* - //' | head -3 | tr '\n' ' ')"
  fi
  printf '%-42s %s\n' "$name" "$verdict"
  cp "$work/original" "$target"
done
cmake --build "$work/build" -j "$(nproc)" >/dev/null

if [ ${#survivors[@]} -gt 0 ]; then
  echo "mutants: ${#survivors[@]} survived: ${survivors[*]}"
  exit 1
fi
echo "mutants: none of the list survives"
