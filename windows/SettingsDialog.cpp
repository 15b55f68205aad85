/*
 * Builds a fixed-size settings dialog whose controls mirror fields of the shared application
 * state, and whose choices write straight back to those fields. The constructor builds six
 * captioned frames in screen order, then the two buttons. Load re-reads the settings file and sets
 * every control from it. The port list, radio buttons and check boxes store a user's pick at once
 * through lambdas. The five text boxes reach the state only through OK, which checks them,
 * requires at least one transformer and writes the settings file before closing.
 */
#include "windows/SettingsDialog.h"

#include "app/AppState.h"
#include "app/SettingsFile.h"
#include "app/SettingsInput.h"
#include "base/NumberText.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/LayoutFit.h"
#include "platform/qt/SerialPortMap.h"
#include "platform/qt/TextFit.h"
#include "platform/qt/Twips.h"
#include "platform/qt/WindowParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace keln {

namespace {

// The original program's control names: the tests find the dialog's controls by them.
namespace objectNames {
constexpr char kWindow[] = "Form2";
constexpr char kPortFrame[] = "Frame1";
constexpr char kPortList[] = "Combo1";
constexpr char kCurveFrame[] = "Frame2";
// Curve options take Option4 to Option9 and segment options start right after, at Option10, so the
// two number ranges must not overlap or two controls would share one name.
constexpr int kFirstCurveOption = 4; // Option4..Option9
constexpr char kSegmentFrame[] = "Frame5";
constexpr int kFirstSegmentOption = 10; // Option10..Option12
constexpr char kDurationFrame[] = "Frame3";
// OK finds the box to focus by the name checkSettingsInput reports in badBox, so these names and
// the CT/PT names must match what that check reports.
constexpr const char* kDurationEdits[3] = {"Text1", "Text2", "Text3"};
constexpr char kRatioFrame[] = "Frame4";
constexpr char kCtRatioEdit[] = "Text4";
constexpr char kPtRatioEdit[] = "Text5";
constexpr char kTransformerFrame[] = "Frame6";
constexpr int kFirstTransformerCheck = 1; // Check1..Check3
constexpr char kOkButton[] = "Command1";
constexpr char kCancelButton[] = "Command2";

QString option(int n) {
    return QStringLiteral("Option%1").arg(n);
}
QString check(int n) {
    return QStringLiteral("Check%1").arg(n);
}
} // namespace objectNames

// The window's fixed outer size, applied by fixOuterSize on construction and again on every show.
constexpr int kOuterWidth = 7200, kOuterHeight = 5925;
constexpr int kPortCount = 8;
// The value stored for each curve option, in caption order: the fourth option (功率因数曲线) stores 7.
// Load maps back by searching this table, so a stored value absent from it, such as 1, checks no
// option.
constexpr std::int16_t kCurves[6] = {0, 3, 6, 7, 8, 9};
// Segment half-widths in option order, labelled 10段, 20段 and 40段. Load matches them by exact float
// equality.
constexpr float kHalfWidths[3] = {5, 10, 20};
// Left edges of the three columns shared by the curve, segment and transformer rows.
constexpr int kColumns[3] = {360, 2520, 4560};

// Checks one button of an exclusive group, or none of them when index is -1.
template <std::size_t N> void checkOnly(const std::array<QRadioButton*, N>& group, int index) {
    // Auto-exclusivity is off while each button is set, because an exclusive group will not
    // uncheck its checked button; that would make index -1 impossible.
    for (std::size_t i = 0; i < N; ++i) {
        group[i]->setAutoExclusive(false);
        group[i]->setChecked(static_cast<int>(i) == index);
        group[i]->setAutoExclusive(true);
    }
}

QString portText(int n, const QString& device) {
    // The port's own name is shown alone, for example "COM3". No device gives "COM3（未找到设备）", and
    // any other device is appended after two spaces.
    const QString name = QStringLiteral("COM%1").arg(n);
    if (device == name) return name; // Windows: the port is itself
    return device.isEmpty() ? name + QStringLiteral("（未找到设备）") : name + QStringLiteral("  ") + device;
}

} // namespace

