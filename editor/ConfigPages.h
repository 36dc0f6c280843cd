// The pages on which one configuration is edited: the notebook `nbMain` in its page scroller,
// every field of the configuration file, the rules that tie the fields together, and loading
// and saving.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QLineEdit>
#include <QScrollArea>

#include "platform/StringList.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QToolButton;

namespace stowlark {

// What the pages need of the editor window around them.
class EditorWindowLink {
public:
    virtual ~EditorWindowLink() = default;
    virtual bool IsGroupSelected() const = 0;
    virtual bool IsConfigSelected() const = 0;
    // The window's command states for the current selection: its buttons and menu items, the
    // visibility of the configuration list, and the pages enabled or disabled as a whole.
    virtual void ApplyCommandStates() = 0;
    // The window's modified flag: the configuration shown has edits that are not saved.
    virtual bool Modified() const = 0;
    virtual void SetModified(bool modified) = 0;
};

// Tells why a write into a configuration failed, by errno: another program kept the file busy
// (EWOULDBLOCK), or it could not be written.
void ReportSaveFailure();

// A path or command field: an edit field with a "..." button, 30 pixels wide, at its right
// end. The button is named after the field with "Button" added; Alt+Down clicks it.
class TEllipsisEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TEllipsisEdit(const QString& name, QWidget* parent = nullptr);
    QToolButton* button() const { return button_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QToolButton* button_;
};

class ConfigPages : public QScrollArea {
    Q_OBJECT
public:
    ConfigPages(EditorWindowLink& window, QWidget* parent = nullptr);

    // Applies every rule that ties the fields and the window's commands together.
    void UpdateControls();
    // Fill the fields from a configuration file / write them into it (never creates it).
    // A save writes only the fields changed since the configuration was loaded or last saved
    // here, into the file as it is on disk then; into another file, it writes every field.
    // It refuses a file that is not a configuration of this program, and reports a file
    // that could not be written or that another program kept busy; it then returns false and
    // leaves the window's modified flag as it was, so that the edits can be saved again.
    void LoadConfiguration(const std::string& path);
    bool SaveConfiguration(const std::string& path);
    void EnableAllPages();
    void DisableAllPages();
    // The English captions, hints and list entries of the pages.
    void TranslatePages();
    // Position of the bar between the include and the exclude list, in percent.
    int FilesSplitPercent() const;
    void SetFilesSplitPercent(int percent);
    // Suspends or resumes the redrawing of the include and exclude lists.
    void SetListsUpdatesEnabled(bool enabled);

    // Change handlers and buttons.
    void chkArcNameDateClick();  // shared by every field without a handler of its own
    void spnCycleArcDateChange();
    void spnCycleArcCountChange();
    void chkArcAttribClick();
    void chkCycleArcDisableClick();
    void chkFirstCycleClick();
    void lstIncludeClickCheck();
    void btnTestFmtClick();
    void btnLastRunDateResetClick();
    void btnAddToIncludeClick();
    void btnAddToExcludeClick();
    // The browse buttons: a folder (or a file) chosen in the dialog goes into the field.
    void BrowseFolder(QLineEdit* field);
    void BrowseFile(QLineEdit* field);

    QTabWidget* nbMain = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildArchivePage();
    void BuildFilesPage();
    void BuildCyclesPage();
    void BuildCommandsPage();
    void BuildMiscPage();
    void ConnectHandlers();
    // The rules for one command's fields (step 9 of UpdateControls).
    struct CommandFields {
        TEllipsisEdit *file, *param, *directory;
        QLabel *lblParam, *lblWindow, *lblDirectory;
        QComboBox* window;
        QCheckBox* wait;
    };
    void ApplyCommandRules(const CommandFields& cmd, bool waitWhenEmpty);
    // The rules that tie the fields together (UpdateControls without the window's commands).
    void ApplyFieldRules();
    // A cycle is set and the archive attribute is used: only then can a new loop begin.
    bool FirstCycleAllowed() const;
    // After a cycle or the archive attribute changed: the rules, then the new loop is checked
    // exactly when it can apply.
    void UpdateNewLoop();
    void ApplyFilesSplit();

    // What a save writes, as the fields hold it.
    struct FieldValues {
        // Keys of section "Parameters", in the order a save writes them, in units that are
        // written together: fields that the rules tie to each other (a command and its
        // parameters) are one unit. A key without a value (a list with no entry chosen) is
        // not written. "Password" holds the password in clear.
        std::vector<std::vector<std::pair<std::string, std::optional<std::string>>>> units;
        StringList include, exclude, notCompress;
    };
    FieldValues CurrentValues() const;

    EditorWindowLink& window_;
    int filesSplitPercent_ = 48;
    // The fields as they were when the configuration at this path was loaded or last saved
    // here.
    FieldValues loaded_;
    std::string loadedPath_;

    QWidget *pgArchive, *pgFiles, *pgCycles, *pgCommands, *pgMisc, *pgPlugins;

    QGroupBox *grpArcName, *grpArcPath, *grpArcModes, *grpIfArcExist, *grpAddFilesMode,
        *grpCompressLevel;
    QCheckBox* chkArcNameDate;
    QLineEdit* edtArcNameUser;
    QLabel* lblDateFmt;
    QComboBox* cmbDateFormat;
    QPushButton* btnTestFmt;
    TEllipsisEdit* cmbArcPath;
    QCheckBox *chkSaveDiskInfo, *chkSavePathInfo, *chkAddHiddenFiles, *chk83Format,
        *chkProcessSubdirs, *chkArcAttrib;
    QComboBox *cmbBakMode, *cmbAddFilesMode, *cmbCompressLevel;
    QLabel* lblCompressLevel;

    QSplitter* splFiles;
    QLabel *pnlIcludeHeader, *pnlExcludeHeader;
    QToolButton *btnAddToInclude, *btnAddToExclude;
    QListWidget *lstInclude, *lstExclude;

    QLabel* lblCyclesWarning;
    QGroupBox *grpCycleArchive, *grpCycleConfig;
    QRadioButton *chkCycleArcDisable, *chkCycleArcDate, *chkCycleArcCount;
    QSpinBox *spnCycleArcDate, *spnCycleArcCount, *spnCycleConfig;
    QLabel *lblCycleArcDate, *lblCycleArcCount, *lblCycleConfig1, *lblCycleConfig2, *lblLastRunDate;
    QCheckBox* chkFirstCycle;
    QDateEdit* cmbLastRunDate;
    QPushButton* btnLastRunDateReset;

    QGroupBox *grpCmd1, *grpCmd2, *grpCopyArcDirectory;
    QLabel *lblCmd1File, *lblCmd2File, *lblCopyArcDirectory;
    CommandFields cmd1_, cmd2_;
    TEllipsisEdit* cmbCopyArcDirectory;

    QGroupBox *grpRemovable, *grpPassword, *grpMisc;
    QLabel *lblRemovable1, *lblRemovable2, *lblPassword, *lblMiscCommentArc, *lblMiscCommentConfig,
        *lblMiscNotCompress;
    QCheckBox *chkRemovable, *chkMiscLogLocal;
    TEllipsisEdit* cmbRemovableLogPath;
    QLineEdit *edtPassword, *edtMiscCommentArc, *edtMiscCommentConfig;
    QPlainTextEdit* memMiscNotCompress;
};

}  // namespace stowlark
