#include "report/ReportJob.h"

#include "app/AppState.h"
#include "platform/DrawingSurface.h"
#include "report/ReportPage.h"

namespace keln {

bool ReportJob::prepare(std::string& error) {
    if (!m_recording.open(m_state, error)) return false;
    if (m_request.listing) {
        const auto range = listingRangeOf(m_request.firstText, m_request.lastText, m_recording.sampleCount(), error);
        if (!range) return false;
        m_range = *range;
    }
    return true;
}

bool ReportJob::printCurvePage(DrawingSurface& page, std::string& error) {
    return printReportPage(page, m_recording, m_state, m_request, error);
}

bool ReportJob::printListing(DrawingSurface& page, std::string& error) {
    return printDataListing(page, m_recording, m_state, m_request, m_range, error);
}

bool ReportJob::printChosen(DrawingSurface& page, std::string& error) {
    if (m_request.curvePage && !printCurvePage(page, error)) return false;
    if (m_request.listing) {
        if (m_request.curvePage) page.newDocumentPage();
        if (!printListing(page, error)) return false;
    }
    return true;
}

} // namespace keln
