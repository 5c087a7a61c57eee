// One feature view including another: refused.
#include "admin/velmora_admin_page.h"
