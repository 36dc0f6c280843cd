/*
 * Builds the configuration editor's notebook: five visible pages of fields and a hidden plug-ins
 * page at index 5. It reads one configuration's "Parameters" values and its three numbered lists
 * into those fields, and writes back only what changed. The constructor builds the pages and then
 * connects the handlers. TranslatePages fills every caption and list. LoadConfiguration fills the
 * fields; each fill runs the change handlers, which reapply the field rules through UpdateControls
 * and mark the window modified. It then snapshots the fields with CurrentValues into loaded_.
 * SaveConfiguration builds a new snapshot and writes only the units that differ from loaded_. The
 * window's modified flag is shared through window_ and settled by ModifiedOnExit when a load or
 * save ends.
 */
#include "editor/ConfigPages.h"

#include <algorithm>
#include <cerrno>

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "editor/TextBytes.h"
#include "editor/filesdialog.h"
#include "engine/ConfigFiles.h"
#include "engine/ConfigRecords.h"
#include "engine/MsgBoxes.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/IniFile.h"
#include "platform/StringList.h"

namespace stowlark {

namespace {

// Pixel width of every "..." button: the right text margin a TEllipsisEdit keeps free for its
// button, and the fixed width of the list headers' buttons.
constexpr int EllipsisWidth = 30;
// The password field's typing limit. PutText raises it to the stored password's length when that
// is longer, so a longer stored value is shown whole.
constexpr int PasswordLength = 8;
// Typing limit of both comment fields, applied the same way as PasswordLength.
constexpr int CommentLength = 255;
// Upper bound in points for the notebook's font; a smaller desktop font is kept as it is.
constexpr double PageFontSize = 8;
// The date the last-run field shows for "never". It is the field's first value, what Reset puts
// back, and the value for which the Reset button is disabled.
const QDate NeverRunQDate(1980, 1, 1);

// Values keep their bytes, also those that are not UTF-8.
QString Q(const std::string& text) {
    return editor::BytesToText(text);
}
std::string S(const QString& text) {
    return editor::TextToBytes(text);
}
// Texts with "\r\n" are shown on two lines.
QString Caption(const char* text) {
    return QString::fromUtf8(text).replace("\r\n", "\n");
}

// The notebook's tabs: the active one's caption blue and underlined.
class TPageTabBar : public QTabBar {
protected:
    // Draws the visible tabs other than the current one first and the current one last, so that
    // the current tab is painted over its neighbours. Hidden tabs such as the plug-ins page are
    // skipped. With no tabs currentIndex is -1 and only the loop runs.
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        const int current = currentIndex();
        for (int i = 0; i < count(); ++i)
            if (i != current && isTabVisible(i)) PaintTab(painter, i, false);
        if (current >= 0) PaintTab(painter, current, true);
    }

private:
    // Takes the tab's style option from the bar. For the current tab it underlines the font and
    // sets blue on both the WindowText and ButtonText roles, so the caption is blue whichever of
    // the two the style draws tab text with.
    void PaintTab(QStylePainter& painter, int index, bool current) {
        QStyleOptionTab option;
        initStyleOption(&option, index);
        QFont font = this->font();
        if (current) {
            font.setUnderline(true);
            option.palette.setColor(QPalette::WindowText, Qt::blue);
            option.palette.setColor(QPalette::ButtonText, Qt::blue);
        }
        painter.setFont(font);
        painter.drawControl(QStyle::CE_TabBarTab, option);
    }
};

class TNotebook : public QTabWidget {
public:
    // The custom bar is installed in the constructor, before ConfigPages adds any page.
    TNotebook() { setTabBar(new TPageTabBar); }
};

// A password field shows every character as "*".
class TStarPasswordStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        // The style answers the password-character hint with the code of '*' and leaves every
        // other hint to the proxied style.
        if (hint == SH_LineEdit_PasswordCharacter) return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Enter in a spin box or the date field announces its value again even when nothing changed;
// in these fields only a value that changed reaches the change handling. The box's value is
// read with Value and announced with the signal Changed.
template <typename Box, auto Value, auto Changed>
class TQuietEnter : public Box {
public:
    using Box::Box;

protected:
    // Keys other than Return and Enter pass through untouched. For those two, the value is read
    // before the box handles the key, the box's own announcement is suppressed, and the signal is
    // sent afterwards only if the value differs. For example, a box at 5 that commits a typed 12
    // announces 12 once; a box that stays at 5 announces nothing.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
            return Box::keyPressEvent(event);
        const auto before = (this->*Value)();
        {
            // The blocker holds only for the base handler's call, so the emit below goes out.
            const QSignalBlocker quiet(this);
            Box::keyPressEvent(event);
        }
        if ((this->*Value)() != before) emit(this->*Changed)((this->*Value)());
    }
};
using TSpinField = TQuietEnter<QSpinBox, &QSpinBox::value, &QSpinBox::valueChanged>;
using TDateField = TQuietEnter<QDateEdit, &QDateEdit::date, &QDateEdit::dateChanged>;

// Sets the object name and returns the same pointer, so a control can be made, named and stored in
// one expression.
template <typename Widget>
Widget* Named(Widget* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
}

// A drop-down list as wide as its place, not as its longest entry.
QComboBox* DropDownList(const char* name) {
    auto* list = Named(new QComboBox, name);
    // Sizes the list from a minimum of eight characters plus the icon, not from its longest entry,
    // so the layout decides the width.
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    list->setMinimumContentsLength(8);
    return list;
}

QGroupBox* Group(const char* name) {
    return Named(new QGroupBox, name);
}

QGridLayout* GridOf(QWidget* owner) {
    // Attaches the grid to its owner with a small margin on each side, none on top and 3 pixels at
    // the bottom. The rows sit 2 pixels apart.
    auto* grid = new QGridLayout(owner);
    grid->setContentsMargins(6, 0, 6, 3);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    return grid;
}

QVBoxLayout* ColumnOf(QWidget* owner, int margin = 4) {
    // Attaches a column to its owner with the same margin on all four sides and 2 pixels between
    // the rows.
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(2);
    return column;
}

