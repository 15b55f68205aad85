#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The window tests again on a 1280 × 1024 screen at twice the size, as a high-resolution
// monitor shows them: 640 × 512 of Qt's device-independent pixels. Both settings must be
// made before the application object exists.
int main(int argc, char** argv) {
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly)) return 2;
    file.write(R"({"screens": [{"name": "hidpi", "x": 0, "y": 0, "width": 1280, "height": 1024,
                                "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    // Qt splits the platform's arguments at every colon, and a Windows path has one after
    // its drive letter: the file is named from its own folder, the current one while Qt
    // reads it.
    const QString previous = QDir::currentPath();
    if (!QDir::setCurrent(dir.path())) return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=screen.json");
    qputenv("QT_SCALE_FACTOR", "2");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QDir::setCurrent(previous);
    return RUN_ALL_TESTS();
}
