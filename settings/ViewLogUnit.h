// The log viewer: a text file shown read-only (the host's global log or any file a caller
// names), its size, and the deletion of the file. Its placement is kept in section
// "LogWindow" of the application INI file.
#pragma once

#include <memory>
#include <string>

#include <QDialog>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;

namespace stowlark {
class FormPlacement;
}

namespace stowlark::settings {

class TTextFileView;

class TViewLogForm : public QDialog {
    Q_OBJECT
public:
    explicit TViewLogForm(QWidget* parent);
    ~TViewLogForm() override;

    void setHelpFile(const std::string& helpFile);
    void setFileName(const std::string& fileName);
    void TranslateViewLogForm();

    // What showing the window does: the file's size, or that it is missing, and the file in
    // the view, scrolled to its end.
    void FormShow();
    void MenuDeleteFileClick();
    void MenuExitClick();

    void done(int result) override;

    QMenuBar* MainMenu;
    QMenu* MenuOper;
    QAction* MenuDeleteFile;
    QAction* MenuExit;
    TTextFileView* LogView;
    QLabel* StatusPanel;
    std::unique_ptr<FormPlacement> LogWindowIni;

    static constexpr int HelpContext = 35;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void closeView();
};

// The global log (Stowlark.glb beside the host), and any text file, shown modally over the host's
// window; the window is freed when it closes.
void ViewLog(QWidget* appWindow);
void CustomView(QWidget* appWindow, const std::string& fileName);

}  // namespace stowlark::settings
