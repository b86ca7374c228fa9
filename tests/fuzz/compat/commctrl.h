// Stands in for the system's commctrl.h in the native build: what the parsers use of it is in win32compat.h.
#include "win32compat.h"
