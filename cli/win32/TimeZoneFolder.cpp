// Windows keeps its zones in the registry, not as TZif files: fixed offsets only.
#include "cli/TimeZone.h"

std::string TimeZoneFolder()
{
    return std::string();
}
