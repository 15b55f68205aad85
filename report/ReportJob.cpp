#include "report/ReportJob.h"

#include "app/AppState.h"
#include "evaluation/RecordingPass.h"
#include "platform/DrawingSurface.h"
#include "report/EconomicPage.h"
#include "report/ReportPage.h"

namespace keln {

bool ReportJob::prepare(std::string& error) {
    if (m_loadWhilePrinting) {
        // The economic page's settings are known now: the tally needs no load rates.
        const KeptTables kept{.energies = false,
                              .loadRates = false,
                              .economics = m_request.economicPage,
                              .unbalances = false,
                              .economicSettings = m_request.economicSettings};
        if (!m_recording.openForLoad(m_state, kept, error)) return false;
    } else if (!m_recording.open(m_state, error)) {
        return false;
    }
    if (m_request.economicPage) {
        if (const std::string refused = economicSettingsError(m_request.economicSettings); !refused.empty()) {
            error = refused;
            return false;
        }
        if (!m_state.loaded.economics && !m_recording.loadPending()) {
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

std::uint64_t ReportJob::samplesToEvaluate() const {
    std::uint64_t samples = 0;
    if (m_request.curvePage)
        samples += m_request.stretch && !m_recording.loadPending()
                       ? stretchSamples(m_request.stretch->shown, m_recording.sampleCount()).second
                       : m_recording.sampleCount();
    if (m_request.listing && m_range.last >= m_range.first)
        samples += static_cast<std::uint64_t>(m_range.last - m_range.first + 1);
    return samples;
}

bool ReportJob::printCurvePage(DrawingSurface& page, std::string& error) {
    return printReportPage(page, m_recording, m_state, m_request, error);
}

bool ReportJob::printListing(DrawingSurface& page, std::string& error) {
    return printDataListing(page, m_recording, m_state, m_request, m_range, error);
}

bool ReportJob::printEconomicPage(DrawingSurface& page, std::string& error) {
    if (!m_recording.load(error)) return false;
    const std::optional<EconomicVerdict> verdict = economicVerdictOfLoad(m_state.loaded, m_request.economicSettings);
    if (!verdict) {
        error = "记录尚未完整分析，无法打印经济运行评价。请先重绘曲线。";
        return false;
    }
    const std::optional<ReplacementAdvice> advice =
        replacementAdviceOfLoad(m_state.loaded, *verdict, loadMotorLibraryTable(m_state.dataFolder.directory()));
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
