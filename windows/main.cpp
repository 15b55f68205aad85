#include "app/AppState.h"
#include "platform/AtomicFile.h"
#include "platform/ConsoleOutput.h"
#include "platform/DataFolder.h"
#include "platform/DataFolderLock.h"
#include "platform/MemoryReuse.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/InstanceChannel.h"
#include "platform/qt/TerminationSignals.h"
#include "windows/FileCommands.h"
#include "windows/MainWindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace {

// The program's options, described once for the early look at --help and --version
// and for the full reading.
struct Options {
    QCommandLineParser parser;
    QCommandLineOption help = parser.addHelpOption();
    QCommandLineOption version = parser.addVersionOption();
    QCommandLineOption dataDir{
        QStringList{QStringLiteral("data-dir")},
        QStringLiteral("数据文件夹（默认 %1）")
            .arg(QString::fromStdString(keln::pathToUtf8(keln::DataFolder::defaultDirectory()))),
        QStringLiteral("DIR")};

    Options() {
        parser.setApplicationDescription(QStringLiteral("KELN 电动机经济运行测试仪 辅助软件"));
        parser.addOption(dataDir);
        parser.addPositionalArgument(QStringLiteral("FILE.KLN"),
                                     QStringLiteral("打开这个记录文件（同 文件 > 打开）"),
                                     QStringLiteral("[FILE.KLN]"));
    }
};

// Text of the program's own on standard output or error, for a start from a console, a
// terminal or a script: in UTF-8, as keln-cli writes, and to a Windows console as such (the
// ANSI code page of most systems has no Chinese).
void print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    keln::writeText(stream, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

void printError(const QString& text) {
    print(stderr, text + QLatin1Char('\n'));
}

#ifdef _WIN32
// A windowed program gets no console of its own. Started from one (cmd, PowerShell), it
// writes into its parent's; what the caller redirected into a file or a pipe stays there.
// False where standard output leads nowhere (a start by a double-click).
bool writeIntoTheParentsConsole() {
    const auto redirected = [](DWORD which) {
        const HANDLE handle = GetStdHandle(which);
        return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
    };
    const bool out = redirected(STD_OUTPUT_HANDLE), err = redirected(STD_ERROR_HANDLE);
    if ((out && err) || !AttachConsole(ATTACH_PARENT_PROCESS)) return out;
    if (!out) std::freopen("CONOUT$", "w", stdout);
    if (!err) std::freopen("CONOUT$", "w", stderr);
    return true;
}
#endif

// --help and --version print and end the program before the window system starts,
// so that they work without a display.
void answerWithoutDisplay(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    Options options;
    options.parser.parse(arguments); // mistakes are reported by the full reading
    const bool version = options.parser.isSet(options.version);
    if (!version && !options.parser.isSet(options.help) && !options.parser.isSet(QStringLiteral("help-all")))
        return;
    QCoreApplication console(argc, argv);
#ifdef _WIN32
    // Started by a double-click, Qt shows the text in a message box.
    if (!writeIntoTheParentsConsole()) {
        options.parser.process(console); // shows, then ends the program
        std::exit(EXIT_SUCCESS);
    }
#endif
    // Printed here rather than by Qt, which writes in the ANSI code page on Windows. --help-all
    // would add only Qt's options for the QML debugger, which this program has no use for.
    print(stdout, version ? QCoreApplication::applicationName() + QLatin1Char(' ') +
                                QCoreApplication::applicationVersion() + QLatin1Char('\n')
                          : options.parser.helpText());
    std::exit(EXIT_SUCCESS);
}

// A start that cannot go on: the message box, and the same text on standard error for
// a start from a terminal or a script.
int refuseStart(const QString& text) {
    printError(text);
    keln::QtDialogs().message(nullptr, QStringLiteral("错误警告！！！"), text);
    return EXIT_FAILURE;
}

} // namespace

int main(int argc, char* argv[]) {
    // A survey's workers take and free a recording's tallies for every recording.
    keln::keepFreedMemoryForReuse();
    QCoreApplication::setApplicationName(QStringLiteral("keln"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KELN_VERSION));
    answerWithoutDisplay(argc, argv);
    keln::ignoreFileSizeSignal();

    QApplication app(argc, argv);
    // Qt's own texts (file dialog labels and buttons) in Chinese, where installed.
    QTranslator qtTranslations;
    if (qtTranslations.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                            QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslations);

    Options options;
    options.parser.process(app);

    keln::DataFolder folder(options.parser.isSet(options.dataDir)
                                ? keln::pathFromUtf8(options.parser.value(options.dataDir).toStdString())
                                : keln::DataFolder::defaultDirectory());
    std::string error;
    if (!folder.ensureExists(&error))
        return refuseStart(QStringLiteral("无法创建数据文件夹“%1”：%2")
                               .arg(QString::fromStdString(keln::pathToUtf8(folder.directory())),
                                    QString::fromStdString(error)));
    // Before anything in the folder is read or written: a second copy changes nothing.
    // Started on a recording (a double-click in the file manager), it hands the recording
    // to the running copy, which opens it, and ends quietly; otherwise it says why not.
    const QStringList files = options.parser.positionalArguments();
    const QString file = files.isEmpty() ? QString()
                                         : QDir::toNativeSeparators(QFileInfo(files.constFirst()).absoluteFilePath());
    keln::DataFolderLock lock;
    const keln::DataFolderLock::Outcome locked = lock.acquire(folder, &error);
    if (locked == keln::DataFolderLock::Outcome::HeldByAnotherCopy && !file.isEmpty() &&
        keln::InstanceChannel::handOver(folder, file))
        return EXIT_SUCCESS;
    const bool readOnly = locked == keln::DataFolderLock::Outcome::ReadOnly;
    if (locked != keln::DataFolderLock::Outcome::Acquired && !readOnly)
        return refuseStart(QString::fromStdString(error));
    const QString readOnlyNotice = readOnly ? QString::fromStdString(error) : QString();

    keln::AppState state{folder};
    state.dataFolderReadOnly = readOnly;
    keln::QtDialogs dialogs;
    keln::MainWindow form(state, dialogs);
    QObject::connect(&form, &keln::MainWindow::ended, &app, &QApplication::quit, Qt::QueuedConnection);
    // A logout or Ctrl+C ends the program as 退出 does; the socket file goes with it. Taken before
    // the door opens: a signal from then on finds it.
    keln::TerminationSignals terminations;
    QObject::connect(&terminations, &keln::TerminationSignals::received, &form, [&form] {
        form.Unload();
        QCoreApplication::quit();
    });
    keln::InstanceChannel channel(folder);
    QObject::connect(&channel, &keln::InstanceChannel::openRequested, &form, &keln::MainWindow::openHandedOver);
    QString channelError;
    // Without it later starts say that a copy runs, as before: nothing is lost; the window
    // says so once it is up.
    const bool listening = channel.listen(&channelError);
    if (!listening) printError(channelError);
    form.show();
    if (readOnly) {
        printError(readOnlyNotice);
        dialogs.message(&form, QStringLiteral("警告"), readOnlyNotice);
    }
    form.Load();
    // A recording named on the command line (a file manager opening it with the program).
    if (!file.isEmpty()) form.fileCommands().openFile(file);
    if (!listening)
        QTimer::singleShot(0, &form, [&form, channelError] { form.showHandOverUnavailable(channelError); });
    return app.exec();
}
