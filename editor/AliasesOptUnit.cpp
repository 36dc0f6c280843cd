/*
 * A modal dialog that edits a group's settings: its description, whether to confirm before each
 * configuration, whether to exit after the group, and the messages sent before and after archiving
 * with a delay. Either entry point leads to EditGroupOptions, which reads the group file into the
 * controls through LoadGroup, sets the texts and runs the dialog modally. LoadGroup also keeps a
 * snapshot of the values as the controls show them. OK passes that snapshot and the current values
 * to SaveGroupChanges, and the dialog stays open when the save fails. The global AliasOptForm is
 * reused by ShowGroupOptions when set, while ShowGroupOptionsForCaller creates it and frees it
 * again within each call.
 */
#include "editor/AliasesOptUnit.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

#include "editor/EditorFiles.h"
#include "editor/TextBytes.h"
#include "engine/MsgBoxes.h"
#include "widgets/FormPlacement.h"
#include "widgets/HelpService.h"
#include "widgets/LibraryCall.h"

namespace stowlark {

// When set, ShowGroupOptions reuses this form instead of making its own; ShowGroupOptionsForCaller
// creates it and deletes it around each call.
TAliasOptForm* AliasOptForm = nullptr;

namespace {

constexpr int HelpContext = 50;
// The default maximum length of every edit; SetLimitedText may raise it for a longer stored text.
constexpr int TextLimit = 255;

QLineEdit* NewEdit(const char* name) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setMaxLength(TextLimit);
    return edit;
}

// A buddy lets the label's shortcut move the focus to its control.
QLabel* NewLabel(const char* name, QWidget* buddy = nullptr) {
    auto* label = new QLabel;
    label->setObjectName(name);
    if (buddy) label->setBuddy(buddy);
    return label;
}

// A text longer than the limit (a hand-edited file) is shown and kept whole; only typing is
// held to the limit.
void SetLimitedText(QLineEdit& edit, const std::string& text) {
    const QString value = editor::BytesToText(text);
    // A stored text of 300 characters raises the limit to 300 so it shows whole, while a
    // 100-character text leaves the limit at 255.
    edit.setMaxLength(std::max<int>(TextLimit, value.size()));
    edit.setText(value);
}

// Loads the group's settings into the form and shows it; its OK writes them back.
void EditGroupOptions(TAliasOptForm& form, const std::string& groupPath) {
    // The controls are filled and the snapshot is taken before the texts are set and exec blocks;
    // OK saves through accept before exec returns.
    form.LoadGroup(groupPath);
    TranslateGroupOptions(form);
    form.exec();
}

}  // namespace

TAliasOptForm::TAliasOptForm(QWidget* parent) : QDialog(parent) {
    setObjectName("AliasOptForm");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);

    CommentEdit = NewEdit("CommentEdit");
    Label1 = NewLabel("Label1", CommentEdit);
    QueryChk = new QCheckBox;
    QueryChk->setObjectName("QueryChk");
    ExitChk = new QCheckBox;
    ExitChk->setObjectName("ExitChk");
    GroupsBox = new QGroupBox;
    GroupsBox->setObjectName("GroupsBox");
    auto* groupColumn = new QVBoxLayout(GroupsBox);
    groupColumn->addWidget(Label1);
    groupColumn->addWidget(CommentEdit);
    groupColumn->addSpacing(4);
    groupColumn->addWidget(QueryChk);
    groupColumn->addWidget(ExitChk);

    Label4 = NewLabel("Label4");
    Label4->setAlignment(Qt::AlignCenter);
    Label4->setWordWrap(true);
    QPalette navy = Label4->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    Label4->setPalette(navy);
    SendDelayEdit = NewEdit("SendDelayEdit");
    Label2 = NewLabel("Label2", SendDelayEdit);
    DelayEdit = new QSpinBox;
    DelayEdit->setObjectName("DelayEdit");
    // The same range the label text in TranslateGroupOptions names; setValue clamps anything
    // outside it.
    DelayEdit->setRange(0, 65535);
    DelayEdit->setMinimumWidth(80);
    Label5 = NewLabel("Label5", DelayEdit);
    Label6 = NewLabel("Label6");
    SendAfterEdit = NewEdit("SendAfterEdit");
    Label3 = NewLabel("Label3", SendAfterEdit);
    GroupBox1 = new QGroupBox;
    GroupBox1->setObjectName("GroupBox1");
    auto* delayRow = new QHBoxLayout;
    delayRow->addWidget(Label5);
    delayRow->addWidget(DelayEdit);
    delayRow->addWidget(Label6);
    delayRow->addStretch(1);
    auto* noticeColumn = new QVBoxLayout(GroupBox1);
    noticeColumn->addWidget(Label4);
    noticeColumn->addSpacing(4);
    noticeColumn->addWidget(Label2);
    noticeColumn->addWidget(SendDelayEdit);
    noticeColumn->addLayout(delayRow);
    noticeColumn->addSpacing(4);
    noticeColumn->addWidget(Label3);
    noticeColumn->addWidget(SendAfterEdit);

    CancelBtn = new QPushButton;
    CancelBtn->setObjectName("CancelBtn");
    // With Cancel never auto-default and OK the default, Enter presses OK even while Cancel has
    // the focus.
    CancelBtn->setAutoDefault(false);
    OkBtn = new QPushButton;
    OkBtn->setObjectName("OkBtn");
    OkBtn->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(OkBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupsBox);
    layout->addWidget(GroupBox1);
    layout->addStretch(1);
    layout->addLayout(buttons);

    // The tab order runs down the layout and ends on the buttons, Cancel before OK.
    setTabOrder(CommentEdit, QueryChk);
    setTabOrder(QueryChk, ExitChk);
    setTabOrder(ExitChk, SendDelayEdit);
    setTabOrder(SendDelayEdit, DelayEdit);
    setTabOrder(DelayEdit, SendAfterEdit);
    setTabOrder(SendAfterEdit, CancelBtn);
    setTabOrder(CancelBtn, OkBtn);

    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // accept is overridden below, so OK saves before the dialog closes.
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    InstallHelpKey(this, ProgramHelpFile(), HelpContext);
}