// Tab moves along the page in the order the controls are seen.
void ChainTabOrder(std::initializer_list<QWidget*> widgets) {
    // Links each widget to the one after it. A list of one widget sets no order.
    QWidget* previous = nullptr;
    for (QWidget* w : widgets) {
        if (previous) QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

// The value the program puts into a field fires the field's change handling only when it
// differs. A stored text longer than what the user may type is shown whole (and so kept).
void PutText(QLineEdit* edit, const QString& text, int limit = 32767) {
    // The limit is raised before setText, because QLineEdit cuts any text longer than its maximum
    // length. With limit 8, a stored 10-character password makes the maximum 10; a 5-character one
    // leaves it at 8.
    edit->setMaxLength(std::max(limit, static_cast<int>(text.size())));
    // Writing only a differing text means textChanged, and with it the modified handling, fires
    // only for a real change.
    if (edit->text() != text) edit->setText(text);
}

void PutEditText(QComboBox* combo, const QString& text) {
    // The edit text of an editable list is set only when it differs, so editTextChanged fires only
    // for a real change.
    if (combo->currentText() != text) combo->setEditText(text);
}

void PutLines(QPlainTextEdit* memo, const StringList& lines) {
    QString text = Q(JoinLines(lines, "\n"));
    // One trailing line break is dropped, so the memo shows no empty last line and the comparison
    // below matches the memo's own text.
    if (text.endsWith('\n')) text.chop(1);
    if (memo->toPlainText() != text) memo->setPlainText(text);
}

StringList LinesOf(const QPlainTextEdit* memo) {
    // The memo's text is turned back into bytes and then split into lines, the reverse of
    // PutLines.
    return SplitLines(S(memo->toPlainText()));
}

// Setting a drop-down list's position fires nothing; a position outside the list's entries
// leaves it without a selection.
void SetListPosition(QComboBox* combo, int position) {
    const QSignalBlocker block(combo);
    // For example, a stored ArchiveMode of 5 in a three-entry list gives -1. CurrentValues then
    // has no value for that list and writes nothing for it.
    combo->setCurrentIndex(position >= 0 && position < combo->count() ? position : -1);
}

// Replaces a list's entries as a whole; the position (or the typed text) stays.
void ReplaceItems(QComboBox* combo, const QStringList& items) {
    // The signals stay blocked through the whole refill, so clearing and adding entries runs no
    // change handler.
    const QSignalBlocker block(combo);
    const int position = combo->currentIndex();
    const QString text = combo->currentText();
    combo->clear();
    combo->addItems(items);
    // An editable list gets back the text that was typed in it. A fixed list gets back its old
    // position while that position still lies within the new entries; otherwise it is left with
    // none. A position of -1 stays -1.
    if (combo->isEditable())
        combo->setEditText(text);
    else
        combo->setCurrentIndex(position < combo->count() ? position : -1);
}

QDate ToQDate(TDateTime value) {
    // The date part is taken from the decoded value; any time of day is dropped.
    const DateParts parts = DecodeDateTime(value);
    return QDate(parts.year, parts.month, parts.day);
}

TDateTime FromQDate(const QDate& date) {
    return EncodeDate(date.year(), date.month(), date.day());
}

// Sets the window's modified flag when a load or save ends, however it ends.
class ModifiedOnExit {
public:
    // Holds the flag value to apply at destruction; set changes that value, so a save can report
    // success only once it has succeeded.
    ModifiedOnExit(EditorWindowLink& window, bool modified) : window_(window), value_(modified) {}
    ~ModifiedOnExit() { window_.SetModified(value_); }
    void set(bool modified) { value_ = modified; }

private:
    EditorWindowLink& window_;
    bool value_;
};

}  // namespace

// Reads errno as left by the failed write, so it must be called right after that write with no
// call in between. EWOULDBLOCK gets the "busy" text; any other error gets the general one.
void ReportSaveFailure() {
    ShowInfo(errno == EWOULDBLOCK
                 ? "The configuration is busy with another program! Please, save it later."
                 : "Error of saving of a configuration!");
}

TEllipsisEdit::TEllipsisEdit(const QString& name, QWidget* parent)
    : QLineEdit(parent), button_(new QToolButton(this)) {
    setObjectName(name);
    button_->setObjectName(name + "Button");
    button_->setText("...");
    // The arrow cursor replaces the field's text cursor over the button. Because the button takes
    // no focus, Tab moves from field to field and skips the button.
    button_->setCursor(Qt::ArrowCursor);
    button_->setFocusPolicy(Qt::NoFocus);
    // Keeps the right EllipsisWidth pixels free of text, so typed text never runs under the
    // button.
    setTextMargins(0, 0, EllipsisWidth, 0);
}

void TEllipsisEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    // Places the button against the right edge, inside the frame, at the frame's full inner
    // height. For example, a field 200 by 22 with a 1-pixel frame gets its button at x 169, y 1,
    // size 30 by 20.
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    button_->setGeometry(width() - frame - EllipsisWidth, frame, EllipsisWidth,
                         height() - 2 * frame);
}

