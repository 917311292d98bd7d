// The local calendar on Windows. See local_time.h.
#include "local_time.h"

namespace mirel {

void local_calendar(std::time_t time, std::tm& tm) { localtime_s(&tm, &time); }

}  // namespace mirel
