#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <vector>

class QWidget;

namespace keln {

struct FileDialogRequest {
    QString title;
    QString filter;        // e.g. "电动机经济运行(*.KLN)"
    QString defaultSuffix; // without the dot
    bool mustExist = false;
    bool confirmOverwrite = false;
    QString directory;
};

// Everything that waits for the user's answer: message boxes, yes/no questions and
// the file dialogs. The windows go through this so that tests can answer.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A modal box with an OK button only.
    virtual void message(QWidget* parent, const QString& title, const QString& text) = 0;
    // Yes and No buttons; true for Yes.
    virtual bool question(QWidget* parent, const QString& title, const QString& text) = 0;
    // The chosen file, or an empty text when the user cancelled.
    virtual QString openFileName(QWidget* parent, const FileDialogRequest& request) = 0;
    virtual QString saveFileName(QWidget* parent, const FileDialogRequest& request) = 0;
    // An existing folder (request.title and request.directory count), or an empty text.
    virtual QString folderName(QWidget* parent, const FileDialogRequest& request) = 0;
};

// The save dialog of an export: asks before replacing a file and adds suffix (without
// the dot) to a name typed without one; it opens on directory (a folder or a proposed
// file), the system's choice when empty. The chosen file, or an empty text.
QString askSaveFileName(Dialogs& dialogs, QWidget* parent, const QString& title, const QString& filter,
                        const QString& suffix, const QString& directory = {});

class QtDialogs : public Dialogs {
public:
    void message(QWidget* parent, const QString& title, const QString& text) override;
    bool question(QWidget* parent, const QString& title, const QString& text) override;
    QString openFileName(QWidget* parent, const FileDialogRequest& request) override;
    QString saveFileName(QWidget* parent, const FileDialogRequest& request) override;
    QString folderName(QWidget* parent, const FileDialogRequest& request) override;
};

// Answers from a script and remembers what was asked, for tests.
class ScriptedDialogs : public Dialogs {
public:
    struct Shown {
        enum class Kind { Message, Question, Open, Save, Folder };
        Kind kind;
        QString title;
        QString text; // the message or question; the filter for file dialogs
        FileDialogRequest request;
    };

    void answerQuestion(bool yes) { m_questionAnswers.push_back(yes); }
    // File and folder dialogs take these in turn; an empty name answers as a cancelled dialog.
    void answerFileName(const QString& name) { m_fileAnswers.push_back(name); }

    const std::vector<Shown>& shown() const { return m_shown; }
    QStringList messages() const; // texts of the message boxes shown, in order
    void forget() { m_shown.clear(); }

    void message(QWidget* parent, const QString& title, const QString& text) override;
    bool question(QWidget* parent, const QString& title, const QString& text) override;
    QString openFileName(QWidget* parent, const FileDialogRequest& request) override;
    QString saveFileName(QWidget* parent, const FileDialogRequest& request) override;
    QString folderName(QWidget* parent, const FileDialogRequest& request) override;

private:
    QString nextFileName();
    std::deque<bool> m_questionAnswers;
    std::deque<QString> m_fileAnswers;
    std::vector<Shown> m_shown;
};

} // namespace keln
