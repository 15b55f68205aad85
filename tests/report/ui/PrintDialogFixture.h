#pragma once

#include "analysis/RecordingLoad.h"
#include "app/AppState.h"
#include "app/StateLoad.h"
#include "report/ui/PrintDialog.h"
#include "support/RecordingFixture.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace keln::test {

// A recording of the example motor with closing records spanning 0..400, last modified
// when given, evaluated into state as the analysis window's load leaves it: what the
// print dialog prints from. (Printing refuses a file changed after its evaluation.)
inline void writeEvaluatedRecording(AppState& state, const std::filesystem::path& path, float durationSeconds,
                                    std::uint64_t n, const std::function<RawFrame(std::uint64_t)>& sampleAt,
                                    const std::optional<QDateTime>& modified = std::nullopt) {
    ASSERT_TRUE(writeRecordingFile(path, exampleHeader(durationSeconds), n, sampleAt, wideTrailer()));
    if (modified) {
        QFile file(QString::fromStdString(pathToUtf8(path)));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(*modified, QFileDevice::FileModificationTime));
    }
    state.recordingPath = pathToUtf8(path);
    std::string error;
    ASSERT_TRUE(loadIntoState(state, error)) << error;
}

// The dialog as the analysis window opens it, its print jobs from jobs.
inline void openPrintDialog(PrintDialog& dialog, std::function<PrintJobFactory()> jobs) {
    dialog.setPrintJobSource(std::move(jobs));
    dialog.Load();
    dialog.show();
}

} // namespace keln::test
