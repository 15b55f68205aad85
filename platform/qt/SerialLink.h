#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

namespace keln {

class DataFolder;

// The instrument's serial line: 9600 baud, 8 data bits, no parity, one stop bit,
// opened for reading only (nothing is ever sent to the instrument).
class SerialLink : public QObject {
    Q_OBJECT
public:
    explicit SerialLink(QObject* parent = nullptr);

    // Opens "COMn" as the data folder's port map says and throws away bytes left from
    // before. False with a Chinese message naming the port and the system's reason.
    bool open(int comPort, const DataFolder& folder, QString* message);
    void close();
    bool isOpen() const { return m_port.isOpen(); }

    // "COM1" and the device it stands for, e.g. "COM1（/dev/ttyUSB0）".
    QString describe() const;
    // Why the port failed, in Chinese for the user, with the system's own text after it
    // for support. The kinds come from the port; whether the device may be read tells
    // a port held by another program from one the user may not use.
    static QString reason(QSerialPort::SerialPortError kind, bool wasOpen, bool deviceReadable,
                          const QString& systemText);
    // Every byte received and not yet taken.
    QByteArray readAll() { return m_port.readAll(); }

Q_SIGNALS:
    void bytesArrived();
    // The line went away while open (an adapter pulled out, say). What was received
    // before can still be taken with readAll(); then close the link.
    void lost(const QString& reason);

private:
    void failed(QSerialPort::SerialPortError error);

    QSerialPort m_port;
    int m_comPort = 0;
    QString m_device;
    bool m_lost = false;
};

} // namespace keln
