/*
 * Tests the settings dialog that the main window opens from its menu. Each test writes a settings
 * file into a temporary data folder, opens the dialog, and drives its boxes, options and buttons
 * with simulated keys and clicks. It then checks the shared AppState, the file's exact text and
 * the messages recorded by the scripted dialogs. Command1 is OK and Command2 is Cancel; either one
 * closes the dialog, which deletes itself, so settle() must run before the next open() can create
 * a fresh dialog.
 */
#include "app/AppState.h"
#include "app/SettingsFile.h"
#include "app/SettingsInput.h"
#include "platform/AtomicFile.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/Twips.h"
#include "support/DecimalCommaLocale.h"
#include "support/LayoutChecks.h"
#include "support/TempDir.h"
#include "support/TextInk.h"
#include "windows/MainWindow.h"
#include "windows/SettingsDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <limits>

namespace keln {
namespace {

class SettingsDialogTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so dir exists before state takes its path, and
    // dialogs and state exist before form uses them; reordering the fields would break this. Every
    // test starts from a default settings file that the form has already loaded.
    SettingsDialogTest() : state(DataFolder(dir.path())), form(state, dialogs) {
        writeSettings({});
        form.Load();
    }

    void writeSettings(const Settings& s) {
        // Binary mode keeps the CRLF line ends from formatSettingsText as they are; text mode on
        // Windows would turn each one into CR CR LF, and the file-text comparisons would fail.
        std::ofstream(dir / "Keln.dat", std::ios::binary) << formatSettingsText(s);
    }
    // Tests compare this text before and after an action to show that nothing was written.
    std::string settingsText() {
        std::string text;
        readWholeFile(dir / "Keln.dat", text, nullptr);
        return text;
    }

    // Opens the dialog as the menu does.
    SettingsDialog* open() {
        // Triggering the menu action a second time must reuse the open dialog, not add another
        // one.
        form.findChild<QAction*>(QStringLiteral("mnuLJtime"))->trigger();
        // Returns null if the menu created no dialog under the form.
        return form.findChild<SettingsDialog*>();
    }
    template <class T> T* child(SettingsDialog* f, const char* name) { return f->findChild<T*>(QLatin1String(name)); }
    QString text(SettingsDialog* f, const char* name) { return child<QLineEdit>(f, name)->text(); }
    void type(SettingsDialog* f, const char* name, const char* value) {
        QLineEdit* edit = child<QLineEdit>(f, name);
        // Clearing first makes the typed value replace the text instead of adding to it; an empty
        // value leaves the box blank.
        edit->clear();
        QTest::keyClicks(edit, QString::fromUtf8(value));
    }
    // Near the left edge: an option or check box takes clicks on its indicator and caption only.
    void click(SettingsDialog* f, const char* name) {
        QAbstractButton* b = child<QAbstractButton>(f, name);
        // Six pixels in from the left at mid-height lands on the indicator; see the note above.
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
    }
    // Becomes false once settle() has deleted a closed dialog, since findChild then finds nothing.
    bool isOpen() { return form.findChild<SettingsDialog*>() && form.findChild<SettingsDialog*>()->isVisible(); }
    // Deleted on close: let the deferred delete run.
    void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    test::TempDir dir;
    ScriptedDialogs dialogs;
    AppState state;
    MainWindow form;
};

TEST_F(SettingsDialogTest, OpensBesideTheMainWindowWithoutBlockingIt) {
    SettingsDialog* f = open();
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->windowModality(), Qt::NonModal);
    // Position and frame size are given in twips and converted per axis, so the check holds at any
    // screen DPI.
    EXPECT_EQ(f->pos(), QPoint(twipsToPixelsX(3000), twipsToPixelsY(2000)));
    EXPECT_EQ(f->frameGeometry().size(), QSize(twipsToPixelsX(7200), twipsToPixelsY(5925)));
    EXPECT_EQ(f->windowTitle(), QStringLiteral("KELN...设置"));
    open(); // the menu again: still one dialog
    EXPECT_EQ(form.findChildren<SettingsDialog*>().size(), 1);
}

