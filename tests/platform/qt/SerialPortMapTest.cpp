#include "platform/DataFolder.h"
#include "platform/qt/SerialPortMap.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace keln {
namespace {

TEST(SerialPortMap, PortsFileWins) {
    test::TempDir dir;
    std::ofstream(dir / "ports.txt") << "# demo\nCOM1=/dev/pts/7\n com3 = /dev/ttyUSB0 \nbroken line\n";
    const DataFolder folder(dir.path());
    EXPECT_EQ(deviceForComPort(1, folder), QStringLiteral("/dev/pts/7"));
    EXPECT_EQ(deviceForComPort(3, folder), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(deviceForComPort(99, folder), QString()); // no such line and no 99th device

    const QStringList all = devicesForComPorts(8, folder);
    ASSERT_EQ(all.size(), 8);
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(all[n - 1], deviceForComPort(n, folder)) << n;
}

} // namespace
} // namespace keln
