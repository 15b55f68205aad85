#pragma once

#include "platform/qt/Dialogs.h"

#include <QObject>
#include <QString>

namespace keln {

class MainWindow;

// The File menu's commands: which recording is current and copies of it. Each command
// either completes or, when it is cancelled or fails, leaves the program as it was.
class FileCommands : public QObject {
    Q_OBJECT
public:
    explicit FileCommands(MainWindow& mainWindow);

    enum class Kind { Open, Save, SaveAs };
    // The file dialog each command shows; dialogs open in directory.
    static FileDialogRequest dialogRequest(Kind kind, const QString& directory);

    // Each returns true when the command completed, false when it was cancelled or
    // refused (the user has then been told why).
    bool Open();
    // Open without the file dialog: a recording named on the command line.
    bool openFile(const QString& fileName);
    void Close();
    bool Save(); // also offered at the end of a reception run
    bool SaveAs();

Q_SIGNALS:
    // A recording was opened and is current now (by the dialog, by name or dropped).
    void recordingOpened(const QString& fileName);

private:
    QString dialogDirectory() const;
    void makeCurrent(const QString& fileName);
    void reportError(const QString& text);

    MainWindow& m_mainWindow;
};

inline constexpr const char* kFileErrorTitle = "操作错误警告！！！";

} // namespace keln
