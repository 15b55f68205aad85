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
    setUpWindow(this, QStringLiteral("@@AboutBox@@"), QStringLiteral("关于KELN..."), WindowFrame::FixedDialog);
    setFixedSize(twipsToPixelsX(3315), twipsToPixelsY(2310));
    // The classic grey of an inactive window border; Qt has no role for that system colour.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(212, 208, 200));
    setPalette(pal);
    setAutoFillBackground(true);

    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("Frame1"));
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
        {"Label1", "KELN 电动机经济运行测试仪", 120, 240, typeface({"SimSun", "宋体"}, 10.5)},
        {"Label2", "辅助软件", 720, 480, typeface({"SimHei", "黑体"}, 12, true)},
        {"Label3", nullptr, 1920, 600, plain},
        {"Label4", "说明：源代码顶层的 README.md", 120, 960, plain},
        {"Label5", "反馈：项目仓库的问题跟踪", 480, 1200, plain},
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
    close->setObjectName(QStringLiteral("Command1"));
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
