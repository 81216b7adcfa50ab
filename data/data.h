// What the package installs beside the program for desktops and the X Toolkit: the launcher
// entry, the AppStream metainfo, the app-defaults file and the icons. The last two are made at
// build time by the tools here, from the program's own default lines and figure code, so that
// they cannot differ from what the program does.
//
// Tools: make_app_defaults (app_defaults.cpp) writes the app-defaults file, make_icons
// (icons.cpp) the icons.
#pragma once
