#pragma once

#include "curves/CurveStretch.h"
#include "evaluation/SampleRange.h"
#include "motor/EconomicSettings.h"

#include <array>
#include <optional>
#include <string>

namespace keln {

// A stretch of the run for the curve page, as the analysis window shows it or as a
// range of elapsed time names it: the boxes span `shown`, and the extremes, duration
// and energies printed are those of the samples inside it.
struct ReportStretch {
    CurveStretch shown;
    SampleRange samples;
};

// What the print dialog collects: the identification printed on the documents, which
// documents to print and the listing's range, all as typed; and the settings the
// economic evaluation is printed with.
struct ReportRequest {
    std::string organisation = "×××公司"; // Text3
    std::string deviceNumber = "设001-001"; // Text4
    // Year, month, day, hour and minute (Text5(0..4)), printed exactly as typed.
    std::array<std::string, 5> date;
    bool curvePage = false; // Check1
    bool listing = false;   // Check2
    bool economicPage = false; // Check3: the economic-operation evaluation
    EconomicSettings economicSettings;
    std::string firstText = "1"; // Text1
    std::string lastText;        // Text2
    std::optional<ReportStretch> stretch; // none: the whole run
};

} // namespace keln
