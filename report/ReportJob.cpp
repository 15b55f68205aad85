#include "report/ReportJob.h"

#include "analysis/RecordingLoad.h"
#include "app/AppState.h"
#include "platform/DrawingSurface.h"
#include "report/EconomicPage.h"
#include "report/ReportPage.h"

namespace keln {

bool ReportJob::prepare(std::string& error) {
    if (!m_recording.open(m_state, error)) return false;
    if (m_request.economicPage) {
        if (const std::string refused = economicSettingsError(m_request.economicSettings); !refused.empty()) {
            error = refused;
            return false;
        }
        if (!m_state.economics) {
            error = "记录尚未完整分析，无法打印经济运行评价。请先重绘曲线。";
            return false;
        }
    }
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

bool ReportJob::printEconomicPage(DrawingSurface& page, std::string& error) {
    const std::optional<EconomicVerdict> verdict = economicVerdictOfLoad(m_state, m_request.economicSettings);
    if (!verdict) {
        error = "记录尚未完整分析，无法打印经济运行评价。请先重绘曲线。";
        return false;
    }
    const std::optional<ReplacementAdvice> advice =
        replacementAdviceOfLoad(m_state, *verdict, loadMotorLibraryTable(m_state.dataFolder.directory()));
    keln::printEconomicPage(page, *verdict, m_state.recordingPath, m_request, advice ? &*advice : nullptr);
    return true;
}

bool ReportJob::printChosen(DrawingSurface& page, std::string& error) {
    bool first = true;
    auto next = [&](bool chosen, bool (ReportJob::*document)(DrawingSurface&, std::string&)) {
        if (!chosen) return true;
        if (!first) page.newDocumentPage();
        first = false;
        return (this->*document)(page, error);
    };
    return next(m_request.curvePage, &ReportJob::printCurvePage) &&
           next(m_request.economicPage, &ReportJob::printEconomicPage) &&
           next(m_request.listing, &ReportJob::printListing);
}

} // namespace keln
