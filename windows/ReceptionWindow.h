#pragma once

#include "acquisition/LiveReadout.h"
#include "app/CommandStates.h"

#include <QString>

#include <array>

class QWidget;

namespace keln {

struct AppState;
class Dialogs;
class DrawingSurface;

// The window a reception run runs in, as the run sees it: the main window implements it.
class ReceptionWindow {
public:
    virtual AppState& state() = 0;
    virtual Dialogs& dialogs() = 0;
    // The parent of the run's messages.
    virtual QWidget* messageParent() = 0;
    // The start values again, after a run that failed.
    virtual void Load() = 0;
    virtual void applyCommandStep(CommandStep step) = 0;
    // While the working file is written, the commands that open, close, copy or analyse a
    // recording are held; released, they take the states the command steps gave them.
    virtual void holdRecordingCommands(bool held) = 0;
    // The caption names the current recording (a run writes the working one).
    virtual void showCurrentRecording() = 0;
    // The live readout: the value boxes, the power factor's suffix, the wiring findings.
    virtual std::array<DrawingSurface*, kReadoutBoxCount> readoutSurfaces() = 0;
    virtual void setPowerFactorSuffix(const QString& suffix) = 0;
    virtual void showWiringFindings(const QString& text) = 0;

protected:
    ~ReceptionWindow() = default;
};

} // namespace keln
