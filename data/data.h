// What the package installs beside the program for desktops and the X Toolkit: the launcher
// entry, the AppStream metainfo and the app-defaults file, the last made at build time from
// the program's own default lines, so that it cannot differ from what the program merges.
//
// Tools: make_app_defaults (app_defaults.cpp) writes the app-defaults file.
#pragma once
