// Qt's lower-case header names are Qt too: refused in the protocol core.
#include <qstring.h>
#include <queue>
