#include "windows/RecentRecordingsMenu.h"

#include "platform/IniFile.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

#include <utility>

namespace keln {

namespace {
constexpr const char* kGroup = "recent";
constexpr const char* kKey = "recordings";

// One spelling per file, so that the same recording opened two ways is listed once.
std::string normalised(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdString();
}
} // namespace

RecentRecordingsMenu::RecentRecordingsMenu(const DataFolder& folder, QMenu* parentMenu, QWidget* owner)
    : QObject(owner), m_folder(folder) {
    m_menu = new QMenu(QStringLiteral("最近打开的文件(&R)"), owner);
    m_menu->setObjectName(QStringLiteral("mnuRecent"));
    parentMenu->addMenu(m_menu);
    read();
    rebuild();
}

QStringList RecentRecordingsMenu::paths() const {
    QStringList list;
    for (const std::string& p : m_recent.paths())
        list << QString::fromStdString(p);
    return list;
}

void RecentRecordingsMenu::opened(const QString& path) {
    m_recent.add(normalised(path));
    write();
    rebuild();
}

void RecentRecordingsMenu::forget(const QString& path) {
    m_recent.remove(normalised(path));
    write();
    rebuild();
}

void RecentRecordingsMenu::read() {
    IniFile file;
    std::string error;
    if (!loadIniFile(m_folder.ownSettingsFile(), file, &error)) m_readError = QString::fromStdString(error);
    m_recent = RecentRecordings(file.list(kGroup, kKey));
}

QString RecentRecordingsMenu::takeReadError() {
    return std::exchange(m_readError, QString());
}

// The other groups of the file (the economic settings) stay as they are on the disk. A
// file that cannot be written costs only the list of the next start.
void RecentRecordingsMenu::write() {
    std::string error;
    if (!m_folder.ensureExists(&error)) return;
    updateIniFile(
        m_folder.ownSettingsFile(), [this](IniFile& file) { file.setList(kGroup, kKey, m_recent.paths()); },
        &error);
}

void RecentRecordingsMenu::rebuild() {
    m_menu->clear();
    int number = 1;
    for (const QString& path : paths()) {
        QString caption = path;
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* entry = m_menu->addAction(QStringLiteral("&%1 %2").arg(number).arg(caption));
        entry->setObjectName(QStringLiteral("mnuRecent(%1)").arg(number - 1));
        entry->setData(path);
        connect(entry, &QAction::triggered, this, [this, path] { Q_EMIT openRequested(path); });
        ++number;
    }
    m_menu->menuAction()->setEnabled(m_openAllowed && number > 1);
}

void RecentRecordingsMenu::setOpenAllowed(bool allowed) {
    m_openAllowed = allowed;
    m_menu->menuAction()->setEnabled(m_openAllowed && !m_recent.paths().empty());
}

} // namespace keln
