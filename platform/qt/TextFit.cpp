#include "platform/qt/TextFit.h"

#include <QEvent>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace keln {

namespace {

// The width of the line a line edit draws its text in: its contents rectangle as the
// style has it, less the text margins and the edit's own margin of 2 pixels each side.
int lineWidth(const QLineEdit* edit) {
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->contentsRect();
    option.lineWidth =
        edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    return contents.marginsRemoved(edit->textMargins()).width() - 2 * 2;
}

// As the line edit lays its text out; at small sizes this can be a pixel wider than the
// sum of the font's advances.
double naturalWidth(const QString& text, const QFont& font, QLineEdit* edit) {
    QTextLayout layout(text, font, edit);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return line.naturalTextWidth();
}

class TextFitter : public QObject {
public:
    explicit TextFitter(QLineEdit* edit) : QObject(edit), m_edit(edit), m_font(edit->font()) {
        connect(edit, &QLineEdit::textChanged, this, &TextFitter::fit);
        edit->installEventFilter(this);
        fit();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_edit && event->type() == QEvent::Resize) fit();
        return QObject::eventFilter(watched, event);
    }

private:
    // Whole pixel sizes, as the screen draws them; the first that fits wins.
    void fit() {
        const QString text = m_edit->text();
        const int room = lineWidth(m_edit);
        QFont font = m_font;
        for (int pixels = QFontInfo(m_font).pixelSize(); pixels >= 1; --pixels) {
            if (pixels < QFontInfo(m_font).pixelSize()) font.setPixelSize(pixels);
            // The edit scrolls unless the text, a pixel for the cursor and the font's
            // overhanging bearings all fit the line.
            const QFontMetrics metrics(font, m_edit);
            const int bearings =
                std::max(0, -metrics.minLeftBearing()) + std::max(0, -metrics.minRightBearing());
            if (static_cast<int>(std::lround(naturalWidth(text, font, m_edit))) + 1 + bearings <= room) break;
        }
        if (font != m_edit->font()) m_edit->setFont(font);
    }

    QLineEdit* m_edit;
    QFont m_font;
};

} // namespace

void keepTextWhole(QLineEdit* edit) {
    new TextFitter(edit);
}

QFont songFont(double points) {
    QFont font;
    font.setFamilies(
        {QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("WenQuanYi Micro Hei")});
    font.setPointSizeF(points);
    return font;
}

} // namespace keln
