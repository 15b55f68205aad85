/*
 * Reads an instrument's serial line. open() turns a COM number into a device with
 * deviceForComPort, then opens it read-only at 9600 baud, 8 data bits, no parity, one stop bit and
 * no flow control. Arriving bytes go to bytesArrived. Port errors go to failed(), which emits lost
 * at most once for each successful open.
 */
#include "platform/SerialLink.h"

#include "platform/SerialPortMap.h"

namespace keln {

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
    // Stored before the lookup so that describe() and the messages name the port that was asked
    // for, even when no device is found.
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
        *message = QStringLiteral("无法打开串口%1：%2").arg(describe(), m_port.errorString()) + advice;
        return false;
    }
    m_lost = false;
    // Bytes queued before this open are dropped, so reading starts with what arrives from now on.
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
    const QString reason = m_port.errorString();
    Q_EMIT lost(reason);
}

} // namespace keln
