#pragma once

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace keln {

struct AppState;
class Dialogs;

// The settings dialog. It has no state of its own: every control shows or changes a
// field of the application state. Port, curve, segment and transformer choices take
// effect at once; the duration and the ratios only with OK, which also writes the
// settings file.
class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    SettingsDialog(AppState& state, Dialogs& dialogs, QWidget* parent = nullptr);

    // Reloads the settings file and shows its values.
    void Load();
    void OK();
    void Cancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildPort();
    void buildCurves();
    void buildSegments();
    void buildDuration();
    void buildRatios();
    void buildTransformers();
    void Resize();
    QGroupBox* frame(const char* name, const char* caption, const char* tip, int left, int top, int width,
                     int height);
    QLineEdit* textBox(QWidget* parent, const char* name, int left, int top, const char* text);

    AppState& m_state;
    Dialogs& m_dialogs;
    QComboBox* m_portList = nullptr;
    std::array<QRadioButton*, 6> m_curveOptions{};
    std::array<QRadioButton*, 3> m_segmentOptions{};
    std::array<QLineEdit*, 3> m_durationEdits{}; // hours, minutes, seconds
    QLineEdit* m_ctRatioEdit = nullptr;
    QLineEdit* m_ptRatioEdit = nullptr;
    std::array<QCheckBox*, 3> m_transformerChecks{}; // red, blue, yellow
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};

} // namespace keln
