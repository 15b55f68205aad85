#include "platform/DataFolder.h"
#include "platform/qt/SerialLink.h"
#include "support/PseudoTerminal.h"
#include "support/TempDir.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <fstream>

namespace keln {
namespace {

TEST(SerialLinkReason, ChineseReasonForEachKindThenTheSystemsText) {
    using E = QSerialPort;
    struct Case {
        QSerialPort::SerialPortError kind;
        bool wasOpen, readable;
        const char* expected;
    };
    const Case cases[] = {
        {E::PermissionError, false, true, "串口正被其它程序占用"},
        {E::PermissionError, false, false, "没有使用这个串口的权限"},
        {E::DeviceNotFoundError, false, true, "系统中没有这个串口设备"},
        {E::DeviceNotFoundError, true, true, "串口设备已被拔出或断开"},
        {E::ResourceError, true, true, "串口设备已被拔出或断开"},
        {E::ReadError, true, true, "串口设备已被拔出或断开"},
        {E::UnknownError, true, true, "串口设备已被拔出或断开"},
        {E::UnknownError, false, true, "串口设备不可用"},
        {E::UnsupportedOperationError, false, true, "这个设备不能用作串口"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SerialLink::reason(c.kind, c.wasOpen, c.readable, QStringLiteral("Unknown error")),
                  QString::fromUtf8(c.expected) + QStringLiteral("。（系统信息：Unknown error）"))
            << c.expected;
    EXPECT_EQ(SerialLink::reason(E::ResourceError, true, true, QString()),
              QStringLiteral("串口设备已被拔出或断开。"));
}

class SerialLinkTest : public ::testing::Test {
protected:
    // The tests that need the line itself: a pseudo-terminal as COM1.
    void skipWithoutPseudoTerminal() {
#ifdef _WIN32
        GTEST_SKIP() << test::kNoPseudoTerminal;
#endif
    }
    void mapCom1To(const std::string& device) {
        std::ofstream(dir / "ports.txt") << "COM1=" << device << "\n";
    }

    test::TempDir dir;
    DataFolder folder{dir.path()};
    test::PseudoTerminal pty;
};

TEST_F(SerialLinkTest, PortHeldByAnotherIsCalledOccupied) {
    skipWithoutPseudoTerminal();
    if (IsSkipped()) return;
    mapCom1To(pty.slavePath());
    SerialLink holder, second;
    QString message;
    ASSERT_TRUE(holder.open(1, folder, &message)) << message.toStdString();
    EXPECT_FALSE(second.open(1, folder, &message));
    EXPECT_TRUE(
        message.startsWith(QStringLiteral("无法打开串口COM1（%1）：串口正被其它程序占用。（系统信息：")
                               .arg(QString::fromStdString(pty.slavePath()))))
        << message.toStdString();
}

TEST_F(SerialLinkTest, MissingDeviceIsNamedSo) {
#ifdef _WIN32
    const int port = 99; // COMn is the port itself on Windows: one no machine here has
#else
    const int port = 1;
    mapCom1To((dir / "ttyUSB9").string());
#endif
    SerialLink link;
    QString message;
    EXPECT_FALSE(link.open(port, folder, &message));
    EXPECT_TRUE(message.contains(QStringLiteral("：系统中没有这个串口设备。（系统信息：")))
        << message.toStdString();
}

TEST_F(SerialLinkTest, DeviceGoneWhileOpenIsCalledRemoved) {
    skipWithoutPseudoTerminal();
    if (IsSkipped()) return;
    mapCom1To(pty.slavePath());
    SerialLink link;
    QSignalSpy lost(&link, &SerialLink::lost);
    QString message;
    ASSERT_TRUE(link.open(1, folder, &message)) << message.toStdString();
    pty.closeMaster();
    ASSERT_TRUE(lost.wait(30000));
    EXPECT_TRUE(lost[0][0].toString().startsWith(QStringLiteral("串口设备已被拔出或断开。")))
        << lost[0][0].toString().toStdString();
}

} // namespace
} // namespace keln
