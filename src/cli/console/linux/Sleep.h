// The pace's sleep on Linux: the system's call behind a pointer, so that a test can play a
// system that refuses it.
#pragma once

#include <time.h>

namespace vesk::cli::platform {

using TNanosleep = int (*)(clockid_t, int, const timespec*, timespec*);
extern TNanosleep Nanosleep;

}  // namespace vesk::cli::platform
