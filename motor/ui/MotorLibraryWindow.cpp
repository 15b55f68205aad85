/*
 * Builds a fixed-size dialog, laid out in twips, whose controls carry the object names below, and
 * fills it from the data folder. Load lists the categories from the category file and shows the
 * motor's current seven values. Choosing a category reads the index file and lists its models,
 * keeping their codes in m_listedCodes row for row. Picking a model puts its code in the code box,
 * and takeMotorData hands the code and the typed values to keln::takeMotorData, which changes the
 * motor; values that came from the library are shown back. Cancel clears everything and runs Load
 * again.
 */
#include "motor/ui/MotorLibraryWindow.h"

#include "base/ErrorTitle.h"
#include "base/NumberText.h"
#include "motor/MotorSelection.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/LayoutFit.h"
#include "platform/qt/ListBox.h"
#include "platform/qt/TextFit.h"
#include "platform/qt/Twips.h"
#include "platform/qt/WindowParts.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace keln {

namespace {

// The original program's control names: the tests find the window's controls by them.
namespace objectNames {
constexpr char kWindow[] = "Form5";
constexpr char kCategoryFrame[] = "Frame3";
constexpr char kCategoryList[] = "List1";
constexpr char kModelFrame[] = "Frame4";
constexpr char kModelList[] = "List2";
constexpr char kValuesFrame[] = "Frame1";
// Seven boxes, named by indexedName, for example "Text2(0)" to "Text2(6)".
constexpr char kValueEdits[] = "Text2"; // Text2(i), i = 0..6
constexpr char kDetailsButton[] = "Command1";
constexpr char kCancelButton[] = "Command2";
constexpr char kCodeFrame[] = "Frame2";
constexpr char kCodeEdit[] = "Text1";
constexpr char kCodeOkButton[] = "Command4";
constexpr char kCloseButton[] = "Command3";
} // namespace objectNames

// For example, indexedName("Text2", 3) gives "Text2(3)".
QString indexedName(const char* array, int index) {
    return QStringLiteral("%1(%2)").arg(QLatin1String(array)).arg(index);
}

// Labels get no object name and are always 255 twips high.
QLabel* label(QWidget* parent, const char* text, double left, double top, double width) {
    return addLabel(parent, {}, QString::fromUtf8(text), {left, top, width, 255});
}

QPushButton* button(QWidget* parent, const char* name, const char* caption, double left, double top,
                    double width, double height) {
    return addButton(parent, QLatin1String(name), QString::fromUtf8(caption), {left, top, width, height});
}

// Every frame shares left 240 and width 6375; only its top, height and caption differ.
QGroupBox* frame(QWidget* parent, const char* name, const char* caption, double top, double height) {
    return addFrame(parent, QLatin1String(name), QString::fromUtf8(caption), {240, top, 6375, height});
}

// Both lists sit at the same place inside their frame: 120, 240, size 6135 by 960 twips.
ListBox* list(QGroupBox* parent, const char* name) {
    auto* l = new ListBox(parent);
    l->setObjectName(QLatin1String(name));
    placeInTwips(l, 120, 240, 6135, 960);
    return l;
}

// Starts as "0", right-aligned.
QLineEdit* valueBox(QWidget* parent, double left, double top, double height) {
    QLineEdit* box = addTextBox(parent, {}, QStringLiteral("0"), {left, top, 855, height});
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    keepTextWhole(box);
    return box;
}

struct ValueRow {
    const char* caption;
    const char* unit;
    int left, top; // of the box
};
// Index i of this table, of m_valueEdits and of parameters.values() is the same value, so Load,
// build and takeMotorData can all use one loop index.
constexpr ValueRow kValueRows[7] = {
    {"电机极数", "", 1200, 360},   {"额定功率", "kW", 1200, 720}, {"额定电流", "A", 1200, 1080},
    {"额定效率", "%", 1200, 1440}, {"空载电流", "A", 3600, 720},  {"空载功率", "kW", 3600, 1080},
    {"额定电压", "V", 3600, 1440},
};

} // namespace

MotorLibraryWindow::MotorLibraryWindow(MotorUnderTest& motor, const DataFolder& folder, Dialogs& dialogs,
                                       QWidget* parent)
    : QWidget(parent), m_motor(motor), m_folder(folder), m_dialogs(dialogs) {
    setUpWindow(this, QLatin1String(objectNames::kWindow), QStringLiteral("电机参数调取"),
                WindowFrame::FixedDialog);
    setFixedSize(twipsToPixelsX(6870), twipsToPixelsY(6585));
    // build comes first: Load fills the lists and boxes it creates.
    build();
    Load();
}

