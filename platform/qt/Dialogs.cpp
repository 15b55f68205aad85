/*
 * Implements Dialogs twice. QtDialogs shows real modal Qt boxes and file dialogs with Chinese
 * button captions. ScriptedDialogs records every request in m_shown and answers from queues that
 * the test fills beforehand. askSaveFileName builds the request used by exports and works with
 * either one.
 */
#include "platform/qt/Dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace keln {

QString askSaveFileName(Dialogs& dialogs, QWidget* parent, const QString& title, const QString& filter,
                        const QString& suffix, const QString& directory) {
    FileDialogRequest request;
    request.title = title;
    request.filter = filter;
    request.defaultSuffix = suffix;
    // Asks before an existing file is replaced; mustExist stays false, so a new name can be typed.
    request.confirmOverwrite = true;
    request.directory = directory;
    return dialogs.saveFileName(parent, request);
}

// The buttons carry Chinese captions whether or not Qt's own translations are installed.
void QtDialogs::message(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.exec();
}

bool QtDialogs::question(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
    // Yes is the default, so Enter answers Yes; &Y and &N give the buttons their Alt shortcuts.
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

namespace {
QString runFileDialog(QWidget* parent, const FileDialogRequest& request, QFileDialog::AcceptMode mode) {
    QFileDialog dialog(parent, request.title, request.directory, request.filter);
    dialog.setAcceptMode(mode);
    dialog.setDefaultSuffix(request.defaultSuffix);
    // mustExist limits the choice to existing files. confirmOverwrite is passed inverted because
    // Qt's option turns the check off.
    dialog.setFileMode(request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    // A cancelled dialog, or one with nothing selected, gives an empty text; otherwise the result
    // is the first selected file.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().first();
}
} // namespace

QString QtDialogs::openFileName(QWidget* parent, const FileDialogRequest& request) {
    return runFileDialog(parent, request, QFileDialog::AcceptOpen);
}

QString QtDialogs::saveFileName(QWidget* parent, const FileDialogRequest& request) {
    return runFileDialog(parent, request, QFileDialog::AcceptSave);
}

QString QtDialogs::folderName(QWidget* parent, const FileDialogRequest& request) {
    // Only the title and the directory are used; the filter, the suffix and the flags play no part
    // here.
    return QFileDialog::getExistingDirectory(parent, request.title, request.directory);
}

QStringList ScriptedDialogs::messages() const {
    QStringList texts;
    for (const Shown& s : m_shown)
        if (s.kind == Shown::Kind::Message) texts << s.text;
    return texts;
}

void ScriptedDialogs::message(QWidget*, const QString& title, const QString& text) {
    m_shown.push_back({Shown::Kind::Message, title, text, {}});
}

bool ScriptedDialogs::question(QWidget*, const QString& title, const QString& text) {
    m_shown.push_back({Shown::Kind::Question, title, text, {}});
    // The question is recorded either way; with no scripted answer left, it counts as answered No.
    if (m_questionAnswers.empty()) return false;
    const bool yes = m_questionAnswers.front();
    m_questionAnswers.pop_front();
    return yes;
}

QString ScriptedDialogs::nextFileName() {
    // Open, save and folder dialogs share this one queue and take answers in the order they are
    // asked. Once the queue is empty, each one answers as cancelled.
    if (m_fileAnswers.empty()) return QString();
    QString name = m_fileAnswers.front();
    m_fileAnswers.pop_front();
    return name;
}

QString ScriptedDialogs::openFileName(QWidget*, const FileDialogRequest& request) {
    m_shown.push_back({Shown::Kind::Open, request.title, request.filter, request});
    return nextFileName();
}

QString ScriptedDialogs::saveFileName(QWidget*, const FileDialogRequest& request) {
    m_shown.push_back({Shown::Kind::Save, request.title, request.filter, request});
    return nextFileName();
}

QString ScriptedDialogs::folderName(QWidget*, const FileDialogRequest& request) {
    // A folder request has no filter, so the text recorded for it stays empty.
    m_shown.push_back({Shown::Kind::Folder, request.title, {}, request});
    return nextFileName();
}

} // namespace keln
