/* The public headers must compile as C, with their layout assertions. */
#include "stowlark/stowlark_api.h"
#include "stowlark/stowlark_plugin.h"
