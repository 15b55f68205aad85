#include "motor/ui/MotorLibraryWindow.h"
#include "app/AppState.h"
#include "motor/MotorLibraryRecord.h"
#include "platform/qt/Dialogs.h"
#include "support/LayoutChecks.h"
#include "support/TempDir.h"
#include "support/TextInk.h"
#include "windows/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <limits>

namespace keln {
namespace {

const MotorParameters kRatedMotor{4, 7.5f, 15.4f, 87, 6.2f, 0.4f, 0};
const MotorParameters kZeroEfficiency{2, 11, 21.5f, 0, 7, 0.5f, 0};

// Categories in GBK; index line n holds code 100 + n, except line 21 (code 4875, the
// first 3000 V code) and line 1 (code 101, a record with a zero field).
void writeLibrary(const std::filesystem::path& dir) {
    // "小型" "中型" "高压" in GBK.
    std::ofstream(dir / "KL_fe.txt", std::ios::binary)
        << "1,9,\xD0\xA1\xD0\xCD\r\n10,30,\xD6\xD0\xD0\xCD\r\n31,32,\xB8\xDF\xD1\xB9\r\n";
    std::ofstream index(dir / "bmindex.txt", std::ios::binary);
    for (int n = 1; n <= 32; ++n)
        index << n << "," << (n == 21 ? 4875 : 100 + n) << ",KM-" << n << "\r\n";
    std::string data(4875 * 16, '\0');
    auto put = [&data](int code, const MotorParameters& m) {
        const auto record = motorRecordOf(m);
        std::copy(record.begin(), record.end(), data.begin() + (code - 1) * 16);
    };
    put(4875, kRatedMotor);
    put(101, kZeroEfficiency);
    std::ofstream(dir / "KLALL.OBJ", std::ios::binary) << data;
}

class MotorLibraryWindowTest : public ::testing::Test {
protected:
    MotorLibraryWindowTest() : state(DataFolder(dir.path())) { writeLibrary(dir.path()); }

