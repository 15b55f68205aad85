#pragma once

#include "motor/MotorLibrary.h"
#include "motor/MotorModel.h"
#include "platform/DataFolder.h"

#include <QWidget>

#include <array>
#include <vector>

class QGroupBox;
class QLineEdit;
class QPushButton;

namespace keln {

class Dialogs;
class ListBox;

// The motor parameter library window: pick a catalogued motor by category, model or
// code, or type the seven values in (code 0). Results go to the state only.
class MotorLibraryWindow : public QWidget {
    Q_OBJECT
public:
    MotorLibraryWindow(MotorUnderTest& motor, const DataFolder& folder, Dialogs& dialogs, QWidget* parent = nullptr);

    // Runs each time the window is (re)loaded: invalidates the motor data, lists the
    // categories, shows the current motor values.
    void Load();
    void showCategory(int row);
    void pickModel(int row);
    void codeChanged();
    void takeMotorData();
    // Clears the motor data and starts the window afresh.
    void Cancel();

private:
    void build();
    void showProblem(const std::string& problem);
    void listRowChosen(ListBox* list, int row);

    ListBox* m_categoryList = nullptr;
    ListBox* m_modelList = nullptr;
    QGroupBox* m_modelFrame = nullptr;
    std::array<QLineEdit*, 7> m_valueEdits{};
    QLineEdit* m_codeEdit = nullptr;

    MotorUnderTest& m_motor;
    const DataFolder& m_folder;
    Dialogs& m_dialogs;
    std::vector<MotorCategory> m_categories;
    std::vector<int> m_listedCodes; // the code behind each row of the model list
};

} // namespace keln
