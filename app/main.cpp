#include "app/AppState.h"
#include "app/Form1.h"
#include "platform/Dialogs.h"
#include "recording/FileCommands.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QMessageBox>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("keln"));
    QApplication::setApplicationVersion(QStringLiteral(KELN_VERSION));

    // Qt's own texts (file dialog labels and buttons) in Chinese, where installed.
    QTranslator qtTranslations;
    if (qtTranslations.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslations);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("KELN 电动机经济运行测试仪 辅助软件"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption dataDir(QStringList{QStringLiteral("data-dir")},
                                     QStringLiteral("数据文件夹（默认 ~/keln）"), QStringLiteral("DIR"));
    parser.addOption(dataDir);
    parser.addPositionalArgument(QStringLiteral("FILE.KLN"), QStringLiteral("打开这个记录文件（同 文件 > 打开）"),
                                 QStringLiteral("[FILE.KLN]"));
    parser.process(app);

    keln::DataFolder folder(parser.isSet(dataDir) ? keln::pathFromUtf8(parser.value(dataDir).toStdString())
                                                  : keln::DataFolder::defaultDirectory());
    std::string error;
    if (!folder.ensureExists(&error)) {
        QMessageBox::critical(nullptr, QStringLiteral("错误警告！！！"),
                              QStringLiteral("无法创建数据文件夹“%1”：%2")
                                  .arg(QString::fromStdString(keln::pathToUtf8(folder.directory())),
                                       QString::fromStdString(error)));
        return 1;
    }

    keln::AppState state{folder};
    keln::QtDialogs dialogs;
    keln::Form1 form(state, dialogs);
    QObject::connect(&form, &keln::Form1::ended, &app, &QApplication::quit, Qt::QueuedConnection);
    form.show();
    form.Load();
    // A recording named on the command line (a file manager opening it with the program).
    if (!parser.positionalArguments().isEmpty())
        form.fileCommands().openFile(QFileInfo(parser.positionalArguments().constFirst()).absoluteFilePath());
    return app.exec();
}
