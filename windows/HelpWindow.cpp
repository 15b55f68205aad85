#include "windows/HelpWindow.h"

#include "platform/qt/LayoutFit.h"
#include "platform/qt/Twips.h"
#include "platform/qt/WindowParts.h"

#include <QFile>
#include <QMoveEvent>
#include <QTextBrowser>

// The resource file is compiled into the static library; this pulls it into the program.
static void initHelpResource() {
    Q_INIT_RESOURCE(windows);
}

namespace keln {

namespace {
// The original program's control names: the tests find the window's controls by them.
namespace objectNames {
constexpr char kWindow[] = "Form7";
constexpr char kNotes[] = "OLE1";
} // namespace objectNames
} // namespace

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent) {
    initHelpResource();
    setUpWindow(this, QLatin1String(objectNames::kWindow), QStringLiteral("帮助"), WindowFrame::FixedDialog);
    setFixedSize(twipsToPixelsX(6930), twipsToPixelsY(5250));

    m_notes = new QTextBrowser(this);
    m_notes->setObjectName(QLatin1String(objectNames::kNotes));
    m_notes->setGeometry(rect());
    m_notes->setOpenExternalLinks(true);
    QFile notes(QStringLiteral(":/windows/UsageNotes.html"));
    if (notes.open(QIODevice::ReadOnly))
        m_notes->setHtml(QString::fromUtf8(notes.readAll())
                             .replace(QLatin1String("@KELN_VERSION@"), QLatin1String(KELN_VERSION)));
}

void HelpWindow::placeAt(int left, int top) {
    m_placed = false;
    placeWindow(this, QPoint(left, top));
    m_place = pos();
    m_placed = true;
}

void HelpWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (m_placed && pos() != m_place) move(m_place);
}

} // namespace keln