SettingsDialog::SettingsDialog(AppState& state, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), m_state(state), m_dialogs(dialogs) {
    setUpWindow(this, QLatin1String(objectNames::kWindow), QStringLiteral("KELN...设置"),
                WindowFrame::FixedDialog);
    setFont(songFont(9));

    buildPort();
    buildCurves();
    buildSegments();
    buildDuration();
    buildRatios();
    buildTransformers();
    // Runs only after every frame is built, since findChildren sees only the group boxes that
    // already exist.
    for (QGroupBox* box : findChildren<QGroupBox*>())
        keepBelowCaption(box);

    m_okButton = addButton(this, QLatin1String(objectNames::kOkButton), QStringLiteral("确 定"),
                           {1320, 4920, 1215, 375}, 12);
    m_cancelButton = addButton(this, QLatin1String(objectNames::kCancelButton), QStringLiteral("取 消"),
                               {4560, 4920, 1215, 375}, 12);
    m_okButton->setDefault(true);
    connect(m_okButton, &QPushButton::clicked, this, &SettingsDialog::OK);
    connect(m_cancelButton, &QPushButton::clicked, this, &SettingsDialog::Cancel);
    Resize();
}

QGroupBox* SettingsDialog::frame(const char* name, const char* caption, const char* tip, int left, int top,
                                 int width, int height) {
    // Frame positions are whole numbers here but are widened to double for addFrame; captions use
    // a 10.5-point font.
    QGroupBox* box = addFrame(this, QLatin1String(name), QString::fromUtf8(caption),
                              {double(left), double(top), double(width), double(height)}, 10.5);
    box->setToolTip(QString::fromUtf8(tip));
    return box;
}

QLineEdit* SettingsDialog::textBox(QWidget* parent, const char* name, int left, int top, const char* text) {
    QLineEdit* edit = addTextBox(parent, QLatin1String(name), QString::fromUtf8(text),
                                 {double(left), double(top), 495, 270}, 9);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    keepTextWhole(edit);
    return edit;
}

void SettingsDialog::buildPort() {
    QGroupBox* box =
        frame(objectNames::kPortFrame, "1.串行口选择：", "与仪表联接的串行口号", 360, 240, 6375, 615);
    m_portList = new QComboBox(box);
    m_portList->setObjectName(QLatin1String(objectNames::kPortList));
    m_portList->setFont(songFont(9));
    // Wider than a bare "COMn" needs: each entry also names the device it means here.
    placeInTwips(m_portList, 2640, 240, 3480, 300);
    // Entry n reads devices[n - 1], so the list must hold at least kPortCount entries.
    const QStringList devices = devicesForComPorts(kPortCount, m_state.dataFolder);
    for (int n = 1; n <= kPortCount; ++n)
        m_portList->addItem(portText(n, devices[n - 1]));
    // activated fires only on a user's pick, so Load's setCurrentIndex never writes the setting.
    // Row 0 stores port 1.
    connect(m_portList, &QComboBox::activated, this,
            [this](int index) { m_state.settings.commPort = static_cast<std::int16_t>(index + 1); });
}

void SettingsDialog::buildCurves() {
    QGroupBox* box = frame(objectNames::kCurveFrame, "2.当前曲线选择：", "分析时描绘曲线的当前曲线图", 360,
                           1080, 6375, 855);
    const char* captions[6] = {"电流曲线", "电压曲线", "功率曲线", "功率因数曲线", "效率曲线", "负载率曲线"};
    for (int i = 0; i < 6; ++i) {
        auto* option = new QRadioButton(QString::fromUtf8(captions[i]), box);
        option->setObjectName(objectNames::option(objectNames::kFirstCurveOption + i));
        option->setFont(songFont(9));
        // The first three options form the top row (top 240) and the rest the second row (top
        // 480). For example, i = 4 lands at column 2520, top 480.
        placeInTwips(option, kColumns[i % 3], i < 3 ? 240 : 480, 1800, 255);
        const std::int16_t curve = kCurves[i];
        // clicked, not toggled, so checkOnly in Load changes no setting.
        connect(option, &QRadioButton::clicked, this, [this, curve] { m_state.settings.selectedCurve = curve; });
        m_curveOptions[i] = option;
    }
}

