#include "windows/AboutBox.h"

#include "base/ProgramVersion.h"
#include "platform/qt/Twips.h"
#include "platform/qt/WindowParts.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVersionNumber>

namespace keln {

namespace {

// The original program's control names: the tests find the box's controls by them.
namespace objectNames {
constexpr char kWindow[] = "Form4";
constexpr char kFrame[] = "Frame1";
constexpr char kProductLabel[] = "Label1";
constexpr char kCompanionLabel[] = "Label2";
constexpr char kVersionLabel[] = "Label3";
constexpr char kNotesLabel[] = "Label4";
constexpr char kFeedbackLabel[] = "Label5";
constexpr char kCloseButton[] = "Command1";
} // namespace objectNames

QFont typeface(std::initializer_list<const char*> families, double points, bool bold = false) {
    QFont font;
    QStringList names;
    for (const char* f : families)
        names << QString::fromUtf8(f);
    names << QStringLiteral("WenQuanYi Micro Hei");
    font.setFamilies(names);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}
} // namespace

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
    setUpWindow(this, QLatin1String(objectNames::kWindow), QStringLiteral("关于KELN..."),
                WindowFrame::FixedDialog);
    setFixedSize(twipsToPixelsX(3315), twipsToPixelsY(2310));
    // The classic grey of an inactive window border; Qt has no role for that system colour.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(212, 208, 200));
    setPalette(pal);
    setAutoFillBackground(true);

    auto* frame = new QFrame(this);
    frame->setObjectName(QLatin1String(objectNames::kFrame));
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Sunken);
    placeInTwips(frame, 120, 120, 3015, 1575);

    struct Line {
        const char* name;
        const char* text;
        int left, top;
        QFont font;
    };
    const QFont plain = typeface({"SimSun", "宋体"}, 9);
    const Line lines[] = {
        {objectNames::kProductLabel, "KELN 电动机经济运行测试仪", 120, 240,
         typeface({"SimSun", "宋体"}, 10.5)},
        {objectNames::kCompanionLabel, "辅助软件", 720, 480, typeface({"SimHei", "黑体"}, 12, true)},
        {objectNames::kVersionLabel, nullptr, 1920, 600, plain},
        {objectNames::kNotesLabel, "说明：源代码顶层的 README.md", 120, 960, plain},
        {objectNames::kFeedbackLabel, "反馈：项目仓库的问题跟踪", 480, 1200, plain},
    };
    for (const Line& line : lines) {
        const QString text = line.text ? QString::fromUtf8(line.text)
                                       : QStringLiteral("V") + QString::fromStdString(programVersion());
        auto* label = new QLabel(text, frame);
        label->setObjectName(QLatin1String(line.name));
        label->setFont(line.font);
        label->adjustSize();
        label->move(twipsToPixelsX(line.left), twipsToPixelsY(line.top));
    }

    auto* close = new QPushButton(QStringLiteral("关闭窗口"), this);
    close->setObjectName(QLatin1String(objectNames::kCloseButton));
    placeInTwips(close, 1080, 1800, 1095, 375);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
}

// Centred on the screen: Qt would centre a dialog over its parent, wherever that was moved.
void AboutBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

} // namespace keln