TEST_F(SettingsDialogTest, FrameContentsClearTheirCaptions) {
    test::expectFrameContentsClearCaptions(*open());
}

// The longest duration the dialog takes, and ratios of seven digits and the widest the
// settings file can hold; also what the user types.
TEST_F(SettingsDialogTest, EveryValueShowsWholeInItsBox) {
    // Both durations are near the longest the dialog takes, with seven-digit ratios in the first
    // case and float extremes in the second; the value typed into Text4 checks text the user
    // enters, not only loaded values.
    const struct {
        float duration, ct, pt;
    } cases[] = {
        {kLongestRunDuration - 1, 1234.567f, 0.1234567f},
        {kLongestRunDuration, std::numeric_limits<float>::max(), std::numeric_limits<float>::min()},
    };
    for (const auto& c : cases) {
        Settings s;
        s.runDuration = c.duration, s.ctRatio = c.ct, s.ptRatio = c.pt;
        writeSettings(s);
        SettingsDialog* f = open();
        for (const char* name : {"Text1", "Text2", "Text3", "Text4", "Text5"}) {
            SCOPED_TRACE(name);
            test::expectWholeTextInside(*child<QLineEdit>(f, name));
        }
        type(f, "Text4", "99999.99");
        test::expectWholeTextInside(*child<QLineEdit>(f, "Text4"));
        // Cancel and settle, so the next case's open() builds a new dialog from the newly written
        // file.
        click(f, "Command2");
        settle();
    }
}

TEST_F(SettingsDialogTest, LoadSplitsTheDurationAndSelectsTheStoredChoices) {
    struct Case {
        float duration;
        const char* boxes;
        std::int16_t curve;
        float halfWidth;
        const char* checkedOptions;
        std::int16_t port;
        int portIndex;
    };
    // The duration is rounded to whole seconds before it is split: 3725 gives 1 h 2 min 5 s, 59.99
    // rounds to 60 and shows 0 1 0, and 3599.9 rounds to 3600 and shows 1 0 0. Ports 1 to 8 select
    // index port−1; ports 0 and 12 select nothing, as does a half-width of 7 or a curve of 2.
    const Case cases[] = {
        {3725, "1 2 5", 0, 5, "Option4 Option10", 1, 0},
        {10, "0 0 10", 7, 10, "Option7 Option11", 8, 7},
        {59.99f, "0 1 0", 9, 20, "Option9 Option12", 3, 2},
        {3599.9f, "1 0 0", 3, 7, "Option5", 12, -1}, // half-width 7 and port 12: nothing selected
        {5, "0 0 5", 2, 5, "Option10", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration);
        Settings s;
        s.runDuration = c.duration;
        s.selectedCurve = c.curve;
        s.segmentHalfWidth = c.halfWidth;
        s.commPort = c.port;
        // Red unticked with blue and yellow ticked; this mix must show Check1 clear, Check3
        // ticked, and give measurement method 3.
        s.ctRed = 0, s.ctBlue = 1, s.ctYellow = 1;
        writeSettings(s);
        SettingsDialog* f = open();
        EXPECT_EQ(text(f, "Text1") + " " + text(f, "Text2") + " " + text(f, "Text3"),
                  QString::fromUtf8(c.boxes));
        QStringList checked;
        for (QRadioButton* option : f->findChildren<QRadioButton*>())
            if (option->isChecked()) checked << option->objectName();
        EXPECT_EQ(checked.join(' '), QString::fromUtf8(c.checkedOptions));
        EXPECT_EQ(child<QComboBox>(f, "Combo1")->currentIndex(), c.portIndex);
        // A stored port or half-width with no matching item is left in the state, not reset by the
        // load.
        EXPECT_EQ(state.settings.commPort, c.port); // kept until the user picks one
        EXPECT_EQ(state.settings.segmentHalfWidth, c.halfWidth);
        EXPECT_FALSE(child<QCheckBox>(f, "Check1")->isChecked());
        EXPECT_TRUE(child<QCheckBox>(f, "Check3")->isChecked());
        EXPECT_EQ(state.settings.measurementMethod(), 3);
        click(f, "Command2");
        settle();
    }
}