void MotorLibraryWindow::build() {
    using namespace objectNames;
    QGroupBox* categoryFrame = frame(this, kCategoryFrame, "内存电机参数分类", 0, 1335);
    categoryFrame->setToolTip(QStringLiteral("电机技术参数大类"));
    m_categoryList = list(categoryFrame, kCategoryList);

    m_modelFrame = frame(this, kModelFrame, "", 1440, 1335);
    m_modelFrame->setToolTip(QStringLiteral("电机型号（可用鼠标双击或点击［详细资料］按钮得到技术数据）"));
    m_modelList = list(m_modelFrame, kModelList);

    QGroupBox* valuesFrame = frame(this, kValuesFrame, "电动机技术数据", 2880, 2175);
    for (int i = 0; i < 7; ++i) {
        const ValueRow& row = kValueRows[i];
        m_valueEdits[i] = valueBox(valuesFrame, row.left, row.top, 270);
        m_valueEdits[i]->setObjectName(indexedName(kValueEdits, i));
        // Caption to the left of the box and unit to its right; for the first row, box at 1200
        // gives caption at 360 and unit at 2160.
        label(valuesFrame, row.caption, row.left - 840, row.top, 840);
        label(valuesFrame, row.unit, row.left + 960, row.top, 480);
    }
    label(valuesFrame, "如需输入自定义数据，请把技术数据编码设置为 0 。 ", 360, 1800, 5880);
    QPushButton* detailsButton = button(valuesFrame, kDetailsButton, "详细资料", 5040, 720, 975, 375);
    detailsButton->setToolTip(QStringLiteral("显示并使用该型电机技术参数"));
    QPushButton* cancelButton = button(valuesFrame, kCancelButton, "取 消", 5040, 1320, 975, 375);

    QGroupBox* codeFrame = frame(this, kCodeFrame, "技术数据编码", 5160, 855);
    label(codeFrame, "请参阅《三相异步电动机_技术数据》", 360, 240, 4320);
    label(codeFrame, "输入编码 (1 - 6935) ", 1440, 480, 2040);
    m_codeEdit = valueBox(codeFrame, 3600, 360, 255);
    m_codeEdit->setObjectName(QLatin1String(kCodeEdit));
    QPushButton* codeOkButton = button(codeFrame, kCodeOkButton, "确\u3000定", 4800, 240, 1215, 495);
    QPushButton* closeButton =
        button(this, kCloseButton, "关\u3000闭\u3000窗\u3000口", 2400, 6120, 2055, 375);
    for (QGroupBox* f : {categoryFrame, m_modelFrame, valuesFrame, codeFrame})
        keepBelowCaption(f);

    // Only the user's choice shows a category or picks a model: the row that the focus
    // alone makes current would otherwise replace the typed data.
    for (ListBox* l : {m_categoryList, m_modelList})
        connect(l, &ListBox::rowChosen, this, [this, l](int row) { listRowChosen(l, row); });
    // A double-click picks the model and then takes its data at once, using the code pickModel has
    // just written.
    connect(m_modelList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        pickModel(m_modelList->row(item));
        takeMotorData();
    });
    // Also runs on the text set by pickModel and by Cancel, not only on typing.
    connect(m_codeEdit, &QLineEdit::textChanged, this, &MotorLibraryWindow::codeChanged);
    connect(detailsButton, &QPushButton::clicked, this, &MotorLibraryWindow::takeMotorData);
    connect(codeOkButton, &QPushButton::clicked, this, &MotorLibraryWindow::takeMotorData);
    connect(cancelButton, &QPushButton::clicked, this, &MotorLibraryWindow::Cancel);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
}

void MotorLibraryWindow::listRowChosen(ListBox* list, int row) {
    // A negative row is ignored.
    if (row < 0) return; // the list was cleared
    if (list == m_categoryList)
        showCategory(row);
    else
        pickModel(row);
}

void MotorLibraryWindow::showProblem(const std::string& problem) {
    // An empty problem shows no dialog, so callers pass results through without checking.
    if (!problem.empty())
        m_dialogs.message(this, QString::fromUtf8(kErrorTitle), QString::fromStdString(problem));
}