void SettingsDialog::buildSegments() {
    QGroupBox* box = frame(objectNames::kSegmentFrame, "3.分段曲线选择：", "当前数据的前后n段伸展曲线", 360,
                           2160, 6375, 615);
    for (int i = 0; i < 3; ++i) {
        const float halfWidth = kHalfWidths[i];
        // Labelled with the number of segments shown, twice the half-width.
        auto* option = new QRadioButton(QStringLiteral("%1段").arg(static_cast<int>(2 * halfWidth)), box);
        option->setObjectName(objectNames::option(objectNames::kFirstSegmentOption + i));
        option->setFont(songFont(9));
        placeInTwips(option, kColumns[i], 240, 1800, 255);
        connect(option, &QRadioButton::clicked, this,
                [this, halfWidth] { m_state.settings.segmentHalfWidth = halfWidth; });
        m_segmentOptions[i] = option;
    }
}

void SettingsDialog::buildDuration() {
    QGroupBox* box =
        frame(objectNames::kDurationFrame, "4.累计时间：", "需接收的总时间", 360, 3000, 2895, 855);
    const struct {
        int left;
        const char* text;
        const char* unit;
    } boxes[3] = {{240, "0", "时"}, {1080, "0", "分"}, {1920, "10", "秒"}};
    for (int i = 0; i < 3; ++i) {
        m_durationEdits[i] = textBox(box, objectNames::kDurationEdits[i], boxes[i].left, 360, boxes[i].text);
        auto* unit = new QLabel(QString::fromUtf8(boxes[i].unit), box);
        unit->setFont(songFont(9));
        placeInTwips(unit, boxes[i].left + 600, 360, 240, 270);
    }
}

void SettingsDialog::buildRatios() {
    QGroupBox* box = frame(objectNames::kRatioFrame, "5.倍率设置：", "使用电流、电压互感器的倍率值", 3600,
                           3000, 3135, 855);
    const struct {
        const char* label;
        int labelLeft;
        const char* name;
        int left;
        // A pointer to member lets one loop fill both m_ctRatioEdit and m_ptRatioEdit.
        QLineEdit* SettingsDialog::*edit;
    } ratios[2] = {{"CT倍率", 120, objectNames::kCtRatioEdit, 840, &SettingsDialog::m_ctRatioEdit},
                   {"PT倍率", 1560, objectNames::kPtRatioEdit, 2280, &SettingsDialog::m_ptRatioEdit}};
    for (const auto& ratio : ratios) {
        auto* label = new QLabel(QString::fromUtf8(ratio.label), box);
        label->setFont(songFont(9));
        placeInTwips(label, ratio.labelLeft, 360, 720, 270);
        this->*ratio.edit = textBox(box, ratio.name, ratio.left, 360, "1");
    }
}

void SettingsDialog::buildTransformers() {
    QGroupBox* box = frame(objectNames::kTransformerFrame, "6.电流互感器使用状态设定：",
                           "设定使用的互感器，使用者打勾。", 360, 4080, 6375, 615);
    const char* captions[3] = {"红色标", "蓝色标", "黄色标"};
    // Member pointers let one loop bind each box to its own colour flag.
    std::int16_t Settings::*flags[3] = {&Settings::ctRed, &Settings::ctBlue, &Settings::ctYellow};
    for (int i = 0; i < 3; ++i) {
        auto* check = new QCheckBox(QString::fromUtf8(captions[i]), box);
        check->setObjectName(objectNames::check(objectNames::kFirstTransformerCheck + i));
        check->setFont(songFont(9));
        placeInTwips(check, kColumns[i], 240, 1800, 255);
        std::int16_t Settings::*flag = flags[i];
        connect(check, &QCheckBox::clicked, this,
                [this, flag](bool ticked) { m_state.settings.*flag = ticked ? 1 : 0; });
        m_transformerChecks[i] = check;
    }
}

