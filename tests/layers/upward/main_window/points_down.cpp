// The main window presents the feature views: allowed.
#include "plan/velmora_explain_view.h"
#include "widgets/symbol_icons.h"
