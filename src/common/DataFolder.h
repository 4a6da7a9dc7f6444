#pragma once

#include <string>

namespace gs {

// The folder that holds the program's data (the Samples folder, the pointer files, the skin).
// Beside the executable when any of them is there (a build folder, a portable copy); otherwise
// share/gridsleuth beside the executable's folder (an installed copy) when that folder exists;
// otherwise beside the executable, where a missing file is simply not found.
std::string DataFolder(const std::string& executableFolder);

} // namespace gs