void TEllipsisEdit::keyPressEvent(QKeyEvent* event) {
    // Alt+Down clicks the button, the keyboard's way to open the browse dialog.
    if (event->key() == Qt::Key_Down && event->modifiers() == Qt::AltModifier) {
        button_->click();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

ConfigPages::ConfigPages(EditorWindowLink& window, QWidget* parent)
    : QScrollArea(parent), window_(window) {
    // The notebook sits inside this scroll area, so pages taller than the window scroll. Because
    // the widget is resizable, the notebook takes the area's full width.
    setObjectName("PS");
    setFrameShape(QFrame::NoFrame);
    nbMain = Named(new TNotebook, "nbMain");
    nbMain->setProperty("HelpContext", 41);
    // The pages are laid out for a window of fixed size: a larger desktop font would push
    // the longer captions out of it.
    QFont pageFont = nbMain->font();
    // The font is only lowered: 10 points become 8, while 7 points stay 7.
    if (pageFont.pointSizeF() > PageFontSize) pageFont.setPointSizeF(PageFontSize);
    nbMain->setFont(pageFont);
    setWidget(nbMain);
    setWidgetResizable(true);

    // The build order fixes the tab indices 0 to 4 that TranslatePages titles, and puts the
    // plug-ins page at index 5, which is then hidden.
    BuildArchivePage();
    BuildFilesPage();
    BuildCyclesPage();
    BuildCommandsPage();
    BuildMiscPage();
    pgPlugins = Named(new QWidget, "pgPlugins");
    nbMain->addTab(pgPlugins, QString());
    nbMain->setTabVisible(5, false);
    nbMain->setCurrentIndex(0);
    // Connects the handlers only after every page exists, because ConnectHandlers reaches into all
    // of them.
    ConnectHandlers();
}

void ConfigPages::BuildArchivePage() {
    pgArchive = Named(new QWidget, "pgArchive");
    pgArchive->setProperty("HelpContext", 41);
    auto* page = ColumnOf(pgArchive);

    grpArcName = Group("grpArcName");
    chkArcNameDate = Named(new QCheckBox, "chkArcNameDate");
    edtArcNameUser = Named(new QLineEdit, "edtArcNameUser");
    // Already the name the English texts put in, so that applying them is no edit.
    edtArcNameUser->setText("DATA_BCK");
    lblDateFmt = Named(new QLabel, "lblDateFmt");
    // On two lines, to leave the pattern field room for the longer presets.
    lblDateFmt->setWordWrap(true);
    lblDateFmt->setFixedWidth(170);
    // As an editable list with no insertion, the field accepts any typed pattern without adding it
    // to the presets.
    cmbDateFormat = Named(new QComboBox, "cmbDateFormat");
    cmbDateFormat->setEditable(true);
    cmbDateFormat->setInsertPolicy(QComboBox::NoInsert);
    // The field holds a pattern: completing it from the presets would change what is typed.
    cmbDateFormat->setCompleter(nullptr);
    btnTestFmt = Named(new QPushButton, "btnTestFmt");
    // The window has no default button: Enter in a field clicks nothing.
    btnTestFmt->setAutoDefault(false);
    btnTestFmt->setMaximumWidth(64);
    auto* name = GridOf(grpArcName);
    name->addWidget(chkArcNameDate, 0, 0);
    // The user's name spans both right-hand columns of the first row; the second row splits them
    // between the pattern field and Test.
    name->addWidget(edtArcNameUser, 0, 1, 1, 2);
    name->addWidget(lblDateFmt, 1, 0);
    name->addWidget(cmbDateFormat, 1, 1);
    name->addWidget(btnTestFmt, 1, 2);
    name->setColumnStretch(1, 1);
    page->addWidget(grpArcName);

    grpArcPath = Group("grpArcPath");
    // Made without a parent; adding the field to the grid gives it the group as its parent.
    cmbArcPath = new TEllipsisEdit("cmbArcPath");
    GridOf(grpArcPath)->addWidget(cmbArcPath, 0, 0);
    page->addWidget(grpArcPath);

    grpArcModes = Group("grpArcModes");
    chkSaveDiskInfo = Named(new QCheckBox, "chkSaveDiskInfo");
    chkSavePathInfo = Named(new QCheckBox, "chkSavePathInfo");
    chkAddHiddenFiles = Named(new QCheckBox, "chkAddHiddenFiles");
    chk83Format = Named(new QCheckBox, "chk83Format");
    chkProcessSubdirs = Named(new QCheckBox, "chkProcessSubdirs");
    chkArcAttrib = Named(new QCheckBox, "chkArcAttrib");
    auto* modes = GridOf(grpArcModes);
    modes->addWidget(chkSaveDiskInfo, 0, 0);
    modes->addWidget(chkSavePathInfo, 1, 0);
    modes->addWidget(chkAddHiddenFiles, 2, 0);
    modes->addWidget(chk83Format, 0, 1);
    modes->addWidget(chkProcessSubdirs, 1, 1);
    modes->addWidget(chkArcAttrib, 2, 1);
    page->addWidget(grpArcModes);

    grpIfArcExist = Group("grpIfArcExist");
    cmbBakMode = DropDownList("cmbBakMode");
    GridOf(grpIfArcExist)->addWidget(cmbBakMode, 0, 0);
    page->addWidget(grpIfArcExist);

    grpAddFilesMode = Group("grpAddFilesMode");
    cmbAddFilesMode = DropDownList("cmbAddFilesMode");
    GridOf(grpAddFilesMode)->addWidget(cmbAddFilesMode, 0, 0);
    page->addWidget(grpAddFilesMode);

    grpCompressLevel = Group("grpCompressLevel");
    cmbCompressLevel = Named(new QComboBox, "cmbCompressLevel");
    // The entries are in order, so a list position equals the compression level. CompressionLevel
    // is stored as that position.
    cmbCompressLevel->addItems({"0 (none)", "1", "2", "3", "4", "5", "6", "7", "8", "9 (max)"});
    // Shows five entries at a time when the list opens.
    cmbCompressLevel->setMaxVisibleItems(5);
    lblCompressLevel = Named(new QLabel, "lblCompressLevel");
    lblCompressLevel->setWordWrap(true);
    auto* level = GridOf(grpCompressLevel);
    level->addWidget(cmbCompressLevel, 0, 0);
    level->addWidget(lblCompressLevel, 0, 1);
    level->setColumnStretch(1, 1);
    page->addWidget(grpCompressLevel);
    page->addStretch(1);

    ChainTabOrder({chkArcNameDate, edtArcNameUser, cmbDateFormat, btnTestFmt, cmbArcPath,
                   chkSaveDiskInfo, chkSavePathInfo, chkAddHiddenFiles, chk83Format,
                   chkProcessSubdirs, chkArcAttrib, cmbBakMode, cmbAddFilesMode, cmbCompressLevel});
    nbMain->addTab(pgArchive, QString());
}

void ConfigPages::BuildFilesPage() {
    pgFiles = Named(new QWidget, "pgFiles");
    pgFiles->setProperty("HelpContext", 42);
    auto* page = ColumnOf(pgFiles);
    // Include above, exclude below. Neither half can be collapsed to nothing by dragging the bar.
    splFiles = Named(new QSplitter(Qt::Vertical), "splFiles");
    splFiles->setChildrenCollapsible(false);
    page->addWidget(splFiles);

    // A list under its header, the header's "..." button at its right end.
    const auto half = [this](const char* headerName, QLabel*& header, const char* buttonName,
                             QToolButton*& button, const char* listName, QListWidget*& list) {
        auto* box = new QWidget;
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        header = Named(new QLabel, headerName);
        // The header is a framed label that holds its own row layout; the stretch pushes the "..."
        // button to the row's right end.
        header->setFrameShape(QFrame::StyledPanel);
        header->setIndent(4);
        auto* headerRow = new QHBoxLayout(header);
        headerRow->setContentsMargins(0, 0, 0, 0);
        headerRow->addStretch(1);
        button = Named(new QToolButton, buttonName);
        button->setText("...");
        button->setFixedWidth(EllipsisWidth);
        headerRow->addWidget(button);
        list = Named(new QListWidget, listName);
        column->addWidget(header);
        column->addWidget(list, 1);
        splFiles->addWidget(box);
    };
    half("pnlIcludeHeader", pnlIcludeHeader, "btnAddToInclude", btnAddToInclude, "lstInclude",
         lstInclude);
    half("pnlExcludeHeader", pnlExcludeHeader, "btnAddToExclude", btnAddToExclude, "lstExclude",
         lstExclude);
    // The filter re-applies the stored percentage whenever the splitter is resized.
    splFiles->installEventFilter(this);
    // Records the upper pane's share, rounded to the nearest whole percent. For example, 150 and
    // 250 pixels give (15000 + 200) / 400 = 38. A total of zero is skipped, which avoids dividing
    // by zero.
    connect(splFiles, &QSplitter::splitterMoved, this, [this] {
        const QList<int> sizes = splFiles->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        if (total > 0) filesSplitPercent_ = (sizes.value(0) * 100 + total / 2) / total;
    });
    ChainTabOrder({btnAddToInclude, lstInclude, btnAddToExclude, lstExclude});
    nbMain->addTab(pgFiles, QString());
}

void ConfigPages::BuildCyclesPage() {
    pgCycles = Named(new QWidget, "pgCycles");
    pgCycles->setProperty("HelpContext", 43);
    auto* page = ColumnOf(pgCycles);

    lblCyclesWarning = Named(new QLabel, "lblCyclesWarning");
    lblCyclesWarning->setFrameShape(QFrame::StyledPanel);
    lblCyclesWarning->setAlignment(Qt::AlignCenter);
    lblCyclesWarning->setMargin(4);
    page->addWidget(lblCyclesWarning);

    // Each count field is a TSpinField running from 0 to its maximum, so Enter only announces a
    // value that changed.
    const auto spin = [](const char* name, int maximum) {
        auto* box = Named(new TSpinField, name);
        box->setRange(0, maximum);
        box->setMinimumWidth(70);
        return box;
    };
    grpCycleArchive = Group("grpCycleArchive");
    chkCycleArcDisable = Named(new QRadioButton, "chkCycleArcDisable");
    chkCycleArcDate = Named(new QRadioButton, "chkCycleArcDate");
    chkCycleArcCount = Named(new QRadioButton, "chkCycleArcCount");
    // Disable starts as the chosen option, matching a configuration with no cycle stored.
    chkCycleArcDisable->setChecked(true);
    // Up to 366 days for the age limit and up to 1000 archives for the count.
    spnCycleArcDate = spin("spnCycleArcDate", 366);
    spnCycleArcCount = spin("spnCycleArcCount", 1000);
    lblCycleArcDate = Named(new QLabel, "lblCycleArcDate");
    lblCycleArcCount = Named(new QLabel, "lblCycleArcCount");
    chkFirstCycle = Named(new QCheckBox, "chkFirstCycle");
    auto* cycles = GridOf(grpCycleArchive);
    cycles->addWidget(chkCycleArcDisable, 0, 0);
    cycles->addWidget(chkCycleArcDate, 1, 0);
    cycles->addWidget(spnCycleArcDate, 1, 1);
    cycles->addWidget(lblCycleArcDate, 1, 2);
    cycles->addWidget(chkCycleArcCount, 2, 0);
    cycles->addWidget(spnCycleArcCount, 2, 1);
    cycles->addWidget(lblCycleArcCount, 2, 2);
    cycles->addWidget(chkFirstCycle, 3, 0, 1, 3);
    cycles->setColumnStretch(2, 1);
    page->addWidget(grpCycleArchive);

    grpCycleConfig = Group("grpCycleConfig");
    lblCycleConfig1 = Named(new QLabel, "lblCycleConfig1");
    spnCycleConfig = spin("spnCycleConfig", 366);
    lblCycleConfig2 = Named(new QLabel, "lblCycleConfig2");
    lblLastRunDate = Named(new QLabel, "lblLastRunDate");
    // Starts at the "never" date, so an untouched field reads as never run.
    cmbLastRunDate = Named(new TDateField(NeverRunQDate), "cmbLastRunDate");
    cmbLastRunDate->setDisplayFormat("dd.MM.yyyy");
    cmbLastRunDate->setCalendarPopup(true);
    cmbLastRunDate->calendarWidget()->setWindowTitle("Stowlark");
    btnLastRunDateReset = Named(new QPushButton, "btnLastRunDateReset");
    btnLastRunDateReset->setAutoDefault(false);
    auto* config = GridOf(grpCycleConfig);
    config->addWidget(lblCycleConfig1, 0, 0);
    config->addWidget(spnCycleConfig, 0, 1);
    config->addWidget(lblCycleConfig2, 0, 2);
    config->addWidget(lblLastRunDate, 1, 0);
    config->addWidget(cmbLastRunDate, 1, 1);
    config->addWidget(btnLastRunDateReset, 1, 2, Qt::AlignLeft);
    config->setColumnStretch(2, 1);
    page->addWidget(grpCycleConfig);
    page->addStretch(1);

    ChainTabOrder({chkCycleArcDisable, chkCycleArcDate, spnCycleArcDate, chkCycleArcCount,
                   spnCycleArcCount, chkFirstCycle, spnCycleConfig, cmbLastRunDate,
                   btnLastRunDateReset});
    nbMain->addTab(pgCycles, QString());
}

void ConfigPages::BuildCommandsPage() {
    pgCommands = Named(new QWidget, "pgCommands");
    pgCommands->setProperty("HelpContext", 44);
    auto* page = ColumnOf(pgCommands);

    // Builds one command group from nine names in a fixed order: file label, file, parameter
    // label, parameter, window label, window list, directory label, directory, wait box. The group
    // is appended to the page, and Tab moves through its fields in reading order.
    const auto command = [page](QGroupBox*& group, const char* groupName, QLabel*& lblFile,
                                CommandFields& cmd, const char* names[9]) {
        group = Group(groupName);
        lblFile = Named(new QLabel, names[0]);
        cmd.file = new TEllipsisEdit(names[1]);
        cmd.lblParam = Named(new QLabel, names[2]);
        cmd.param = new TEllipsisEdit(names[3]);
        cmd.lblWindow = Named(new QLabel, names[4]);
        cmd.window = DropDownList(names[5]);
        cmd.lblDirectory = Named(new QLabel, names[6]);
        cmd.directory = new TEllipsisEdit(names[7]);
        cmd.wait = Named(new QCheckBox, names[8]);
        auto* grid = GridOf(group);
        grid->addWidget(lblFile, 0, 0);
        grid->addWidget(cmd.file, 0, 1, 1, 2);
        grid->addWidget(cmd.lblParam, 1, 0);
        grid->addWidget(cmd.param, 1, 1, 1, 2);
        grid->addWidget(cmd.lblWindow, 2, 0);
        grid->addWidget(cmd.window, 2, 1);
        grid->addWidget(cmd.wait, 2, 2);
        grid->addWidget(cmd.lblDirectory, 3, 0);
        grid->addWidget(cmd.directory, 3, 1, 1, 2);
        grid->setColumnStretch(1, 1);
        grid->setColumnStretch(2, 1);
        page->addWidget(group);
        ChainTabOrder({cmd.file, cmd.param, cmd.window, cmd.wait, cmd.directory});
    };
    const char* names1[9] = {"lblCmd1File",      "cmbCmd1File",      "lblCmd1Param",
                             "cmbCmd1Param",     "lblCmd1Window",    "cmbCmd1Window",
                             "lblCmd1Directory", "cmbCmd1Directory", "chkCmd1Wait"};
    const char* names2[9] = {"lblCmd2File",      "cmbCmd2File",      "lblCmd2Param",
                             "cmbCmd2Param",     "lblCmd2Window",    "cmbCmd2Window",
                             "lblCmd2Directory", "cmbCmd2Directory", "chkCmd2Wait"};
    command(grpCmd1, "grpCmd1", lblCmd1File, cmd1_, names1);
    command(grpCmd2, "grpCmd2", lblCmd2File, cmd2_, names2);
    // Only the first command waits by default. This matches Wait1's default in LoadConfiguration
    // and the value ApplyCommandRules gives an empty first command.
    cmd1_.wait->setChecked(true);

    grpCopyArcDirectory = Group("grpCopyArcDirectory");
    lblCopyArcDirectory = Named(new QLabel, "lblCopyArcDirectory");
    cmbCopyArcDirectory = new TEllipsisEdit("cmbCopyArcDirectory");
    auto* copy = GridOf(grpCopyArcDirectory);
    copy->addWidget(lblCopyArcDirectory, 0, 0);
    copy->addWidget(cmbCopyArcDirectory, 1, 0);
    page->addWidget(grpCopyArcDirectory);
    page->addStretch(1);

    // Joins the groups' Tab chains: from the first command's directory to the second command's
    // file, and from the second command's directory to the copy folder.
    ChainTabOrder({cmd1_.directory, cmd2_.file});
    ChainTabOrder({cmd2_.directory, cmbCopyArcDirectory});
    nbMain->addTab(pgCommands, QString());
}

void ConfigPages::BuildMiscPage() {
    pgMisc = Named(new QWidget, "pgMisc");
    pgMisc->setProperty("HelpContext", 45);
    auto* page = ColumnOf(pgMisc);

    grpRemovable = Group("grpRemovable");
    lblRemovable1 = Named(new QLabel, "lblRemovable1");
    chkRemovable = Named(new QCheckBox, "chkRemovable");
    lblRemovable2 = Named(new QLabel, "lblRemovable2");
    cmbRemovableLogPath = new TEllipsisEdit("cmbRemovableLogPath");
    auto* removable = GridOf(grpRemovable);
    removable->addWidget(chkRemovable, 0, 0);
    removable->addWidget(lblRemovable1, 0, 1);
    removable->addWidget(lblRemovable2, 1, 0);
    removable->addWidget(cmbRemovableLogPath, 1, 1);
    removable->setColumnStretch(1, 1);
    page->addWidget(grpRemovable);

    grpPassword = Group("grpPassword");
    edtPassword = Named(new QLineEdit, "edtPassword");
    // The limit of 8 here is what PutText may raise for a longer stored password.
    edtPassword->setMaxLength(PasswordLength);
    edtPassword->setEchoMode(QLineEdit::Password);
    auto* stars = new TStarPasswordStyle;
    // The style is parented to the field so that it is freed with it; setStyle does not take
    // ownership of the style.
    stars->setParent(edtPassword);
    edtPassword->setStyle(stars);
    edtPassword->setFixedWidth(110);
    lblPassword = Named(new QLabel, "lblPassword");
    auto* password = GridOf(grpPassword);
    password->addWidget(edtPassword, 0, 0);
    password->addWidget(lblPassword, 0, 1);
    password->setColumnStretch(1, 1);
    page->addWidget(grpPassword);

    grpMisc = Group("grpMisc");
    chkMiscLogLocal = Named(new QCheckBox, "chkMiscLogLocal");
    chkMiscLogLocal->setChecked(true);
    lblMiscCommentArc = Named(new QLabel, "lblMiscCommentArc");
    edtMiscCommentArc = Named(new QLineEdit, "edtMiscCommentArc");
    edtMiscCommentArc->setMaxLength(CommentLength);
    lblMiscCommentConfig = Named(new QLabel, "lblMiscCommentConfig");
    edtMiscCommentConfig = Named(new QLineEdit, "edtMiscCommentConfig");
    edtMiscCommentConfig->setMaxLength(CommentLength);
    lblMiscNotCompress = Named(new QLabel, "lblMiscNotCompress");
    memMiscNotCompress = Named(new QPlainTextEdit, "memMiscNotCompress");
    // No wrapping, so each line shown is one stored pattern. Tab moves focus on instead of typing
    // a tab character.
    memMiscNotCompress->setLineWrapMode(QPlainTextEdit::NoWrap);
    memMiscNotCompress->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memMiscNotCompress->setTabChangesFocus(true);
    auto* misc = GridOf(grpMisc);
    misc->addWidget(chkMiscLogLocal, 0, 0, 1, 2);
    misc->addWidget(lblMiscCommentArc, 1, 0);
    misc->addWidget(edtMiscCommentArc, 1, 1);
    misc->addWidget(lblMiscCommentConfig, 2, 0);
    misc->addWidget(edtMiscCommentConfig, 2, 1);
    misc->addWidget(lblMiscNotCompress, 3, 0, 1, 2);
    misc->addWidget(memMiscNotCompress, 4, 0, 1, 2);
    misc->setRowStretch(4, 1);
    // The stretch factor gives this group the page's spare height; inside it, the row stretch
    // passes that height to the memo.
    page->addWidget(grpMisc, 1);

    ChainTabOrder({chkRemovable, cmbRemovableLogPath, edtPassword, chkMiscLogLocal,
                   edtMiscCommentArc, edtMiscCommentConfig, memMiscNotCompress});
    nbMain->addTab(pgMisc, QString());
}

void ConfigPages::ConnectHandlers() {
    // Every plain field change goes to one handler, which reapplies the rules and marks the window
    // modified.
    const auto changed = [this] { chkArcNameDateClick(); };
    for (QCheckBox* box :
         {chkArcNameDate, chkSaveDiskInfo, chkSavePathInfo, chkAddHiddenFiles, chk83Format,
          chkProcessSubdirs, cmd1_.wait, cmd2_.wait, chkRemovable, chkMiscLogLocal})
        connect(box, &QCheckBox::toggled, this, changed);
    for (QLineEdit* edit : std::initializer_list<QLineEdit*>{
             edtArcNameUser, cmbArcPath, cmd1_.file, cmd1_.param, cmd1_.directory, cmd2_.file,
             cmd2_.param, cmd2_.directory, cmbCopyArcDirectory, cmbRemovableLogPath, edtPassword,
             edtMiscCommentArc, edtMiscCommentConfig})
        connect(edit, &QLineEdit::textChanged, this, changed);
    connect(cmbDateFormat, &QComboBox::editTextChanged, this, changed);
    // The program sets list positions with the signals blocked, so only the user's choices
    // arrive here.
    for (QComboBox* list :
         {cmbBakMode, cmbAddFilesMode, cmbCompressLevel, cmd1_.window, cmd2_.window})
        connect(list, &QComboBox::currentIndexChanged, this, changed);
    // The last-run date field and the spin box are TQuietEnter fields, so Enter alone does not
    // mark anything modified.
    connect(spnCycleConfig, &QSpinBox::valueChanged, this, changed);
    connect(cmbLastRunDate, &QDateEdit::dateChanged, this, changed);
    connect(memMiscNotCompress, &QPlainTextEdit::textChanged, this, changed);

    // The two cycle counts and the archive attribute have their own handlers, because a change
    // there also re-decides the other count and the "new loop" box.
    connect(spnCycleArcDate, &QSpinBox::valueChanged, this, [this] { spnCycleArcDateChange(); });
    connect(spnCycleArcCount, &QSpinBox::valueChanged, this, [this] { spnCycleArcCountChange(); });
    connect(chkArcAttrib, &QCheckBox::toggled, this, [this] { chkArcAttribClick(); });
    // toggled also fires when the button is turned off by another choice; only turning Disable on
    // clears the two counts.
    connect(chkCycleArcDisable, &QRadioButton::toggled, this, [this](bool on) {
        if (on) chkCycleArcDisableClick();
    });
    connect(chkFirstCycle, &QCheckBox::toggled, this, [this] { chkFirstCycleClick(); });
    // Fires when an include line's check state changes. LoadConfiguration and the include dialog
    // refill the list with its signals blocked, so only the user's clicks arrive.
    connect(lstInclude, &QListWidget::itemChanged, this, [this] { lstIncludeClickCheck(); });

    connect(btnTestFmt, &QPushButton::clicked, this, [this] { btnTestFmtClick(); });
    connect(btnLastRunDateReset, &QPushButton::clicked, this,
            [this] { btnLastRunDateResetClick(); });
    connect(btnAddToInclude, &QToolButton::clicked, this, [this] { btnAddToIncludeClick(); });
    connect(btnAddToExclude, &QToolButton::clicked, this, [this] { btnAddToExcludeClick(); });
    // The output, command-directory, copy and log fields browse for folders; the command files and
    // parameters browse for a file.
    for (TEllipsisEdit* field :
         {cmbArcPath, cmd1_.directory, cmd2_.directory, cmbCopyArcDirectory, cmbRemovableLogPath})
        connect(field->button(), &QToolButton::clicked, this,
                [this, field] { BrowseFolder(field); });
    for (TEllipsisEdit* field : {cmd1_.file, cmd1_.param, cmd2_.file, cmd2_.param})
        connect(field->button(), &QToolButton::clicked, this, [this, field] { BrowseFile(field); });
}

// True when a cycle count is set and the archive attribute is used. For example, 30 days with the
// attribute on gives true; the same with the attribute off gives false.
bool ConfigPages::FirstCycleAllowed() const {
    return (spnCycleArcCount->value() > 0 || spnCycleArcDate->value() > 0) &&
           chkArcAttrib->isChecked();
}

void ConfigPages::ApplyCommandRules(const CommandFields& cmd, bool waitWhenEmpty) {
    // A command with an empty file is off. Its other fields are emptied, its window list goes to
    // the first entry, its wait box is set to the given value, and all of them are disabled.
    const bool on = !cmd.file->text().isEmpty();
    if (!on) {
        // Because PutText, SetListPosition and setChecked only announce real changes, a second
        // pass over an empty command finds nothing to change.
        PutText(cmd.param, QString());
        SetListPosition(cmd.window, 0);
        PutText(cmd.directory, QString());
        cmd.wait->setChecked(waitWhenEmpty);
    }
    for (QWidget* w :
         std::initializer_list<QWidget*>{cmd.lblParam, cmd.param, cmd.lblWindow, cmd.window,
                                         cmd.lblDirectory, cmd.directory, cmd.wait})
        w->setEnabled(on);
}

void ConfigPages::UpdateControls() {
    // Clears the modified flag before reapplying the rules. A handler that counts as an edit sets
    // the flag again afterwards, as chkArcNameDateClick does.
    SetDateFmt();
    window_.SetModified(false);
    window_.ApplyCommandStates();
    ApplyFieldRules();
}

void ConfigPages::ApplyFieldRules() {
    // The field rules apply only while both a group and a configuration are selected. The "new
    // loop" box is enabled or disabled in every case.
    if (window_.IsGroupSelected() && window_.IsConfigSelected()) {
        const bool asDate = chkArcNameDate->isChecked();
        edtArcNameUser->setEnabled(!asDate);
        lblDateFmt->setEnabled(asDate);
        cmbDateFormat->setEnabled(asDate);
        btnTestFmt->setEnabled(asDate);

        const int archiveMode = cmbBakMode->currentIndex();
        // Archive modes 0 and 1 force the add-files mode to its first entry and lock it. Mode 2
        // unlocks it. Any other position, such as -1 for no selection, leaves the add-files mode
        // as it is.
        if (archiveMode == 0 || archiveMode == 1) {
            SetListPosition(cmbAddFilesMode, 0);
            cmbAddFilesMode->setEnabled(false);
        } else if (archiveMode == 2) {
            cmbAddFilesMode->setEnabled(true);
        }

        // Makes the cycles consistent: a day count wins over an archive count. For example, days 0
        // and count 5 choose the count option, and both at 0 choose Disable.
        if (spnCycleArcDate->value() > 0) {
            chkCycleArcDate->setChecked(true);
            spnCycleArcCount->setValue(0);
        } else if (spnCycleArcCount->value() > 0) {
            spnCycleArcDate->setValue(0);
            chkCycleArcCount->setChecked(true);
        } else {
            spnCycleArcDate->setValue(0);
            spnCycleArcCount->setValue(0);
            chkCycleArcDisable->setChecked(true);
        }

        // Reset is offered only when the date differs from "never".
        btnLastRunDateReset->setEnabled(cmbLastRunDate->date() != NeverRunQDate);

        ApplyCommandRules(cmd1_, true);
        ApplyCommandRules(cmd2_, false);

        const bool removable = chkRemovable->isChecked();
        lblRemovable1->setEnabled(removable);
        lblRemovable2->setEnabled(removable);
        cmbRemovableLogPath->setEnabled(removable);
        // Turning removable media off empties its log path, which then shows as changed.
        if (!removable) PutText(cmbRemovableLogPath, QString());
    }
    chkFirstCycle->setEnabled(FirstCycleAllowed());
}

void ConfigPages::LoadConfiguration(const std::string& path) {
    // The date format is set first; every date conversion in this file is preceded by SetDateFmt.
    SetDateFmt();
    window_.SetModified(false);
    // Whatever the filled fields' handlers set, the window ends unmodified, also if the load
    // throws.
    const ModifiedOnExit unmodified(window_, false);
    const IniFile ini(path);
    const auto text = [&](std::string_view key, std::string_view defaultValue) {
        return Q(ini.readString(ParametersSection, key, defaultValue));
    };
    const auto flag = [&](std::string_view key, bool defaultValue) {
        return ini.readBool(ParametersSection, key, defaultValue);
    };
    const auto number = [&](std::string_view key, int32_t defaultValue) {
        return ini.readInteger(ParametersSection, key, defaultValue);
    };

    // Filling a field runs its change handling, so the order matters: the archive attribute
    // comes before the cycles, and the stored FirstCycle after them.
    chkArcNameDate->setChecked(flag("ArcNameAsDate", false));
    PutText(edtArcNameUser, text("ArcName", "DATA_BCK"));
    PutEditText(cmbDateFormat, text("DTFormat", "yymmdd"));
    PutText(cmbArcPath, text("TargetPath", ""));
    chkSaveDiskInfo->setChecked(flag("SaveDiskInfo", false));
    chkSavePathInfo->setChecked(flag("SavePathInfo", true));
    chkAddHiddenFiles->setChecked(flag("IncludeHidden", true));
    chk83Format->setChecked(flag("StoreIn83Format", false));
    chkProcessSubdirs->setChecked(flag("Recurse", true));
    chkArcAttrib->setChecked(flag("UseArcAttr", false));
    // When a key is absent, ArchiveMode defaults to position 1 and CompressionLevel to level 7.
    SetListPosition(cmbBakMode, number("ArchiveMode", 1));
    SetListPosition(cmbAddFilesMode, number("ZipAction", 0));
    SetListPosition(cmbCompressLevel, number("CompressionLevel", 7));

    StringList lines;
    ReadNumberedStrings(ini, IncludeFilesSection, IncludeFilesPrefix, lines);
    {
        // Blocked so that refilling the list runs no check-state handler and marks nothing
        // modified.
        const QSignalBlocker block(lstInclude);
        lstInclude->clear();
        for (const std::string& value : lines) {
            // A leading '>' is a checked line and '|' an unchecked one, each without its mark. Any
            // other value, including an empty one, is shown whole as partly checked. CurrentValues
            // writes the marks back the same way.
            const char prefix = value.empty() ? '\0' : value.front();
            if (prefix == '>')
                lstInclude->addItem(NewCheckLine(Q(value.substr(1)), Qt::Checked));
            else if (prefix == '|')
                lstInclude->addItem(NewCheckLine(Q(value.substr(1)), Qt::Unchecked));
            else
                lstInclude->addItem(NewCheckLine(Q(value), Qt::PartiallyChecked));
        }
    }
    ReadNumberedStrings(ini, ExcludeFilesSection, ExcludeFilesPrefix, lines);
    // No handler is connected to the exclude list, so it is refilled without a blocker.
    lstExclude->clear();
    for (const std::string& value : lines) lstExclude->addItem(Q(value));

    // The counts are filled after UseArcAttr, and FirstCycle after the counts. Each count's
    // handler runs UpdateNewLoop, which overwrites the "new loop" box, so the stored value has to
    // come last.
    spnCycleArcDate->setValue(number("CycleArchive", 0));
    spnCycleArcCount->setValue(number("CycleArcCount", 0));
    spnCycleConfig->setValue(number("CycleConfig", 0));
    chkFirstCycle->setChecked(flag("FirstCycle", false));
    chkFirstCycle->setEnabled(FirstCycleAllowed());

    // A damaged date is reported once every field is filled, so that the pages never mix
    // this configuration with the one shown before; the date shows "never".
    std::string dateError;
    try {
        // A "Last" value that cannot be read as a date throws EConvertError. The field then shows
        // "never", and the error text is kept to be shown once the load is done.
        cmbLastRunDate->setDate(ToQDate(StrToDate(S(text("Last", NeverRunDate)))));
    } catch (const EConvertError& e) {
        dateError = e.what();
        cmbLastRunDate->setDate(NeverRunQDate);
    }
    // Fills command 1 or 2 from the keys that end in its digit. Each key's default matches the
    // state a new command field has.
    const auto command = [&](const CommandFields& cmd, const char* n, bool waitDefault) {
        const std::string digit(n);
        PutText(cmd.file, text("Command" + digit, ""));
        PutText(cmd.param, text("Param" + digit, ""));
        SetListPosition(cmd.window, number("WindowState" + digit, 0));
        PutText(cmd.directory, text("Directory" + digit, ""));
        cmd.wait->setChecked(flag("Wait" + digit, waitDefault));
    };
    command(cmd1_, "1", true);
    command(cmd2_, "2", false);
    PutText(cmbCopyArcDirectory, text("CopyArcTo", ""));
    chkRemovable->setChecked(flag("ToRemovable", false));
    PutText(cmbRemovableLogPath, text("SaveLogPath", ""));
    // An absent password reads as empty. The field's limit is PasswordLength unless the stored
    // value is longer.
    PutText(edtPassword, Q(ReadPassword(ini).value_or(std::string())), PasswordLength);
    chkMiscLogLocal->setChecked(flag("LocalLog", true));
    // The archive comment is stored in the OEM code page; it is converted on load and back again
    // by CurrentValues.
    PutText(edtMiscCommentArc,
            Q(OemToChar(ini.readString(ParametersSection, "ZipComment", DefaultDescription))),
            CommentLength);
    PutText(edtMiscCommentConfig, text("ConfigComment", DefaultDescription), CommentLength);
    ReadNumberedStrings(ini, NotCompressSection, NotCompressPrefix, lines);
    PutLines(memMiscNotCompress, lines);

    // The rules that no filled field has run yet (a list position fires nothing) apply before
    // the fields are taken as loaded: what they show otherwise is no edit of the person's.
    ApplyFieldRules();
    // The snapshot is taken after the rules, so a later save compares against exactly what the
    // fields showed.
    loaded_ = CurrentValues();
    loadedPath_ = path;
    // Shown only now, after every field belongs to the new configuration and the snapshot is
    // taken.
    if (!dateError.empty()) ShowInfo(dateError);
}

// Collects the fields as units: groups of keys that a save writes together or not at all. A key
// whose value is empty (nullopt) is never written.
ConfigPages::FieldValues ConfigPages::CurrentValues() const {
    using Value = std::optional<std::string>;
    const auto text = [](const QString& value) { return Value(S(value)); };
    // Boxes are stored as "1" or "0".
    const auto flag = [](bool value) { return Value(value ? "1" : "0"); };
    const auto number = [](int value) { return Value(std::to_string(value)); };
    // A list with no entry chosen (its stored position lay outside it) has nothing to write.
    const auto position = [](const QComboBox* list) {
        return list->currentIndex() < 0 ? std::nullopt
                                        : Value(std::to_string(list->currentIndex()));
    };
    FieldValues values;
    auto& units = values.units;
    const auto single = [&units](std::string_view key, Value value) {
        units.push_back({{std::string(key), std::move(value)}});
    };

    single("ArcNameAsDate", flag(chkArcNameDate->isChecked()));
    single("ArcName", text(edtArcNameUser->text()));
    single("DTFormat", text(cmbDateFormat->currentText()));
    single("TargetPath", text(cmbArcPath->text()));
    single("SaveDiskInfo", flag(chkSaveDiskInfo->isChecked()));
    single("SavePathInfo", flag(chkSavePathInfo->isChecked()));
    single("IncludeHidden", flag(chkAddHiddenFiles->isChecked()));
    single("StoreIn83Format", flag(chk83Format->isChecked()));
    single("Recurse", flag(chkProcessSubdirs->isChecked()));
    single("UseArcAttr", flag(chkArcAttrib->isChecked()));
    // The archive mode and the add-files mode form one unit, because the rules tie the add-files
    // mode to the archive mode.
    units.push_back(
        {{"ArchiveMode", position(cmbBakMode)}, {"ZipAction", position(cmbAddFilesMode)}});
    single("CompressionLevel", position(cmbCompressLevel));

    // At most one of the two cycles is stored.
    int cycleDays = 0, cycleCount = 0;
    if (!chkCycleArcDisable->isChecked()) {
        if (spnCycleArcDate->value() > 0)
            cycleDays = spnCycleArcDate->value();
        else
            cycleCount = spnCycleArcCount->value();
    }
    units.push_back({{"CycleArchive", number(cycleDays)}, {"CycleArcCount", number(cycleCount)}});
    // A checked box that the rules have disabled is stored as "0". isEnabledTo looks only up to
    // the Loops page, so disabling the whole page does not change the value.
    single("FirstCycle", flag(chkFirstCycle->isChecked() && chkFirstCycle->isEnabledTo(pgCycles)));
    single("CycleConfig", number(spnCycleConfig->value()));
    SetDateFmt();
    // The date is written in the same format that SetDateFmt set for reading it.
    single("Last", DateToStr(FromQDate(cmbLastRunDate->date())));

    // Each command's five keys form one unit, since the rules clear them together when the file is
    // empty.
    for (const auto& [cmd, digit] : {std::pair{&cmd1_, "1"}, {&cmd2_, "2"}})
        units.push_back({{std::string("Command") + digit, text(cmd->file->text())},
                         {std::string("Param") + digit, text(cmd->param->text())},
                         {std::string("WindowState") + digit, position(cmd->window)},
                         {std::string("Directory") + digit, text(cmd->directory->text())},
                         {std::string("Wait") + digit, flag(cmd->wait->isChecked())}});
    single("CopyArcTo", text(cmbCopyArcDirectory->text()));
    // The removable flag and its log path form one unit, because turning the flag off empties the
    // path.
    units.push_back({{"ToRemovable", flag(chkRemovable->isChecked())},
                     {"SaveLogPath", text(cmbRemovableLogPath->text())}});
    single(PasswordKey, text(edtPassword->text()));
    single("LocalLog", flag(chkMiscLogLocal->isChecked()));
    single("ZipComment", CharToOem(S(edtMiscCommentArc->text())));
    single("ConfigComment", text(edtMiscCommentConfig->text()));

    // A line of blanks names nothing: it is not stored.
    const auto keep = [](StringList& lines, std::string line) {
        if (!Trim(line).empty()) lines.push_back(std::move(line));
    };
    for (int row = 0; row < lstInclude->count(); ++row) {
        const QListWidgetItem* item = lstInclude->item(row);
        const std::string entry = S(item->text());
        switch (item->checkState()) {
        // The mark is added before the blank check, so an include line of blanks with a check mark
        // is still kept.
        case Qt::Checked: keep(values.include, ">" + entry); break;
        case Qt::Unchecked: keep(values.include, "|" + entry); break;
        default: keep(values.include, entry); break;
        }
    }
    for (int row = 0; row < lstExclude->count(); ++row)
        keep(values.exclude, S(lstExclude->item(row)->text()));
    for (const std::string& line : LinesOf(memMiscNotCompress)) keep(values.notCompress, line);
    return values;
}

bool ConfigPages::SaveConfiguration(const std::string& path) {
    // A save that writes nothing leaves the edits as unsaved as they were.
    ModifiedOnExit modified(window_, window_.Modified());
    // Cleared while the save runs. The guard restores the earlier flag on every early return and
    // sets false only once the save has succeeded.
    window_.SetModified(false);
    IniFile ini(path);
    // A file that is not a configuration of this program is refused before anything is written.
    if (ini.readString(ParametersSection, "App", "") != AppName ||
        ini.readString(ParametersSection, "ConfType", "") != "Config") {
        ShowInfo("Unknown type of a configuration!");
        return false;
    }
    ini.writeString(ParametersSection, "App", AppName);
    ini.writeString(ParametersSection, "Ver", AppVersion);
    ini.writeString(ParametersSection, "ConfType", "Config");

    // Only what was changed here is written, into the file as it is on disk now: what another
    // editor, a plug-in or a run saved meanwhile stands, and so does a value that no field
    // can show. Into another file than the one loaded every field is written.
    const FieldValues now = CurrentValues();
    // Units are compared by index. This holds because CurrentValues builds the same units in the
    // same order on every call.
    const FieldValues* before = path == loadedPath_ ? &loaded_ : nullptr;
    for (size_t unit = 0; unit < now.units.size(); ++unit) {
        if (before && now.units[unit] == before->units[unit]) continue;
        for (const auto& [key, value] : now.units[unit]) {
            // An empty value comes from a list without a selection; its key keeps what the file
            // holds.
            if (!value) continue;
            // The password goes through WritePassword and not through a plain write.
            if (key == PasswordKey)
                WritePassword(ini, *value);
            else
                ini.writeString(ParametersSection, key, *value);
        }
    }
    // Rewrites one numbered-list section when the saved path differs from the loaded one or when
    // that list changed, selected by a pointer to the member.
    const auto list = [&](std::string_view section, std::string_view prefix,
                          StringList FieldValues::*lines) {
        if (!before || now.*lines != before->*lines)
            WriteNumberedStrings(ini, section, prefix, now.*lines);
    };
    list(IncludeFilesSection, IncludeFilesPrefix, &FieldValues::include);
    list(ExcludeFilesSection, ExcludeFilesPrefix, &FieldValues::exclude);
    list(NotCompressSection, NotCompressPrefix, &FieldValues::notCompress);

    // Another program's turn with the file is waited for as long as a read waits for it.
    if (!ini.flushExisting(IniFile::LockWait::AsLongAsARead)) {
        ReportSaveFailure();
        return false;
    }
    // The written state becomes the new base for comparison, and the window ends unmodified.
    loaded_ = now;
    loadedPath_ = path;
    modified.set(false);
    return true;
}

// The shared handler for plain fields: it reapplies the rules and then marks the window modified,
// since UpdateControls has just cleared the flag.
void ConfigPages::chkArcNameDateClick() {
    UpdateControls();
    window_.SetModified(true);
}

void ConfigPages::UpdateNewLoop() {
    UpdateControls();
    // Any change to the cycles or the archive attribute re-decides the "new loop" box from
    // FirstCycleAllowed, undoing a choice made by hand.
    chkFirstCycle->setChecked(FirstCycleAllowed());
    window_.SetModified(true);
}

void ConfigPages::spnCycleArcDateChange() {
    // A day count above 0 zeroes the archive count and chooses the day option. Zeroing the count
    // runs its own handler, which at 0 only re-applies the rules.
    if (spnCycleArcDate->value() > 0) {
        spnCycleArcCount->setValue(0);
        chkCycleArcDate->setChecked(true);
    }
    UpdateNewLoop();
}

void ConfigPages::spnCycleArcCountChange() {
    if (spnCycleArcCount->value() > 0) {
        spnCycleArcDate->setValue(0);
        chkCycleArcCount->setChecked(true);
    }
    UpdateNewLoop();
}

void ConfigPages::chkArcAttribClick() {
    UpdateNewLoop();
}

void ConfigPages::chkCycleArcDisableClick() {
    // Zeroing the counts runs their handlers, which mark the window modified when a count was
    // above 0.
    spnCycleArcDate->setValue(0);
    spnCycleArcCount->setValue(0);
}

void ConfigPages::chkFirstCycleClick() {
    window_.SetModified(true);
}

void ConfigPages::lstIncludeClickCheck() {
    window_.SetModified(true);
}

void ConfigPages::btnTestFmtClick() {
    SetDateFmt();
    // Shows the current date and time formatted with the pattern as typed.
    ShowInfo(FormatDateTime(S(cmbDateFormat->currentText()), Now()));
}

void ConfigPages::btnLastRunDateResetClick() {
    SetDateFmt();
    // Changing the date runs the date field's handler, which marks the window modified. Resetting
    // a date that is already "never" changes nothing.
    cmbLastRunDate->setDate(NeverRunQDate);
}

void ConfigPages::btnAddToIncludeClick() {
    // Without the files dialog the button does nothing.
    if (!frmFilesDlg) return;
    QListWidget* selected = frmFilesDlg->lstSelected;
    // The dialog's selection list is filled with the include lines and their check states. It is
    // emptied again whether the dialog is cancelled or accepted, so it holds nothing between uses.
    selected->clear();
    for (int row = 0; row < lstInclude->count(); ++row)
        frmFilesDlg->AddSelected(lstInclude->item(row)->text(),
                                 lstInclude->item(row)->checkState());
    if (frmFilesDlg->exec() == QDialog::Rejected) {
        selected->clear();
        return;
    }
    // Accepting counts as an edit even when the lines are the same. The refill runs with signals
    // blocked and painting off, and the lines are copied with their check states.
    window_.SetModified(true);
    lstInclude->setUpdatesEnabled(false);
    {
        const QSignalBlocker block(lstInclude);
        lstInclude->clear();
        for (int row = 0; row < selected->count(); ++row)
            lstInclude->addItem(
                NewCheckLine(selected->item(row)->text(), selected->item(row)->checkState()));
    }
    lstInclude->setUpdatesEnabled(true);
    selected->clear();
}

void ConfigPages::btnAddToExcludeClick() {
    if (!frmFilesDlg) return;
    QListWidget* selected = frmFilesDlg->lstSelected;
    selected->clear();
    for (int row = 0; row < lstExclude->count(); ++row)
        frmFilesDlg->AddSelected(lstExclude->item(row)->text(), Qt::Unchecked);
    if (frmFilesDlg->exec() == QDialog::Rejected) {
        selected->clear();
        return;
    }
    window_.SetModified(true);
    lstExclude->setUpdatesEnabled(false);
    lstExclude->clear();
    for (int row = 0; row < selected->count(); ++row)
        lstExclude->addItem(selected->item(row)->text());
    lstExclude->setUpdatesEnabled(true);
    selected->clear();
}

void ConfigPages::BrowseFolder(QLineEdit* field) {
    QFileDialog dialog(this, "Stowlark");
    dialog.setObjectName("DirDlg");
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // Starts in the folder the field names. Accepting writes the chosen folder into the field, and
    // its textChanged handler marks the window modified.
    if (!field->text().isEmpty()) dialog.setDirectory(field->text());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    field->setText(dialog.selectedFiles().first());
}

void ConfigPages::BrowseFile(QLineEdit* field) {
    QFileDialog dialog(this, "Stowlark");
    dialog.setObjectName("FileOpenDlg");
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter("All files (*)");
    // The field's current file is preselected. A cancelled dialog leaves the field unchanged.
    if (!field->text().isEmpty()) dialog.selectFile(field->text());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    field->setText(dialog.selectedFiles().first());
}

void ConfigPages::EnableAllPages() {
    // Covers the five built pages only; the hidden plug-ins page is left as it is.
    for (QWidget* page : {pgArchive, pgFiles, pgCycles, pgCommands, pgMisc}) page->setEnabled(true);
}

void ConfigPages::DisableAllPages() {
    for (QWidget* page : {pgArchive, pgFiles, pgCycles, pgCommands, pgMisc})
        page->setEnabled(false);
}

int ConfigPages::FilesSplitPercent() const {
    return filesSplitPercent_;
}

void ConfigPages::SetFilesSplitPercent(int percent) {
    // The value is kept between 0 and 100, so 150 becomes 100, and is applied to the splitter at
    // once.
    filesSplitPercent_ = std::clamp(percent, 0, 100);
    ApplyFilesSplit();
}

void ConfigPages::ApplyFilesSplit() {
    // For example, a height of 405 with a 5-pixel bar leaves 400. At 38 percent the panes get 152
    // and 248. A splitter that is not yet laid out (total 0 or less) is left alone.
    const int total = splFiles->height() - splFiles->handleWidth();
    if (total <= 0) return;
    const int first = total * filesSplitPercent_ / 100;
    splFiles->setSizes({first, total - first});
}

bool ConfigPages::eventFilter(QObject* watched, QEvent* event) {
    // The bar keeps its percentage when the pages change size.
    if (watched == splFiles && event->type() == QEvent::Resize) ApplyFilesSplit();
    return QScrollArea::eventFilter(watched, event);
}

void ConfigPages::SetListsUpdatesEnabled(bool enabled) {
    // Turns painting of both lists on or off together, for callers that refill them in bulk.
    lstInclude->setUpdatesEnabled(enabled);
    lstExclude->setUpdatesEnabled(enabled);
}

void ConfigPages::TranslatePages() {
    const char* pageTitles[] = {"Archive", "Files", "Loops", "Commands", "Misc"};
    // Titles only the five visible tabs; the hidden plug-ins tab keeps its empty title.
    for (int i = 0; i < 5; ++i) nbMain->setTabText(i, pageTitles[i]);

    grpArcName->setTitle("Name of archive");
    chkArcNameDate->setText("As date");
    // The same name the constructor put in, so applying the texts to an untouched field runs no
    // change handler.
    edtArcNameUser->setText("DATA_BCK");
    lblDateFmt->setText("Format (the symbols of time are forbidden!)");
    btnTestFmt->setText("Test");
    grpArcPath->setTitle("Create archive in (If not exists, will be created automatically)");
    grpArcModes->setTitle("Modes of creation of archive");
    chkSaveDiskInfo->setText("Keep the drive information");
    chkSavePathInfo->setText("Keep the path information");
    chkAddHiddenFiles->setText("Process system files");
    chk83Format->setText("Convert to \"8.3\" format");
    chkProcessSubdirs->setText("Process subdirectories");
    chkArcAttrib->setText("Use \"Archived\" attribute");
    grpIfArcExist->setTitle("If archive exists, then");
    grpAddFilesMode->setTitle("This options for working with old archive");
    grpCompressLevel->setTitle("Compression level");
    lblCompressLevel->setText(
        "Ranges from 0 to 9, 0 - files are not compressed; 9 - maximum compression");

    pnlIcludeHeader->setText("Include");
    pnlExcludeHeader->setText("Exclude");

    lblCyclesWarning->setText(
        Caption("Warning!\r\nPlease, read the documentation before use of options of this page"));
    grpCycleArchive->setTitle("Deleting archives (0 - option disabled)");
    chkCycleArcDisable->setText("Disable");
    chkCycleArcDate->setText("Delete archives older");
    chkCycleArcCount->setText("Contain no more than");
    chkFirstCycle->setText("Begin a new loop");
    lblCycleArcDate->setText("days (366 - max)");
    lblCycleArcCount->setText("archives in directory");
    grpCycleConfig->setTitle("Execute configuration (0 - executed every time)");
    lblCycleConfig1->setText("Execute configuration every");
    lblCycleConfig2->setText("days (366 - max)");
    lblLastRunDate->setText("Last archiving");
    btnLastRunDateReset->setText("Reset");

    grpCmd1->setTitle(
        "Command to execute before archiving (If the \"File\" is empty - option disabled)");
    grpCmd2->setTitle(
        "Command to execute after archiving (If the \"File\" is empty - option disabled)");
    const QStringList windowStates = {"Normal (default)", "Maximized (full screen)",
                                      "Minimized (on the taskbar)", "Hidden (WARNING!)"};
    for (QLabel* file : {lblCmd1File, lblCmd2File}) file->setText("File");
    for (const CommandFields* cmd : {&cmd1_, &cmd2_}) {
        cmd->lblParam->setText("Parameters");
        cmd->lblWindow->setText("Window state");
        cmd->lblDirectory->setText("Default directory");
        cmd->wait->setText("Wait for termination");
        // ReplaceItems keeps each command's chosen window state while the texts are replaced, and
        // fires nothing.
        ReplaceItems(cmd->window, windowStates);
    }
    grpCopyArcDirectory->setTitle("Copy archive to (empty string - option disabled)");
    lblCopyArcDirectory->setText("If not exists, will be created automatically");

    grpRemovable->setTitle("Removable media");
    chkRemovable->setText("Archiving to removable media");
    lblRemovable1->setText(Caption("Some options of program be ignored\r\nPlease, view help"));
    lblRemovable2->setText("Save log file to");
    grpPassword->setTitle("Password to archive");
    lblPassword->setText("Maximum 8 symbols, case sensitive!");
    grpMisc->setTitle("Logs, comments, files");
    chkMiscLogLocal->setText("Write log file");
    lblMiscCommentArc->setText("Comment to archive");
    lblMiscCommentConfig->setText("The description of a configuration");
    lblMiscNotCompress->setText("Do not compress (for example \"C:\\DATA\\*.ZIP\")");

    // The format field is editable, so a pattern that was typed stays when the presets are
    // replaced.
    ReplaceItems(cmbDateFormat,
                 {"yyyymmmmdd", "yymmmmdd", "\"MY_ARC_\"yyyymmdd", "\"MY_ARC_\"mmdd",
                  "\"MY_ARC_\"dd", "yyyymmdd\"_MY_ARC\"", "mmdd\"_MY_ARC\"", "dd\"_MY_ARC\""});
    // The archive modes' order gives the positions 0 to 2 that ApplyFieldRules tests.
    ReplaceItems(cmbBakMode, {"Assign .BAK extention to existing archive (or add time to name)",
                              "Delete existing and create new one",
                              "Work with old archive (see options below)"});
    ReplaceItems(cmbAddFilesMode,
                 {"Update old and add new files", "Replace all files and add new files",
                  "Refresh files in archive (not add new)"});
}

}  // namespace stowlark
