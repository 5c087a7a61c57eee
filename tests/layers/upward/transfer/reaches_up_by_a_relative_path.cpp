// A feature view reaching the main window through a path relative to its own folder: refused.
#include "../main_window/main_view.h"
// Its own folder, reached the same way: allowed.
#include "./dump_file.h"
