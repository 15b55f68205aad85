#pragma once

#include <QString>
#include <QStringList>

namespace keln {

class DataFolder;

// Which device "COMn" means. On Windows it is the port COMn itself. Elsewhere a line
// "COMn=/dev/..." in the data folder's ports.txt wins; otherwise it is the n-th serial
// device the system lists, sorted by its path. Empty when there is no such device.
QString deviceForComPort(int n, const DataFolder& folder);

// The devices of COM1..COMcount in one go: the system's port list is scanned once.
QStringList devicesForComPorts(int count, const DataFolder& folder);

} // namespace keln
