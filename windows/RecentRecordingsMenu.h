#pragma once

#include "app/RecentRecordings.h"
#include "platform/DataFolder.h"

#include <QObject>
#include <QString>

class QMenu;
class QWidget;

namespace keln {

// "最近打开的文件" of the File menu: the last five recordings opened, kept in the
// program's own settings file (keln.ini, group "recent"), never in Keln.dat.
class RecentRecordingsMenu : public QObject {
    Q_OBJECT
public:
    RecentRecordingsMenu(const DataFolder& folder, QMenu* parentMenu, QWidget* owner);

    QMenu* menu() const { return m_menu; }
    // A recording was opened: it goes to the top of the list and into the file.
    void opened(const QString& path);
    // A recording that is gone: out of the list and the file.
    void forget(const QString& path);
    QStringList paths() const;
    // Follows 打开: while a run holds it, the list cannot open anything either.
    void setOpenAllowed(bool allowed);
    // Why keln.ini could not be read when the list was read (the list is then empty),
    // once; empty when it was read or the reason was taken already.
    QString takeReadError();

Q_SIGNALS:
    void openRequested(const QString& path);

private:
    void read();
    void write();
    void rebuild();

    DataFolder m_folder;
    QMenu* m_menu;
    RecentRecordings m_recent;
    bool m_openAllowed = true;
    QString m_readError;
};

} // namespace keln
