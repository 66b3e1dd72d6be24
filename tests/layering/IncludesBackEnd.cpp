// Compiled with the core's include path only, this must fail: the core cannot see a back end.
#include "linux/store/SqliteRegistry.h"
