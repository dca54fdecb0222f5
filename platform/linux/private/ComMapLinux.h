// Private to the Linux backend: what only Linux's COM map has, its ports.conf's ignored lines and
// the roots it reads sysfs and device nodes from.
#pragma once

#include "platform/ComMap.h"

#include <string>
#include <vector>

namespace kqplatform
{

// The ignored lines of ports.conf; strFile gets the file's path, empty when there is none.
std::vector<CComMapProblem> ComMapConfProblems(std::string& strFile);

// The roots in which the automatic part looks for sysfs ("/sys") and device nodes ("/dev"), for
// the doctor's fixture trees and tests; null puts back the real one.
void ComMapSetRoots(const char* pszSysfsRoot, const char* pszDevRoot);
} // namespace kqplatform
