#include "support/TempDir.h"

#include <QImage>
#include <QSet>
#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace keln {
namespace {

// ./run screenshots' pictures, made as it makes them into a folder of the test's: four
// PNGs of real windows (not empty, not one colour), small enough for the README.
TEST(Screenshots, TheScriptMakesFourSmallPicturesOfTheWindows) {
#ifdef _WIN32
    GTEST_SKIP() << "scripts/screenshots.sh is a shell script of the Linux build (./run screenshots), "
                    "with no Windows counterpart";
#endif
    test::TempDir dir;
    const std::string command = std::string(KELN_SOURCE_DIR "/scripts/screenshots.sh '") +
                                dir.path().string() + "' '" KELN_BUILD_DIR "' >'" +
                                (dir / "log.txt").string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const char* name : {"main-window", "analysis-window", "evaluation-window", "report-page"}) {
        const auto file = dir / (std::string(name) + ".png");
        SCOPED_TRACE(name);
        ASSERT_TRUE(std::filesystem::exists(file));
        EXPECT_LT(std::filesystem::file_size(file), 200u * 1024);
        const QImage image(QString::fromStdString(file.string()));
        ASSERT_FALSE(image.isNull());
        EXPECT_GT(image.width(), 300);
        EXPECT_GT(image.height(), 200);
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7)
                colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 2);
    }
}

} // namespace
} // namespace keln
