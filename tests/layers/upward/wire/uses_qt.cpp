// The protocol core uses no Qt outside its runner: refused.
#include <QString>
#include <string>