void SettingsDialog::Load() {
    // Always from the file: this drops, for example, a duration an analysis took from a recording.
    const SettingsReadResult read = ReadSettingsFile(m_state);

    const DurationSplit split = splitRunDuration(m_state.settings.runDuration);
    m_durationEdits[0]->setText(QString::number(split.hours, 'f', 0));
    m_durationEdits[1]->setText(QString::number(split.minutes));
    m_durationEdits[2]->setText(QString::number(split.seconds));
    m_ctRatioEdit->setText(QString::fromStdString(formatShortest(m_state.settings.ctRatio)));
    m_ptRatioEdit->setText(QString::fromStdString(formatShortest(m_state.settings.ptRatio)));

    // -1 stays when no table entry matches, and checkOnly then unchecks the whole group.
    int curve = -1, segment = -1;
    for (int i = 0; i < 6; ++i)
        if (kCurves[i] == m_state.settings.selectedCurve) curve = i;
    for (int i = 0; i < 3; ++i)
        if (kHalfWidths[i] == m_state.settings.segmentHalfWidth) segment = i;
    checkOnly(m_curveOptions, curve);
    checkOnly(m_segmentOptions, segment);
    m_transformerChecks[0]->setChecked(m_state.settings.ctRed == 1);
    m_transformerChecks[1]->setChecked(m_state.settings.ctBlue == 1);
    m_transformerChecks[2]->setChecked(m_state.settings.ctYellow == 1);
    // A port beyond the list selects nothing; the setting keeps its value until the user picks one.
    m_portList->setCurrentIndex(m_state.settings.commPort >= 1 && m_state.settings.commPort <= kPortCount ? m_state.settings.commPort - 1
                                                                                        : -1);

    // Shown with this dialog as parent, after the controls are set, so the message sits over
    // values that are already filled in.
    if (!read.message.empty())
        m_dialogs.message(this, QString::fromUtf8(kErrorTitle), QString::fromStdString(read.message));
}

void SettingsDialog::OK() {
    SettingsInput input{m_durationEdits[0]->text().toStdString(), m_durationEdits[1]->text().toStdString(),
                        m_durationEdits[2]->text().toStdString(), m_ctRatioEdit->text().toStdString(),
                        m_ptRatioEdit->text().toStdString()};
    const SettingsInputCheck check = checkSettingsInput(input);
    // Empty time boxes now read "0".
    m_durationEdits[0]->setText(QString::fromStdString(input.hours));
    m_durationEdits[1]->setText(QString::fromStdString(input.minutes));
    m_durationEdits[2]->setText(QString::fromStdString(input.seconds));
    // On a failed check nothing reaches the state: the message names the problem, and the
    // offending box is focused and selected for retyping.
    if (!check.ok) {
        m_dialogs.message(this, QString::fromUtf8(kErrorTitle), QString::fromStdString(check.message));
        if (auto* bad = findChild<QLineEdit*>(QString::fromStdString(check.badBox))) {
            bad->setFocus();
            bad->selectAll();
        }
        return;
    }

    // Stored only once every box has passed the check.
    m_state.settings.ctRatio = check.ctRatio;
    m_state.settings.ptRatio = check.ptRatio;
    m_state.settings.runDuration = check.runDuration;
    // The checked duration is kept in savedRunDuration as well as in the settings.
    m_state.savedRunDuration = m_state.settings.runDuration;

    // The flags are 0 or 1, so a sum of 0 means no box is ticked. The ratios and duration are
    // already in the state by then, but the file is not written, and the dialog is moved to a
    // fixed spot and kept showing.
    if (m_state.settings.ctRed + m_state.settings.ctBlue + m_state.settings.ctYellow == 0) {
        m_dialogs.message(this, QString::fromUtf8(kErrorTitle),
                          QStringLiteral("至少需要选择连接一个互感器！\r\n请重新选择！"));
        placeWindow(this, QPoint(twipsToPixelsX(3000), twipsToPixelsY(2000)));
        show();
        return;
    }
        std::string error;
    // A failed write leaves the dialog open; the state already holds the new values.
    if (!WriteSettingsFile(m_state, &error)) {
        m_dialogs.message(this, QString::fromUtf8(kErrorTitle), QString::fromStdString(error));
        return;
    }
    // Reached only after every check has passed and the file has been written.
    close();
}

void SettingsDialog::Cancel() {
    close();
}

void SettingsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Reapplies the fixed size each time the dialog appears, after QDialog has handled the event.
    Resize();
}

// The outer size is fixed; what the window frame takes comes off the client area.
void SettingsDialog::Resize() {
    fixOuterSize(this, kOuterWidth, kOuterHeight);
}

} // namespace keln