// A stored MessageDelay of 70000 shows as 65535 here, so the snapshot holds 65535 and leaving it
// untouched saves no change.
void TAliasOptForm::LoadControls(const TGroupFile& group) {
    SetLimitedText(*CommentEdit, group.GroupComment);
    QueryChk->setChecked(group.QueryOnRun);
    ExitChk->setChecked(group.ExitOnFinish);
    SetLimitedText(*SendDelayEdit, group.MessageBefore);
    SetLimitedText(*SendAfterEdit, group.MessageAfter);
    DelayEdit->setValue(group.MessageDelay);
}

// Builds a fresh TGroupFile from the six controls only; any other field keeps its default value.
TGroupFile TAliasOptForm::ControlValues() const {
    TGroupFile group;
    group.GroupComment = editor::TextToBytes(CommentEdit->text());
    group.QueryOnRun = QueryChk->isChecked();
    group.ExitOnFinish = ExitChk->isChecked();
    group.MessageBefore = editor::TextToBytes(SendDelayEdit->text());
    group.MessageAfter = editor::TextToBytes(SendAfterEdit->text());
    group.MessageDelay = DelayEdit->value();
    return group;
}

void TAliasOptForm::LoadGroup(const std::string& groupPath) {
    // The path is kept for accept; a form that never loaded a group has an empty path and closes
    // without saving.
    groupPath_ = groupPath;
    LoadControls(ReadGroupFile(groupPath));
    // As shown, not as stored: a value the controls cannot show is no change.
    loaded_ = ControlValues();
}

void TAliasOptForm::accept() {
    if (!groupPath_.empty() && !SaveGroupChanges(groupPath_, loaded_, ControlValues())) {
        // errno is read at once, before GroupFilePath can change it; EWOULDBLOCK picks the busy
        // message and any other failure the write message.
        const bool busy = errno == EWOULDBLOCK;
        const std::string file = GroupFilePath(groupPath_);
        ShowInfo(busy ? "The file \"" + file +
                            "\" is busy with another program! Please, save it later."
                      : "Cannot write file \"" + file + "\".");
        // Returning without QDialog::accept keeps the dialog open, with what was typed, so the
        // user can try again.
        return;
    }
    QDialog::accept();
}

void TAliasOptForm::showEvent(QShowEvent* event) {
    // Only shows caused by the program, such as exec, resize and centre the dialog; spontaneous
    // ones from the window system leave it as it is.
    if (!event->spontaneous()) {
        // A fixed size that the texts fit in, centred on the screen.
        setFixedSize(QSize(385, 407).expandedTo(sizeHint()));
        CenterOnScreen(this, screen());
        OkBtn->setFocus();
    }
    QDialog::showEvent(event);
}

// Called after LoadGroup on each show, so every form gets its texts whether it is new or reused.
void TranslateGroupOptions(TAliasOptForm& form) {
    form.setWindowTitle("Group setup");
    form.GroupsBox->setTitle("Group parameters");
    form.Label1->setText("Description");
    form.QueryChk->setText("Confirmation before each configuration's execution");
    form.ExitChk->setText("Exit from the program after group's execution");
    form.GroupBox1->setTitle("Network messages (to Parlox)");
    form.Label4->setText("If the lines is blank then messages won't be sent");
    form.Label2->setText("Send a message to Parlox before archiving");
    form.Label5->setText("Execution delay");
    form.Label6->setText("seconds (0 - 65535)");
    form.Label3->setText("Send a message to the Parlox after the archiving");
    form.CancelBtn->setText("Cancel");
    form.OkBtn->setText("OK");
}

void ShowGroupOptions(const std::string& groupPath) {
    if (groupPath.empty()) return;
    if (AliasOptForm) {
        EditGroupOptions(*AliasOptForm, groupPath);
        return;
    }
    // Without a global form, a stack form parented to the active window lives only for this exec.
    TAliasOptForm form(QApplication::activeWindow());
    EditGroupOptions(form, groupPath);
}

void ShowGroupOptionsForCaller(QWidget* appWindow, const char* groupPath) noexcept {
    // An empty path would name "group.ini" in the working folder.
    if (!groupPath || !*groupPath) return;
    // A call made while the dialog shows (a plug-in that clicks the command meanwhile) brings
    // it to the front: filling it anew, or freeing it, would drop what was typed in it.
    if (AliasOptForm && AliasOptForm->isVisible()) {
        // This return comes before freeForm exists, so the form already shown is not deleted here.
        RaiseIfOpen(AliasOptForm);
        return;
    }
    // The form of the call is freed when it ends, however it ends.
    struct FreeForm {
        // Runs however the function leaves after this point and deletes the form even if another
        // call had already created it.
        ~FreeForm() {
            delete AliasOptForm;
            AliasOptForm = nullptr;
        }
    } freeForm;
    RunLibraryCall(
        appWindow,
        [&] {
            // A form that is already there but hidden is reused and then freed by FreeForm when
            // the call ends.
            if (!AliasOptForm) AliasOptForm = new TAliasOptForm(appWindow);
            EditGroupOptions(*AliasOptForm, groupPath);
        },
        "The group options could not be shown.");
}

}  // namespace stowlark
