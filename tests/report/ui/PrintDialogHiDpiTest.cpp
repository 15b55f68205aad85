/*
 * Opens the print dialog over a short evaluated recording with no printer source and checks its
 * layout on a small, doubled-scale screen. Each of the four buttons must lie inside the dialog and
 * overlap none of the others, and a preview of the curve page must open on screen with exactly one
 * page.
 */
#include "report/ui/PrintDialog.h"

#include "app/AppState.h"
#include "platform/qt/Dialogs.h"
#include "report/ui/PrintDialogFixture.h"
#include "support/LayoutChecks.h"
#include "support/TempDir.h"

#include <QCheckBox>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace keln {
namespace {

// On a screen of 640 × 512 at twice the size the dialog's four buttons stand apart in it,
// and the preview fits the screen with its page.
TEST(PrintDialogHiDpiTest, ButtonsAndPreviewFitTheScreen) {
    test::TempDir dir;
    AppState state{DataFolder(dir.path())};
    ScriptedDialogs dialogs;
    ASSERT_NO_FATAL_FAILURE(test::writeEvaluatedRecording(
        state, dir / "run.KLN", 60, 20, [](std::uint64_t) { return test::balancedSample(10, 6); }));

    PrintDialog form(state, dialogs);
    test::openPrintDialog(form, [] { return PrintJobFactory(); }); // no printer: the PDF file's page
    test::expectOnScreen(form);
    QList<QRect> buttons;
    // Each button is compared only with the ones already collected, so every pair is checked once.
    for (const char* name : {"Command2", "Command4", "Command3", "Command1"}) {
        auto* button = form.findChild<QPushButton*>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_TRUE(form.rect().contains(button->geometry())) << name;
        for (const QRect& other : buttons)
            EXPECT_FALSE(other.intersects(button->geometry())) << name;
        buttons << button->geometry();
    }
    auto* curves = form.findChild<QCheckBox*>(QStringLiteral("Check1"));
    // Clicking at x = 6 hits the box's indicator, which ticks the curve page.
    QTest::mouseClick(curves, Qt::LeftButton, {}, QPoint(6, curves->height() / 2));
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Command4")), Qt::LeftButton);
    auto* preview = form.findChild<QPrintPreviewDialog*>();
    // If no preview was created, the collected messages show why it was refused.
    ASSERT_NE(preview, nullptr) << dialogs.messages().join("\n").toStdString();
    test::expectOnScreen(*preview);
    EXPECT_EQ(preview->findChild<QPrintPreviewWidget*>()->pageCount(), 1);
    preview->close();
}

} // namespace
} // namespace keln
