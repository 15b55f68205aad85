/*
 * Maps a COM number to a serial device name. On Windows the name is COMn itself. Elsewhere the
 * port map file in the data folder is read first, and only a port it leaves out falls back to the
 * system's serial devices sorted by path, where COM1 is the first.
 */
#include "platform/SerialPortMap.h"

#include "platform/DataFolder.h"

#include <QFile>
#include <QSerialPortInfo>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace keln {

namespace {

#ifndef _WIN32
// The line "COMn=..." of the port map file, or nothing.
std::optional<QString> mappedDevice(int n, const DataFolder& folder) {
    QFile map(QString::fromStdString(pathToUtf8(folder.portMapFile())));
    if (map.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QString key = QStringLiteral("COM%1").arg(n);
        while (!map.atEnd()) {
            const QString line = QString::fromUtf8(map.readLine()).trimmed();
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            // eq > 0 skips a line without '=' and a line that starts with it. The key matches
            // ignoring case and surrounding spaces, and the first matching line wins. A line
            // "COM3=" yields an empty device, which deviceForComPort returns as it is, without
            // falling back.
            if (eq > 0 && line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
                return line.mid(eq + 1).trimmed();
        }
    }
    return std::nullopt;
}

QStringList systemDevices() {
    QStringList devices;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        devices << info.systemLocation();
    // Sorted as text, so /dev/ttyUSB10 comes before /dev/ttyUSB2.
    std::sort(devices.begin(), devices.end());
    return devices;
}
#endif

} // namespace

QString deviceForComPort(int n, const DataFolder& folder) {
#ifdef _WIN32
    Q_UNUSED(folder);
    return QStringLiteral("COM%1").arg(n);
#else
    if (const auto mapped = mappedDevice(n, folder)) return *mapped;
    const QStringList devices = systemDevices();
    return n >= 1 && n <= devices.size() ? devices[n - 1] : QString();
#endif
}

QStringList devicesForComPorts(int count, const DataFolder& folder) {
    QStringList result;
#ifdef _WIN32
    Q_UNUSED(folder);
    for (int n = 1; n <= count; ++n)
        result << QStringLiteral("COM%1").arg(n);
#else
    std::optional<QStringList> devices; // scanned only when the map file leaves a port out
    for (int n = 1; n <= count; ++n) {
        if (const auto mapped = mappedDevice(n, folder)) {
            result << *mapped;
            continue;
        }
        // The system is scanned at most once per call, and only if some port is not mapped; the
        // map file is read again for each port.
        if (!devices) devices = systemDevices();
        result << (n <= devices->size() ? (*devices)[n - 1] : QString());
    }
#endif
    return result;
}

} // namespace keln