void MotorLibraryWindow::Load() {
    // The motor data counts as invalid until takeMotorData accepts new data.
    m_motor.valid = false;
    // Load only appends to the category list and does not clear it, so Cancel clears the lists and
    // m_categories before calling it again.
    const MotorCategoryFile file = readMotorCategoryFile(m_folder.categoryFile());
    m_categories = file.categories;
    for (const MotorCategory& category : m_categories)
        m_categoryList->addItem(QString::fromStdString(category.name));
    const auto values = m_motor.parameters.values();
    for (int i = 0; i < 7; ++i)
        m_valueEdits[i]->setText(QString::fromStdString(formatShortest(values[i])));
    // Without the library files the window still takes typed data (code 0).
    showProblem(file.problem);
}

void MotorLibraryWindow::showCategory(int row) {
    // Out-of-range rows leave the window and the motor untouched.
    if (row < 0 || row >= static_cast<int>(m_categories.size())) return;
    m_modelList->clear();
    m_listedCodes.clear();
    // Showing another category invalidates the motor data as well.
    m_motor.valid = false;
    const MotorCategory& category = m_categories[row];
    m_modelFrame->setTitle(QString::fromStdString(category.name));

    const auto indexPath = m_folder.indexFile();
    const MotorIndexFile index = readMotorIndexFile(indexPath);
    // The index file is read again for each category shown; if it cannot be read, the list stays
    // empty and the reading problem is shown instead.
    const MotorCategoryModels models = index.problem.empty() ? modelsOfCategory(index, category, indexPath)
                                                             : MotorCategoryModels{{}, index.problem};
    int n = 0;
    for (const MotorIndexEntry& entry : models.models) {
        m_listedCodes.push_back(entry.code);
        // Rows are numbered from 1 in list order, and m_listedCodes keeps the same order.
        m_modelList->addItem(QString::fromStdString(modelListText(++n, entry.model)));
    }
    showProblem(models.problem);
}

void MotorLibraryWindow::pickModel(int row) {
    // row indexes m_listedCodes, which matches the model list row for row.
    if (row < 0 || row >= static_cast<int>(m_listedCodes.size())) return;
    // The typed values are reset to 0 before the code is set, so typed data does not stay beside a
    // chosen model.
    for (QLineEdit* box : m_valueEdits)
        box->setText(QStringLiteral("0"));
    m_codeEdit->setText(QString::number(m_listedCodes[row]));
}

void MotorLibraryWindow::codeChanged() {
    const std::optional<long long> code = motorCodeOf(m_codeEdit->text().toStdString());
    // Only text that reads as code 0 clears the model list; unreadable text and any other code
    // leave it.
    if (code && *code == 0) {
        m_modelList->clear();
        m_listedCodes.clear();
        m_modelFrame->setTitle(QString());
    }
}

void MotorLibraryWindow::takeMotorData() {
    std::array<std::string, 7> typed;
    for (int i = 0; i < 7; ++i)
        typed[i] = m_valueEdits[i]->text().toStdString();
    // The keln:: qualification calls the free function of the same name, not this member.
    const MotorDataTaken taken = keln::takeMotorData(m_motor, m_folder.motorDataFile(), m_codeEdit->text().toStdString(), typed);
    switch (taken.outcome) {
    case MotorDataTaken::Outcome::CodeError:
        m_dialogs.message(this, QString::fromUtf8(kErrorTitle), QStringLiteral("编码错误，请重新输入！"));
        // A wrong code resets the whole window through Cancel, clearing the motor data as well.
        Cancel();
        return;
    case MotorDataTaken::Outcome::Unreadable:
        // Unreadable data leaves the boxes as they were.
        showProblem(taken.problem);
        return;
    case MotorDataTaken::Outcome::Incomplete:
    case MotorDataTaken::Outcome::Accepted:
        break;
    }
    // Both Incomplete and Accepted arrive here; the boxes are rewritten only when the values came
    // from the library.
    if (taken.fromLibrary) {
        const auto values = taken.values.values();
        for (int i = 0; i < 7; ++i)
            m_valueEdits[i]->setText(QString::fromStdString(formatMeasured(values[i])));
    }
}

void MotorLibraryWindow::Cancel() {
    clearMotorData(m_motor);
    // Closing and opening the window again comes down to its start contents and Load.
    m_categoryList->clear();
    m_modelList->clear();
    m_categories.clear();
    m_listedCodes.clear();
    m_modelFrame->setTitle(QString());
    // Setting the code to 0 also triggers codeChanged, which clears the model list and its title
    // once more.
    m_codeEdit->setText(QStringLiteral("0"));
    // Load then lists the categories again and shows the values left by clearMotorData.
    Load();
}

} // namespace keln
