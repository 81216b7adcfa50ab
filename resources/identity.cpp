// The program's name, class and resource database, which every room's messages and lookups
// use.
#include "resources/resources.h"

const char *app_name = nullptr;
// The hack's class until the toolkit reports the class it uses (the same text).
const char *app_class = nullptr;
XrmDatabase resource_db = nullptr;
