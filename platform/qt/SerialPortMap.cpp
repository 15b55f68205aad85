#include "platform/qt/SerialPortMap.h"

#include "platform/AtomicFile.h"
#include "platform/DataFolder.h"

#include <QSerialPortInfo>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace keln {

namespace {

#ifndef _WIN32
// The line "COMn=..." of the port map file, or nothing.
std::optional<QString> mappedDevice(int n, const DataFolder& folder) {
    // Read as the program's other files are: a pipe in its place would block QFile.
    std::string bytes;
    if (!readWholeFile(folder.portMapFile(), bytes, nullptr)) return std::nullopt;
    const QString key = QStringLiteral("COM%1").arg(n);
    for (const QString& text : QString::fromUtf8(bytes).split(QLatin1Char('\n'))) {
        const QString line = text.trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1).trimmed();
    }
    return std::nullopt;
}

QStringList systemDevices() {
    QStringList devices;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        devices << info.systemLocation();
    std::sort(devices.begin(), devices.end());
    return devices;
}
#endif

// COMn's device; the system's ports are listed once, and only when the map file
// leaves a port out.
QString resolveComPort(int n, const DataFolder& folder, std::optional<QStringList>& devices) {
#ifdef _WIN32
    Q_UNUSED(folder);
    Q_UNUSED(devices);
    return QStringLiteral("COM%1").arg(n);
#else
    if (const auto mapped = mappedDevice(n, folder)) return *mapped;
    if (!devices) devices = systemDevices();
    return n >= 1 && n <= devices->size() ? (*devices)[n - 1] : QString();
#endif
}

} // namespace

QString deviceForComPort(int n, const DataFolder& folder) {
    std::optional<QStringList> devices;
    return resolveComPort(n, folder, devices);
}

QStringList devicesForComPorts(int count, const DataFolder& folder) {
    std::optional<QStringList> devices;
    QStringList result;
    for (int n = 1; n <= count; ++n)
        result << resolveComPort(n, folder, devices);
    return result;
}

} // namespace keln
