#include "platform/SerialPortMap.h"

#include "platform/DataFolder.h"

#include <QFile>
#include <QSerialPortInfo>
#include <QStringList>

#include <algorithm>

namespace keln {

QString deviceForComPort(int n, const DataFolder& folder) {
#ifdef _WIN32
    Q_UNUSED(folder);
    return QStringLiteral("COM%1").arg(n);
#else
    QFile map(QString::fromStdString(pathToUtf8(folder.portMapFile())));
    if (map.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QString key = QStringLiteral("COM%1").arg(n);
        while (!map.atEnd()) {
            const QString line = QString::fromUtf8(map.readLine()).trimmed();
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq > 0 && line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
                return line.mid(eq + 1).trimmed();
        }
    }
    QStringList devices;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        devices << info.systemLocation();
    std::sort(devices.begin(), devices.end());
    return n >= 1 && n <= devices.size() ? devices[n - 1] : QString();
#endif
}

} // namespace keln