// Linux names the device the port map gives each port; on Windows the port is itself,
// named alone, whatever a ports.txt says.
TEST_F(SettingsDialogTest, PortListNamesTheDeviceOfEachPort) {
    // The map names devices only for COM1 and COM3; the list still shows all eight ports.
    std::ofstream(dir / "ports.txt") << "COM1=/dev/pts/7\nCOM3=/dev/ttyUSB0\n";
    SettingsDialog* f = open();
    auto* combo = child<QComboBox>(f, "Combo1");
    ASSERT_EQ(combo->count(), 8);
#ifdef _WIN32
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(combo->itemText(i), QStringLiteral("COM%1").arg(i + 1));
#else
    // The port and its device are separated by two spaces.
    EXPECT_EQ(combo->itemText(0), QStringLiteral("COM1  /dev/pts/7"));
    EXPECT_EQ(combo->itemText(2), QStringLiteral("COM3  /dev/ttyUSB0"));
#endif
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(combo->itemText(i).startsWith(QStringLiteral("COM%1").arg(i + 1)));
    combo->setCurrentIndex(2);
    // setCurrentIndex alone does not emit activated, and only activated stores the port; index 2
    // stores port 3.
    Q_EMIT combo->activated(2); // what the user's pick delivers
    EXPECT_EQ(state.settings.commPort, 3);
}

// Option and check clicks write to the state at once, while typed box values wait for OK. Cancel
// keeps the clicked changes in memory but writes nothing, and the next open reloads the file, so
// the defaults (half-width 5, red ticked) come back.
TEST_F(SettingsDialogTest, ClicksChangeTheStateAtOnceAndCancelKeepsThem) {
    const std::string fileBefore = settingsText();
    SettingsDialog* f = open();
    click(f, "Option12"); // 40段
    click(f, "Option8");  // 效率曲线
    click(f, "Check1");   // untick red
    type(f, "Text4", "50");
    EXPECT_EQ(state.settings.segmentHalfWidth, 20);
    EXPECT_EQ(state.settings.selectedCurve, 8);
    EXPECT_EQ(state.settings.ctRed, 0);
    click(f, "Command2");
    settle();
    EXPECT_FALSE(isOpen());
    EXPECT_EQ(state.settings.segmentHalfWidth, 20); // nothing reverted
    EXPECT_EQ(state.settings.ctRatio, 1);           // the ratio is taken only by OK
    EXPECT_EQ(settingsText(), fileBefore);

    f = open(); // reopening shows the file again
    EXPECT_TRUE(child<QRadioButton>(f, "Option10")->isChecked());
    EXPECT_EQ(state.settings.segmentHalfWidth, 5);
    EXPECT_EQ(state.settings.ctRed, 1);
}

TEST_F(SettingsDialogTest, OkTakesTheBoxesAndWritesTheFile) {
    SettingsDialog* f = open();
    // One hour, an empty minute box and five seconds must give 3605 seconds.
    type(f, "Text1", "1");
    type(f, "Text2", "");
    type(f, "Text3", "5");
    type(f, "Text4", "2.5");
    type(f, "Text5", "100");
    click(f, "Check1"); // blue and yellow remain
    // Set by hand so the test shows that OK replaces it with the value from the boxes.
    state.settings.runDuration = 95.5f;
    click(f, "Command1");
    // Checked before settle, while the dialog still exists: OK writes 0 back into the empty minute
    // box.
    EXPECT_EQ(text(f, "Text2"), QStringLiteral("0"));
    settle();
    EXPECT_FALSE(isOpen());
    EXPECT_TRUE(dialogs.messages().isEmpty());
    EXPECT_EQ(state.settings.runDuration, 3605);
    EXPECT_EQ(state.savedRunDuration, 3605);
    EXPECT_EQ(state.settings.measurementMethod(), 3);
    // Each value is written with a leading space and ends in CRLF; the duration, the two ratios
    // and the half-width appear as typed, and the last three lines are the red, blue and yellow
    // ticks.
    EXPECT_EQ(settingsText(), " 1\r\n 0\r\n 3605\r\n 2.5\r\n 100\r\n 5\r\n 0\r\n 1\r\n 1\r\n");
}

