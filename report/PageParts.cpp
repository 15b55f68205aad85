#include "report/PageParts.h"

#include "base/ProgramVersion.h"
#include "platform/DrawingSurface.h"

namespace keln {

void printPageTitle(DrawingSurface& page, const std::string& title) {
    page.setForeColor(kBlack);
    page.setPenWidth(1);
    page.setFontSize(16);
    page.setPosition((page.width() - page.textWidth(title)) / 2, 0);
    page.print({title});
    page.print({" "});
}

void printProgramLine(DrawingSurface& page) {
    page.setFontSize(9);
    page.setPosition(0, page.height() - page.lineHeight() * 1.2);
    page.print({"KELN Ver " + programVersion()});
}

} // namespace keln
