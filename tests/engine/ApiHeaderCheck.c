/* The public header must compile as C, with its layout assertions. */
#include "stowlark/stowlark_api.h"