TEST_F(SettingsDialogTest, OkRefusalsKeepTheDialogOpenAndWriteNothing) {
    const std::string fileBefore = settingsText();
    struct Case {
        const char* box;
        const char* value;
        const char* says;
        bool takesBoxes; // the boxes were good: ratios and duration are in the state
    };
    // Each case first fills Text3 and Text4 with good values, then either spoils one box or
    // unticks all three transformers, which all start ticked.
    const Case cases[] = {
        {"Text4", "abc", "CT倍率", false},
        {"Text5", "0", "PT倍率必须大于 0", false},
        {"Text2", "x", "“分”", false},
        {"Text3", "-20", "累计时间不能为负数", false},
        {nullptr, nullptr, "至少需要选择连接一个互感器！\r\n请重新选择！", true}, // no transformer ticked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        SettingsDialog* f = open();
        type(f, "Text3", "30");
        type(f, "Text4", "2");
        if (c.box) {
            type(f, c.box, c.value);
        } else {
            for (const char* check : {"Check1", "Check2", "Check3"})
                click(f, check);
        }
        // Clears the recorded messages so exactly one refusal message is counted per case.
        dialogs.forget();
        click(f, "Command1");
        settle();
        ASSERT_TRUE(isOpen());
        ASSERT_EQ(dialogs.messages().size(), 1);
        EXPECT_TRUE(dialogs.messages()[0].contains(QString::fromUtf8(c.says)))
            << dialogs.messages()[0].toStdString();
        EXPECT_EQ(dialogs.shown()[0].title, QStringLiteral("错误警告！！！"));
        EXPECT_EQ(settingsText(), fileBefore);
        // When only the transformer choice is refused, the boxes have already been taken into the
        // state, though the file stays unchanged.
        EXPECT_EQ(state.settings.ctRatio, c.takesBoxes ? 2 : 1);
        EXPECT_EQ(state.settings.runDuration, c.takesBoxes ? 30 : 10);
        // A refusal leaves the dialog where it opened.
        EXPECT_EQ(f->pos(), QPoint(twipsToPixelsX(3000), twipsToPixelsY(2000)));
        click(f, "Command2");
        settle();
        // Puts back the default ratio and duration so the next case starts from the same state.
        state.settings.ctRatio = 1, state.settings.runDuration = 10;
    }
}

// On a decimal-comma desktop the file keeps its points, so the next start reads it whole.
TEST_F(SettingsDialogTest, DecimalCommaLocaleKeepsPointsInTheFileAndTheBoxes) {
    test::DecimalCommaLocale german;
    // Fails early if the comma locale could not be set, since otherwise the test would pass
    // without checking anything.
    ASSERT_TRUE(german.active());
    SettingsDialog* f = open();
    // With the default 0 h 0 min, this gives a fractional duration of 2.5 seconds, which appears
    // as the third line of the file.
    type(f, "Text3", "2.5");
    type(f, "Text4", "0.5");
    type(f, "Text5", "1.25");
    click(f, "Command1");
    settle();
    EXPECT_FALSE(isOpen());
    EXPECT_TRUE(dialogs.messages().isEmpty());
    EXPECT_EQ(settingsText(), " 1\r\n 0\r\n 2.5\r\n 0.5\r\n 1.25\r\n 5\r\n 1\r\n 1\r\n 1\r\n");

    f = open(); // reads the file again: no bad line reported
    EXPECT_TRUE(dialogs.messages().isEmpty());
    EXPECT_EQ(text(f, "Text4"), QStringLiteral("0.5"));
    EXPECT_EQ(text(f, "Text5"), QStringLiteral("1.25"));
    // The point-separated text reads back as exactly 0.5 even under the comma locale.
    EXPECT_EQ(state.settings.ctRatio, 0.5f);
}

} // namespace
} // namespace keln
