/*
 * Triggers the main window's About and Help menu actions and checks the windows they open. The
 * About box is application-modal, centred on the screen, sized in twips and shows the product
 * texts, and closing it changes neither the caption nor the settings. The Help window is not
 * modal, keeps a fixed place and size and shows read-only usage notes. Each test gets a fresh
 * temporary data folder, an AppState built on it and a loaded, visible MainWindow whose dialogs
 * are scripted.
 */
#include "app/AppState.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/Twips.h"
#include "support/TempDir.h"
#include "windows/AboutBox.h"
#include "windows/HelpWindow.h"
#include "windows/MainWindow.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

namespace keln {
namespace {

class AboutAndHelpTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so the folder exists before state uses its path, and
    // state and dialogs exist before form takes them.
    AboutAndHelpTest() : state(DataFolder(dir.path())), form(state, dialogs) {
        form.Load();
        form.show();
    }
    // Menu actions are found by object name.
    void trigger(const char* name) { form.findChild<QAction*>(QLatin1String(name))->trigger(); }
    // Delivers pending deferred deletions, so a window that deletes itself when closed is gone
    // before findChild looks for it.
    void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    test::TempDir dir;
    ScriptedDialogs dialogs;
    AppState state;
    MainWindow form;
};

TEST_F(AboutAndHelpTest, AboutIsModalAndClosingItChangesNothing) {
    const std::string settingsBefore = state.recordingPath;
    const QString captionBefore = form.windowTitle();
    // Centred on the screen, not over the main window wherever the user put it.
    form.move(0, 0);
    trigger("mnuABOUT");
    AboutBox* about = form.findChild<AboutBox*>();
    ASSERT_TRUE(about);
    EXPECT_TRUE(about->isVisible());
    // Two pixels of distance allow for rounding when the box is centred.
    const QPoint offCentre = about->frameGeometry().center() - about->screen()->availableGeometry().center();
    EXPECT_LE(offCentre.manhattanLength(), 2) << offCentre.x() << "," << offCentre.y();
    EXPECT_EQ(about->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(QApplication::activeModalWidget() == about);
    EXPECT_EQ(about->windowTitle(), QStringLiteral("关于KELN..."));
    // The size in twips, converted to pixels on each axis.
    EXPECT_EQ(about->size(), QSize(twipsToPixelsX(3315), twipsToPixelsY(2310)));
    QStringList texts;
    for (const char* name : {"Label1", "Label2", "Label3", "Label4", "Label5"})
        texts << about->findChild<QLabel*>(QLatin1String(name))->text();
    EXPECT_EQ(texts.mid(0, 3), (QStringList{"KELN 电动机经济运行测试仪", "辅助软件", "V6.15"}));
    // Where the usage notes and the issue tracker are, no placeholder, and whole in the frame.
    EXPECT_TRUE(texts[3].contains(QStringLiteral("README.md"))) << texts[3].toStdString();
    EXPECT_TRUE(texts[4].contains(QStringLiteral("问题跟踪"))) << texts[4].toStdString();
    const QWidget* frame = about->findChild<QWidget*>(QStringLiteral("Frame1"));
    for (const char* name : {"Label1", "Label2", "Label3", "Label4", "Label5"}) {
        const QLabel* label = about->findChild<QLabel*>(QLatin1String(name));
        EXPECT_FALSE(label->text().contains(QStringLiteral("待定"))) << name;
        // Every label must lie wholly inside the frame's contents, so no text is clipped.
        EXPECT_TRUE(frame->contentsRect().contains(label->geometry()))
            << name << " " << label->geometry().right() << " in " << frame->contentsRect().right();
    }

    // Closing through the button must release the modal state and leave the caption, the recording
    // path and the scripted dialogs untouched.
    QTest::mouseClick(about->findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
    settle();
    EXPECT_FALSE(form.findChild<AboutBox*>());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(form.windowTitle(), captionBefore);
    EXPECT_EQ(state.recordingPath, settingsBefore);
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(AboutAndHelpTest, HelpIsNotModalStaysInPlaceAndShowsTheUsageNotes) {
    trigger("mnuHE");
    HelpWindow* help = form.findChild<HelpWindow*>();
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(help->windowTitle(), QStringLiteral("帮助"));
    const QPoint place(twipsToPixelsX(1000), twipsToPixelsY(1000));
    EXPECT_EQ(help->pos(), place);
    EXPECT_EQ(help->size(), QSize(twipsToPixelsX(6930), twipsToPixelsY(5250)));

    // After the events are processed the window must be back at its place, so it does not keep a
    // move.
    help->move(place + QPoint(150, 40)); // as a drag would
    QCoreApplication::processEvents();
    EXPECT_EQ(help->pos(), place);

    QTextBrowser* notes = help->document();
    ASSERT_TRUE(notes);
    EXPECT_TRUE(notes->isReadOnly());
    const QString text = notes->toPlainText();
    for (const char* part :
         {"KELN　电动机经济运行测试仪专用软件", "简易使用说明：", "右键", "倍率", "定时接收", "电机参数",
          "保存", "数据分析", "反向", "README.md", "问题反馈", "版本：" KELN_VERSION,
          // What the program does beyond the first notes, each where the user meets it.
          "按钮下方", "可能接反", "未夹好", "可以相信", "接线提示行", "设光标A", "Δt", "导出数据(CSV)",
          "导出曲线图片", "最近打开的文件", "拖到主窗口", "进程号", "预览", "输出PDF"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part;
    // Neither the placeholder text nor an @ may appear in the notes.
    EXPECT_FALSE(text.contains(QStringLiteral("待定")));
    EXPECT_FALSE(text.contains(QLatin1Char('@')));

    // Closing must destroy the window once deferred deletions run.
    help->close();
    settle();
    EXPECT_FALSE(form.findChild<HelpWindow*>());
}

} // namespace
} // namespace keln
