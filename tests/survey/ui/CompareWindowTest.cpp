/*
 * Checks the window that compares a recording made before a motor change with one made after. Each
 * test builds a temporary data folder holding two recordings of the same motor at constant 8 and 7
 * kW, then opens a main window over it. The first test drives the window as a user would: scripted
 * file-name answers are queued before each button click, and the test waits until the background
 * comparison stops running. It then checks the table, the saving line, the PDF and the printed
 * page. The second test calls `compare` directly with a file that was never written.
 */
#include "app/AppState.h"
#include "platform/qt/Dialogs.h"
#include "support/EventWait.h"
#include "support/MotorLibraryFixture.h"
#include "support/PdfText.h"
#include "support/RecordingFixture.h"
#include "support/TempDir.h"
#include "survey/ui/CompareWindow.h"
#include "tools/CliTable.h"
#include "windows/MainWindow.h"

#include <QAction>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace keln {
namespace {

class CompareWindowTest : public ::testing::Test {
protected:
    // Both recordings differ only in their constant power, so every compared figure has a known
    // pair; `Load` runs only after the files exist.
    CompareWindowTest() {
        test::writeRecording(dir / "before.KLN", test::adviceTestMotor(), test::constantPower(8), 50);
        test::writeRecording(dir / "after.KLN", test::adviceTestMotor(), test::constantPower(7), 50);
        form.Load();
    }
    // Returns the before and after cells of the row whose first cell equals `name`.
    static QStringList row(QTableWidget* table, const QString& name) {
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->item(r, 0)->text() == name)
                return {table->item(r, 1)->text(), table->item(r, 2)->text()};
        // An empty list means no such row; `value(1)` on it then yields an empty string, and the
        // comparison fails without a crash.
        return {};
    }
    QString path(const char* name) { return QString::fromStdString(pathToUtf8(dir / name)); }

    // Declaration order matters: `dir` must exist before `state` reads its path, and `form` needs
    // both `state` and `dialogs`, so it is built last and destroyed first.
    test::TempDir dir;
    AppState state{DataFolder(dir.path())};
    ScriptedDialogs dialogs;
    MainWindow form{state, dialogs};
};

TEST_F(CompareWindowTest, EightAgainstSevenKilowattsSaveExactlyOnScreenAndOnPaper) {
    // Opens the window through the menu action, so the test also covers how `MainWindow` creates
    // and names it.
    form.findChild<QAction*>(QStringLiteral("mnuCompare"))->trigger();
    auto* w = form.findChild<CompareWindow*>(QStringLiteral("CompareWindow"));
    ASSERT_NE(w, nullptr);
    // The scripted answers are used in the order they are queued: the first by the Before button,
    // the second by the After button.
    dialogs.answerFileName(path("before.KLN"));
    dialogs.answerFileName(path("after.KLN"));
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("BeforeButton")), Qt::LeftButton);
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("AfterButton")), Qt::LeftButton);
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("CompareButton")), Qt::LeftButton);
    // The comparison runs in the background, so results are read only once `running()` turns
    // false.
    ASSERT_TRUE(test::waitFor([w] { return !w->running(); }));
    ASSERT_TRUE(w->done());
    EXPECT_EQ(row(w->table(), QStringLiteral("平均输入功率")), QStringList({"8.000 kW", "7.000 kW"}));
    const QString saving = w->findChild<QLabel*>(QStringLiteral("SavingLine"))->text();
    // The difference of 1 kW is expected to appear as 8000 kWh and 6400.00 a year, shown with two
    // decimals.
    EXPECT_TRUE(saving.startsWith(QStringLiteral("年节约电量 8000 kWh，年节约电费 6400.00 元")))
        << saving.toStdString();

    dialogs.answerFileName(path("对比.pdf"));
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("PdfButton")), Qt::LeftButton);
    // Any message here means the save reported a problem, and the message text is printed with the
    // failure.
    ASSERT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join('\n').toStdString();
    const std::string text = test::pdfText(dir / "对比.pdf");
    EXPECT_NE(text.find("6400.00"), std::string::npos) << text;
    EXPECT_NE(text.find("更换后"), std::string::npos) << text;
    EXPECT_NE(text.find("before.KLN"), std::string::npos) << text;

    // On a printer (one that prints into a file here) the same page.
    w->setPrintJobSource([this] {
        // The factory builds a fresh high-resolution `QPrinter` that writes PDF into
        // `printed.pdf`, so the printed page can be read back as text.
        return PrintJobFactory([pdf = dir / "printed.pdf"] {
            auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(QString::fromStdString(pathToUtf8(pdf)));
            return printer;
        });
    });
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("PrintButton")), Qt::LeftButton);
    ASSERT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join('\n').toStdString();
    EXPECT_NE(test::pdfText(dir / "printed.pdf").find("6400.00"), std::string::npos);

    // A PDF is never written over one of the recordings.
    const std::string recording = test::readText(dir / "after.KLN");
    // Offering a recording's own name as the PDF target must produce exactly one message and leave
    // the recording's bytes unchanged.
    dialogs.answerFileName(path("after.KLN"));
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("PdfButton")), Qt::LeftButton);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(test::readText(dir / "after.KLN"), recording);
}

TEST_F(CompareWindowTest, AnUnreadableRecordingIsNamedAndGivesNoSaving) {
    CompareWindow* w = form.showCompare();
    // `missing.KLN` is never written, so the after side cannot be read.
    w->compare(path("before.KLN"), path("missing.KLN"));
    ASSERT_TRUE(test::waitFor([w] { return !w->running(); }));
    // The verdict column names the failure, the power cell shows a dash instead of a number, and
    // the note column carries a reason.
    EXPECT_EQ(row(w->table(), QStringLiteral("评价")).value(1), QStringLiteral("无法评价"));
    EXPECT_EQ(row(w->table(), QStringLiteral("平均输入功率")).value(1), QStringLiteral("—"));
    EXPECT_FALSE(row(w->table(), QStringLiteral("说明")).value(1).isEmpty());
    EXPECT_TRUE(
        w->findChild<QLabel*>(QStringLiteral("SavingLine"))->text().contains(QStringLiteral("都能评价")));
}

} // namespace
} // namespace keln
