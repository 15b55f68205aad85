#include "platform/qt/SerialLink.h"

#include "platform/qt/SerialPortMap.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace keln {

namespace {
bool readable(const QString& device) {
#ifdef _WIN32
    // A port held by another program answers "access denied"; there is nothing else to check.
    Q_UNUSED(device);
    return true;
#else
    // A bare name stands for the device in /dev, as the serial port takes it.
    const QString path = device.startsWith(QLatin1Char('/')) ? device : QStringLiteral("/dev/") + device;
    return ::access(path.toLocal8Bit().constData(), R_OK) == 0;
#endif
}
} // namespace

QString SerialLink::reason(QSerialPort::SerialPortError kind, bool wasOpen, bool deviceReadable,
                           const QString& systemText) {
    QString why;
    switch (kind) {
    case QSerialPort::PermissionError:
        why = deviceReadable ? QStringLiteral("串口正被其它程序占用")
                             : QStringLiteral("没有使用这个串口的权限");
        break;
    case QSerialPort::DeviceNotFoundError:
        why = wasOpen ? QStringLiteral("串口设备已被拔出或断开") : QStringLiteral("系统中没有这个串口设备");
        break;
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
    case QSerialPort::UnknownError:
        // Once open, a port that can no longer be read has mostly been pulled out.
        why = wasOpen ? QStringLiteral("串口设备已被拔出或断开") : QStringLiteral("串口设备不可用");
        break;
    case QSerialPort::UnsupportedOperationError:
        why = QStringLiteral("这个设备不能用作串口");
        break;
    default:
        why = QStringLiteral("串口出错");
        break;
    }
    return systemText.isEmpty() ? why + QStringLiteral("。")
                                : QStringLiteral("%1。（系统信息：%2）").arg(why, systemText);
}

SerialLink::SerialLink(QObject* parent) : QObject(parent) {
    connect(&m_port, &QSerialPort::readyRead, this, &SerialLink::bytesArrived);
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialLink::failed);
}

QString SerialLink::describe() const {
    return m_device.isEmpty() ? QStringLiteral("COM%1").arg(m_comPort)
                              : QStringLiteral("COM%1（%2）").arg(m_comPort).arg(m_device);
}

bool SerialLink::open(int comPort, const DataFolder& folder, QString* message) {
    close();
    m_comPort = comPort;
    m_device = deviceForComPort(comPort, folder);
    const QString advice = QStringLiteral("\n请检查仪器的连接，或在[设置]-[选项]中选择其它串口。");
    if (m_device.isEmpty()) {
        *message = QStringLiteral("找不到串口COM%1：系统中没有这个串口。").arg(comPort) + advice;
        return false;
    }
    m_port.clearError();
    m_port.setPortName(m_device);
    m_port.setBaudRate(QSerialPort::Baud9600);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port.open(QIODevice::ReadOnly)) {
        *message =
            QStringLiteral("无法打开串口%1：%2")
                .arg(describe(), reason(m_port.error(), false, readable(m_device), m_port.errorString())) +
            advice;
        return false;
    }
    m_lost = false;
    m_port.clear(QSerialPort::Input);
    m_port.readAll();
    return true;
}

void SerialLink::close() {
    if (m_port.isOpen()) m_port.close();
}

void SerialLink::failed(QSerialPort::SerialPortError error) {
    // Errors while opening are reported by open(); once open, any error but a timeout
    // means the line can no longer be read.
    if (!m_port.isOpen() || m_lost || error == QSerialPort::NoError || error == QSerialPort::TimeoutError)
        return;
    m_lost = true;
    Q_EMIT lost(reason(error, true, readable(m_device), m_port.errorString()));
}

} // namespace keln
