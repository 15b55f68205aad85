#include "platform/DataFolder.h"
#include "platform/qt/SerialPortMap.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace keln {
namespace {

// On Linux a line of the data folder's ports.txt names COMn's device; on Windows COMn is
// the port itself, whatever the file says.
TEST(SerialPortMap, ThePortsFileNamesTheDeviceOnLinuxOnly) {
    test::TempDir dir;
    std::ofstream(dir / "ports.txt") << "# demo\nCOM1=/dev/pts/7\n com3 = /dev/ttyUSB0 \nbroken line\n";
    const DataFolder folder(dir.path());
#ifdef _WIN32
    EXPECT_EQ(deviceForComPort(1, folder), QStringLiteral("COM1"));
    EXPECT_EQ(deviceForComPort(3, folder), QStringLiteral("COM3"));
    EXPECT_EQ(deviceForComPort(99, folder), QStringLiteral("COM99"));
#else
    EXPECT_EQ(deviceForComPort(1, folder), QStringLiteral("/dev/pts/7"));
    EXPECT_EQ(deviceForComPort(3, folder), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(deviceForComPort(99, folder), QString()); // no such line and no 99th device
#endif

    const QStringList all = devicesForComPorts(8, folder);
    ASSERT_EQ(all.size(), 8);
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(all[n - 1], deviceForComPort(n, folder)) << n;
}

} // namespace
} // namespace keln
