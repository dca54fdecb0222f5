// Private to the Linux backend: a whole file and a folder's names, as the map and the doctor's
// facts read sysfs, /dev, /proc and the udev rules.
#pragma once

#include <string>
#include <vector>

namespace kqplatform
{

// The whole file into strContent; false when it cannot be opened.
bool ReadWholeFile(const std::string& strPath, std::string& strContent);
// The whole file; empty when it cannot be opened.
std::string ReadWholeFile(const std::string& strPath);
// The names in a folder that do not begin with a dot, sorted; none when it cannot be opened.
std::vector<std::string> FolderNames(const std::string& strFolder);
} // namespace kqplatform
