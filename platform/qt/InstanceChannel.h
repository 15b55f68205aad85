#pragma once

#include "platform/DataFolder.h"

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;
class QTimer;

namespace keln {

// The running copy's door for later starts of the program on the same data folder: a
// later start (a double-click on a recording in the file manager) hands its recording
// over and ends, and the running copy opens it. Only the copy holding the folder's lock
// listens, so a door left behind by a copy that crashed is taken over safely.
//
// The door is reachable by the user alone: on Linux and other Unix systems it lies in
// the user's runtime folder ($XDG_RUNTIME_DIR) or else in a folder of the user's own
// (mode 0700, not a link) in the temporary folder, and both ends check that the other
// runs as the same user; on Windows it is a named pipe open to the user alone. A request
// is the file's exact path (see HandOverRequest.h); one that is too long, not absolute,
// or not complete within a few seconds is refused and its client dropped.
class InstanceChannel : public QObject {
    Q_OBJECT
public:
    explicit InstanceChannel(const DataFolder& folder, QObject* parent = nullptr);
    ~InstanceChannel() override;

    // Opens the door; false with the reason, in Chinese, in *error when it cannot. Once
    // open, the door opens again by itself when the system closes it (too many files
    // open, say).
    bool listen(QString* error = nullptr);
    bool isListening() const;

    // From a later start: hands the file (absolute path) to the copy running on the
    // folder. True once that copy has taken it.
    static bool handOver(const DataFolder& folder, const QString& file, int timeoutMs = 5000);

    // The door's name for the folder: the same folder, the same name. On Unix the full
    // path of the socket; empty, with the reason in *error, when there is no place for
    // it that only the user can reach.
    static QString nameFor(const DataFolder& folder, QString* error = nullptr);

    // Whether the other end of a connected local socket runs as this program's user
    // (always true where the system cannot tell; the door then admits the user alone).
    static bool peerIsThisUser(qintptr descriptor);

    // A client that has not sent its whole request by then is dropped.
    static constexpr int kIdleMs = 3000;
    // Clients served at once; more are turned away until one is done.
    static constexpr int kMaxClients = 16;

Q_SIGNALS:
    // A later start asks for the file to be opened.
    void openRequested(const QString& file);

private:
    void accept();
    void read(QLocalSocket* socket);
    void listenAgain();

    QString m_name;
    QString m_nameError;
    QLocalServer* m_server = nullptr;
    QTimer* m_watch = nullptr;
    int m_clients = 0;
    bool m_wanted = false;
};

} // namespace keln
