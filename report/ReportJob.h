#pragma once

#include "report/DataListing.h"
#include "report/ReportRecording.h"
#include "report/ReportRequest.h"

#include <string>

namespace keln {

struct AppState;
class DrawingSurface;

// One printing of the report: prepare() checks everything first, so that a recording or
// a range that cannot be printed gives a message and no paper; then the curve page and
// the listing are printed, each a document of its own.
class ReportJob {
public:
    ReportJob(AppState& state, ReportRequest request) : m_state(state), m_request(std::move(request)) {}

    // A report without a window: the state holds no load. The recording is evaluated
    // in the pass that draws the curve page (read once), or before the economic page
    // when no curve page comes first; a listing alone needs no evaluation of the
    // whole recording. Only the tables the pages need are kept, so the memory does not
    // grow with the recording.
    void loadWhilePrinting() { m_loadWhilePrinting = true; }
    const AppState& state() const { return m_state; }

    // False with a Chinese message when nothing can be printed.
    bool prepare(std::string& error);

    const ReportRequest& request() const { return m_request; }
    // After prepare(): the samples the chosen documents evaluate, for a progress shown
    // from setProgress (see ReportRecording::setProgress).
    std::uint64_t samplesToEvaluate() const;
    void setProgress(ReportRecording::Progress progress) { m_recording.setProgress(std::move(progress)); }
    bool cancelled() const { return m_recording.cancelled(); }
    // After prepare(): the recording's closing records were unusable (see ReportRecording).
    bool trailerUnusable() const { return m_recording.trailerUnusable(); }
    bool printCurvePage(DrawingSurface& page, std::string& error);
    bool printListing(DrawingSurface& page, std::string& error);
    bool printEconomicPage(DrawingSurface& page, std::string& error);
    // The chosen documents on one output (a PDF file): the curve page first, then the
    // economic evaluation, then the listing, each starting its own page numbers.
    bool printChosen(DrawingSurface& page, std::string& error);

private:
    AppState& m_state;
    ReportRequest m_request;
    ReportRecording m_recording;
    ListingRange m_range;
    bool m_loadWhilePrinting = false;
};

} // namespace keln
