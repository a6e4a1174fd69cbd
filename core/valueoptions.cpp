/*
 * Holds the one shared set of value switches, starting from the declared defaults.
 */
#include "core/valueoptions.h"

tValueOptions ValueOptions;
