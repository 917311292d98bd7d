// The local calendar on POSIX systems. See local_time.h.
#include "local_time.h"

namespace mirel {

void local_calendar(std::time_t time, std::tm& tm) { localtime_r(&time, &tm); }

}  // namespace mirel
