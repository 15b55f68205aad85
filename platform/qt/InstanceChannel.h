#pragma once

#include "platform/DataFolder.h"

#include <QObject>
#include <QString>

class QLocalServer;

namespace keln {

// The running copy's door for later starts of the program on the same data folder: a
// later start (a double-click on a recording in the file manager) hands its recording
// over and ends, and the running copy opens it. Only the copy holding the folder's lock
// listens, so a door left behind by a copy that crashed is taken over safely.
class InstanceChannel : public QObject {
    Q_OBJECT
public:
    explicit InstanceChannel(const DataFolder& folder, QObject* parent = nullptr);

    // Opens the door; false with the system's reason in *error when it cannot.
    bool listen(QString* error = nullptr);

    // From a later start: hands the file (absolute path) to the copy running on the
    // folder. True once that copy has taken it.
    static bool handOver(const DataFolder& folder, const QString& file, int timeoutMs = 5000);

    // The door's name for the folder: the same folder, the same name.
    static QString nameFor(const DataFolder& folder);

Q_SIGNALS:
    // A later start asks for the file to be opened.
    void openRequested(const QString& file);

private:
    void accept();

    QString m_name;
    QLocalServer* m_server = nullptr;
};

} // namespace keln