    MotorLibraryWindow& open() {
        form = std::make_unique<MotorLibraryWindow>(state.motor, state.dataFolder, dialogs);
        form->show();
        return *form;
    }
    template <class T> T* child(const QString& name) {
        T* w = form->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    QListWidget* list(const char* name) { return child<QListWidget>(QLatin1String(name)); }
    QLineEdit* box(int i) { return child<QLineEdit>(QStringLiteral("Text2(%1)").arg(i)); }
    QLineEdit* codeBox() { return child<QLineEdit>(QStringLiteral("Text1")); }
    QString frame4Caption() { return child<QGroupBox>(QStringLiteral("Frame4"))->title(); }
    void click(const char* name) {
        QTest::mouseClick(child<QPushButton>(QLatin1String(name)), Qt::LeftButton);
    }
    void clickRow(QListWidget* l, int row, bool twice = false) {
        const QPoint at = l->visualItemRect(l->item(row)).center();
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, at);
        if (twice) { // the second press of a double-click arrives as the double-click
            QTest::mouseDClick(l->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseRelease(l->viewport(), Qt::LeftButton, {}, at);
        }
    }
    QStringList rows(QListWidget* l) {
        QStringList texts;
        for (int i = 0; i < l->count(); ++i)
            texts << l->item(i)->text();
        return texts;
    }
    QStringList boxTexts() {
        QStringList texts;
        for (int i = 0; i < 7; ++i)
            texts << box(i)->text();
        return texts;
    }
    void type(QLineEdit* edit, const QString& text) {
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    void typeValues(const QStringList& values) {
        for (int i = 0; i < 7; ++i)
            type(box(i), values[i]);
    }
    void expectCodeError() {
        ASSERT_EQ(dialogs.shown().size(), 1u);
        EXPECT_EQ(dialogs.shown()[0].title, QStringLiteral("错误警告！！！"));
        EXPECT_EQ(dialogs.shown()[0].text, QStringLiteral("编码错误，请重新输入！"));
        dialogs.forget();
    }

    test::TempDir dir;
    ScriptedDialogs dialogs;
    AppState state;
    std::unique_ptr<MotorLibraryWindow> form;
};

TEST_F(MotorLibraryWindowTest, LoadListsCategoriesAndShowsTheMotor) {
    state.motor.parameters = {4, 7.5f, 15.4f, 87, 6.2f, 0.4f, 380};
    state.motor.valid = true;
    open();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("电机参数调取"));
    EXPECT_EQ(rows(list("List1")), (QStringList{"小型", "中型", "高压"}));
    EXPECT_EQ(boxTexts(), (QStringList{"4", "7.5", "15.4", "87", "6.2", "0.4", "380"}));
    EXPECT_EQ(codeBox()->text(), QStringLiteral("0"));
    EXPECT_FALSE(state.motor.valid); // opening the window clears the flag
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(MotorLibraryWindowTest, CategoryListsItsModelsAndARowPicksItsCode) {
    open();
    typeValues({"1", "2", "3", "4", "5", "6", "7"});
    clickRow(list("List1"), 1);
    EXPECT_EQ(frame4Caption(), QStringLiteral("中型"));
    const QStringList models = rows(list("List2"));
    ASSERT_EQ(models.size(), 21);
    EXPECT_EQ(models[0], QStringLiteral("  (1).KM-10"));
    EXPECT_EQ(models[11], QStringLiteral(" (12).KM-21"));

    clickRow(list("List2"), 11);
    EXPECT_EQ(codeBox()->text(), QStringLiteral("4875")); // the code of index line 21
    EXPECT_EQ(boxTexts(), QStringList(7, QStringLiteral("0")));
    EXPECT_FALSE(state.motor.valid);

    // Clicking the category already shown shows it again, and clears the flag again.
    state.motor.valid = true;
    clickRow(list("List1"), 1);
    EXPECT_FALSE(state.motor.valid);
    EXPECT_EQ(list("List2")->count(), 21);
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(MotorLibraryWindowTest, TakingLibraryDataShowsAndAcceptsTheRecord) {
    open();
    clickRow(list("List1"), 1);
    clickRow(list("List2"), 11, true); // a double-click picks and takes
    EXPECT_TRUE(state.motor.valid);
    MotorParameters expected = motorParametersOf(motorRecordOf(kRatedMotor), 4875);
    EXPECT_EQ(expected.ratedVoltage, 3000);
    EXPECT_EQ(state.motor.parameters, expected);
    EXPECT_NEAR(state.motor.ratedLoss, 1.1207f, 1e-4);
    EXPECT_EQ(boxTexts(),
              (QStringList{" 4.000", " 7.500", " 15.400", " 87.000", " 6.200", " 0.400", " 3000.000"}));

    // Command3 closes and changes nothing.
    click("Command3");
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(state.motor.valid);
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(MotorLibraryWindowTest, RecordWithAZeroFieldIsShownButLeavesEveryMotorValue) {
    open();
    type(codeBox(), "4875");
    click("Command4");
    ASSERT_TRUE(state.motor.valid);
    const MotorParameters before = state.motor.parameters;

    type(codeBox(), "101");
    click("Command1");
    EXPECT_FALSE(state.motor.valid);
    EXPECT_EQ(state.motor.parameters, before); // poles and rated voltage too
    EXPECT_EQ(boxTexts(),
              (QStringList{" 2.000", " 11.000", " 21.500", " 0.000", " 7.000", " 0.500", " 380.000"}));
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(MotorLibraryWindowTest, CustomDataWithCodeZero) {
    open();
    struct Case {
        QStringList typed;
        bool valid;
    };
    const Case cases[] = {
        {{"4", "7.5", "15.4", "87", "6.2", "0.4", "380"}, true},
        {{"2", "11", "21.5", "90", "7", "0", "380"}, false},    // a typed 0
        {{"2", "11", "21.5", "90", "7", "abc", "380"}, false},  // not a number counts as 0
        {{"2", "11", "21.5", "90", "7", "", "380"}, false},     // nor does an empty box
        {{"2", "11", "21.5", "90", "7", "1e39", "380"}, false}, // beyond a 32-bit real
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.join(',').toStdString());
        typeValues(c.typed);
        click("Command4");
        EXPECT_EQ(state.motor.valid, c.valid);
        EXPECT_EQ(state.motor.parameters, (MotorParameters{4, 7.5f, 15.4f, 87, 6.2f, 0.4f, 380}));
        EXPECT_EQ(boxTexts(), c.typed); // typed boxes are not rewritten
    }
    EXPECT_TRUE(dialogs.shown().empty());
}

// A 1000 kW motor at 10 kV, and records whose every field is the largest magnitude the
// 3-byte reals hold, negative; then the widest value Load shows in the shortest form.
TEST_F(MotorLibraryWindowTest, EveryValueShowsWholeInItsBox) {
    const float most = std::numeric_limits<float>::max();
    std::string data(6901 * 16, '\0');
    auto put = [&data](int code, const MotorParameters& m) {
        const auto record = motorRecordOf(m);
        std::copy(record.begin(), record.end(), data.begin() + (code - 1) * 16);
    };
    put(6900, {4, 1000, 68.5f, 95.5f, 20, 12, 0});
    put(6901, {255, -most, -most, -most, -most, -most, 0});
    std::ofstream(dir / "KLALL.OBJ", std::ios::binary) << data;

    state.motor.parameters = {-most, -most, -most, -most, -most, -most, -most};
    open();
    for (int i = 0; i < 7; ++i) {
        ASSERT_EQ(box(i)->text(), QStringLiteral("-3.402823E+38"));
        test::expectWholeTextInside(*box(i));
    }
    for (const char* code : {"6900", "6901"}) {
        SCOPED_TRACE(code);
        type(codeBox(), QString::fromLatin1(code));
        click("Command4");
        for (int i = 0; i < 7; ++i)
            test::expectWholeTextInside(*box(i));
        test::expectWholeTextInside(*codeBox());
    }
    EXPECT_EQ(box(1)->text(), QStringLiteral("- 9223231299366420480.000"));
    EXPECT_EQ(box(6)->text(), QStringLiteral(" 10000.000"));
}

TEST_F(MotorLibraryWindowTest, FrameContentsClearTheirCaptions) {
    test::expectFrameContentsClearCaptions(open());
}

TEST_F(MotorLibraryWindowTest, BadCodesClearTheDataAndStartOver) {
    open();
    for (const char* code : {"-1", "6936", "", "abc", "5000" /* beyond the end of the data file */}) {
        SCOPED_TRACE(code);
        type(codeBox(), "4875");
        click("Command4");
        ASSERT_TRUE(state.motor.valid);
        clickRow(list("List1"), 0);

        type(codeBox(), QString::fromUtf8(code));
        click("Command4");
        expectCodeError();
        EXPECT_FALSE(state.motor.valid);
        EXPECT_EQ(state.motor.parameters, MotorParameters{});
        // Reopened: the boxes show the cleared motor, the lists start over.
        EXPECT_EQ(boxTexts(), QStringList(7, QStringLiteral("0")));
        EXPECT_EQ(codeBox()->text(), QStringLiteral("0"));
        EXPECT_EQ(list("List1")->count(), 3);
        EXPECT_EQ(list("List2")->count(), 0);
        EXPECT_EQ(frame4Caption(), QString());
    }
}

TEST_F(MotorLibraryWindowTest, CancelClearsTheData) {
    open();
    type(codeBox(), "4875");
    click("Command4");
    ASSERT_TRUE(state.motor.valid);
    click("Command2");
    EXPECT_FALSE(state.motor.valid);
    EXPECT_EQ(state.motor.parameters, MotorParameters{});
    EXPECT_EQ(boxTexts(), QStringList(7, QStringLiteral("0")));
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(MotorLibraryWindowTest, TypingZeroClearsTheModelListButAnEmptyBoxDoesNot) {
    open();
    clickRow(list("List1"), 2);
    ASSERT_EQ(list("List2")->count(), 2);
    codeBox()->clear();
    EXPECT_EQ(list("List2")->count(), 2);
    EXPECT_EQ(frame4Caption(), QStringLiteral("高压"));
    QTest::keyClicks(codeBox(), "0");
    EXPECT_EQ(list("List2")->count(), 0);
    EXPECT_EQ(frame4Caption(), QString());
}

TEST_F(MotorLibraryWindowTest, KeyboardMovesThroughCategoriesToo) {
    open();
    clickRow(list("List1"), 0);
    ASSERT_EQ(list("List2")->count(), 9);
    QTest::keyClick(list("List1"), Qt::Key_Down);
    EXPECT_EQ(frame4Caption(), QStringLiteral("中型"));
    EXPECT_EQ(list("List2")->count(), 21);
}

TEST_F(MotorLibraryWindowTest, FocusAlonePicksNothingOnlyTheUsersChoiceDoes) {
    open();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // The focus lands on the category list; no category is shown by that.
    EXPECT_EQ(list("List2")->count(), 0);
    EXPECT_EQ(frame4Caption(), QString());

    const QStringList typed{"4", "7.5", "15.4", "87", "6.2", "0.4", "380"};
    typeValues(typed);
    clickRow(list("List1"), 1);
    ASSERT_EQ(list("List2")->count(), 21);
    QTest::keyClick(list("List1"), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), list("List2"));
    EXPECT_EQ(boxTexts(), typed);
    EXPECT_EQ(codeBox()->text(), QStringLiteral("0"));

    // Enter takes the row the focus marked; an arrow key takes the row it moves to.
    QTest::keyClick(list("List2"), Qt::Key_Return);
    EXPECT_EQ(codeBox()->text(), QStringLiteral("110"));
    EXPECT_EQ(boxTexts(), QStringList(7, QStringLiteral("0")));
    QTest::keyClick(list("List2"), Qt::Key_Down);
    EXPECT_EQ(codeBox()->text(), QStringLiteral("111"));
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(MotorLibraryWindowTest, MissingLibraryFilesAreNamedAndTypedDataStillWork) {
    std::filesystem::remove(dir / "KL_fe.txt");
    std::filesystem::remove(dir / "KLALL.OBJ");
    open();
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].title, QStringLiteral("错误警告！！！"));
    EXPECT_TRUE(dialogs.shown()[0].text.contains(QStringLiteral("KL_fe.txt")));
    dialogs.forget();
    EXPECT_EQ(list("List1")->count(), 0);

    type(codeBox(), "12");
    click("Command4");
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_TRUE(dialogs.shown()[0].text.contains(QStringLiteral("KLALL.OBJ")));
    EXPECT_FALSE(state.motor.valid);
    dialogs.forget();

    type(codeBox(), "0");
    typeValues({"4", "7.5", "15.4", "87", "6.2", "0.4", "380"});
    click("Command4");
    EXPECT_TRUE(state.motor.valid);
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(MotorLibraryWindowTest, MissingIndexFileIsReportedOncePerClick) {
    std::filesystem::remove(dir / "bmindex.txt");
    open();
    clickRow(list("List1"), 1);
    clickRow(list("List1"), 1);
    ASSERT_EQ(dialogs.shown().size(), 2u);
    EXPECT_TRUE(dialogs.shown()[0].text.contains(QStringLiteral("bmindex.txt")));
    EXPECT_EQ(frame4Caption(), QStringLiteral("中型"));
    EXPECT_EQ(list("List2")->count(), 0);
}

TEST(MotorLibraryWindowFromMainWindow, MenuOpensItUnblockedAtItsPlace) {
    test::TempDir dir;
    ScriptedDialogs dialogs;
    AppState state{DataFolder(dir.path())};
    MainWindow main(state, dialogs);
    main.show();
    main.findChild<QAction*>(QStringLiteral("mnuMOTO"))->trigger();
    QWidget* window = main.motorLibraryWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName(), QStringLiteral("Form5"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(window->pos(), QPoint(200, 133)); // 3000, 2000 twips
    EXPECT_EQ(window->size(), QSize(458, 439)); // client 6870 x 6585 twips
    // The missing library is reported; the main window stays usable.
    EXPECT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(main.isEnabled());

    // Opening it again brings the same window forward.
    main.findChild<QAction*>(QStringLiteral("mnuMOTO"))->trigger();
    EXPECT_EQ(main.motorLibraryWindow(), window);
}

} // namespace
} // namespace keln
