#pragma once

#include <QString>

namespace keln {

class DataFolder;

// Which device "COMn" means. On Windows it is the port COMn itself. Elsewhere a line
// "COMn=/dev/..." in the data folder's ports.txt wins; otherwise it is the n-th serial
// device the system lists, sorted by its path. Empty when there is no such device.
QString deviceForComPort(int n, const DataFolder& folder);

} // namespace keln
