// A feature view reaching into the main window: the layer check must refuse it.
#include "main_window/main_view.h"
#include "widgets/result_grid.h"
