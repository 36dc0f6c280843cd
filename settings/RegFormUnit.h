// The global settings dialog: the global log, the tray icon and the compression engine (the
// internal ZIP engine or one of the modules beside the host program). The settings live in
// section "Parameters" of the application INI file.
#pragma once

#include <string>

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace stowlark::settings {

class TRegForm : public QDialog {
    Q_OBJECT
public:
    explicit TRegForm(QWidget* parent);

    void setHelpFile(const std::string& helpFile);
    // The module list, the two check boxes and the active engine, as the file holds them.
    void LoadGlobalSettings();
    void TranslateRegForm();

    void chkDefCompressClick();
    void btnActivizationClick();
    void btnOptionsClick();
    void btnOkClick();

    QLabel* Status;
    QTableWidget* DllList;
    QPushButton* btnActivization;
    QPushButton* btnOptions;
    QCheckBox* chkDefCompress;
    QCheckBox* chkGlobalLog;
    QCheckBox* chkTrayIcon;
    QPushButton* btnOk;

    static constexpr int HelpContext = 60;

private:
    void updateModuleControls();
    // False when the file could not be written.
    bool SelectInternalCompression();
    // The caption of the one selected module; empty (and a box said so) when there is none.
    std::string selectedModule() const;

    std::string iniFileName_;
};

// The dialog shown modally over the host's window, freed when it closes.
void ShowAppConfForm(QWidget* appWindow);

}  // namespace stowlark::settings
