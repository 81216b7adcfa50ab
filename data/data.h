// What the package installs beside the program for desktops and the X Toolkit: the launcher
// entry, the AppStream metainfo, the user unit of root mode, the app-defaults file and the
// icons. The last two are made at build time by the tools here, from the program's own default
// lines and figure code, so that they cannot differ from what the program does:
// make_app_defaults (app_defaults.cpp) and make_icons (icons.cpp).
#pragma once
