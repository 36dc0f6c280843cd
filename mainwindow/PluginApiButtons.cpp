// The toolbar buttons of the plug-in API: buttons plug-ins create, fixed buttons they take
// over or give back, and the enumeration through which they restyle and move any button.
#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <string>

#include "mainwindow/DLLTools.h"
#include "mainwindow/Images.h"
#include "mainwindow/MainUnit.h"
#include "mainwindow/PluginApi.h"
#include "platform/Libraries.h"
#include "platform/Paths.h"

namespace stowlark {

namespace {

// The space between icon and caption that a button reports until a plug-in sets another;
// the desktop's style draws the buttons, so the value is only kept.
constexpr const char* SpacingProperty = "pluginSpacing";
constexpr int DefaultSpacing = 4;
// Set on a fixed button whose clicks go to a plug-in.
constexpr const char* PluginClickProperty = "pluginClick";

// A fixed button: its action, its own command and the toolbar it sits on in the form.
struct FixedButton {
    const char* name;
    void (*ownCommand)(TMainForm&);  // null: the button only opens its drop-down menu
    const char* home;
};

const FixedButton FixedButtons[] = {
    {"StartBtn", [](TMainForm& f) { f.MainMenuStartClick(); }, "Toolbar1"},
    {"ConfPropBtn", [](TMainForm& f) { f.MainMenuConfigPropClick(); }, "Toolbar1"},
    {"ProgramPropBtn", [](TMainForm& f) { f.MainMenuProgramPropClick(); }, "Toolbar1"},
    {"GlobalLogBtn", [](TMainForm& f) { f.MenuShowLogClick(); }, "Toolbar1"},
    {"PlugButton", nullptr, "Toolbar1"},
    {"ExitBtn", [](TMainForm& f) { f.close(); }, "Toolbar1"},
    {"AllPanelsBtn", [](TMainForm& f) { f.MainMenuShowPanelsClick(); }, "Toolbar4"},
    {"FontBtn", [](TMainForm& f) { f.MainMenuFontClick(); }, "Toolbar4"},
    {"HelpBtn", [](TMainForm& f) { f.MenuHelp1Click(); }, "Toolbar4"},
    {"AboutBtn", [](TMainForm& f) { f.MenuAbout1Click(); }, "Toolbar4"},
    {"HideBtn", [](TMainForm& f) { f.TrayHideItemClick(); }, "Toolbar4"},
};
constexpr int FirstFixedId = 2;

QToolBar* Toolbar(TMainForm& form, const char* name) {
    return form.findChild<QToolBar*>(name);
}

// The toolbar a place code names: 1 left, 2 right, 3 top; null for any other code.
QToolBar* PlaceToolbar(TMainForm& form, uint8_t place) {
    switch (place) {
    case SLW_PLACE_LEFT: return Toolbar(form, "Toolbar4");
    case SLW_PLACE_RIGHT: return Toolbar(form, "Toolbar1");
    case SLW_PLACE_TOP: return Toolbar(form, "Toolbar2");
    default: return nullptr;
    }
}

QToolButton* WidgetOf(QAction* button) {
    QToolBar* bar = HolderOf(button);
    return bar ? qobject_cast<QToolButton*>(bar->widgetForAction(button)) : nullptr;
}

// The button with a drop-down menu opens it at once while it has no command of its own;
// with a plug-in's command the click runs that and the arrow opens the menu. A toolbar makes
// a new widget for a button it receives, so this is set again after every move.
void SetPopupMode(QAction* button) {
    QToolButton* widget = WidgetOf(button);
    if (!widget || !button->menu()) return;
    const bool pluginClick = button->property(PluginClickProperty).toBool();
    widget->setPopupMode(pluginClick ? QToolButton::MenuButtonPopup : QToolButton::InstantPopup);
}

// Moves the button to the end of the toolbar; on the toolbar that holds it, it stays.
void MoveButton(QAction* button, QToolBar* to) {
    QToolBar* from = HolderOf(button);
    if (from == to) return;
    if (from) from->removeAction(button);
    to->addAction(button);
    SetPopupMode(button);
}

// Adds the button to the right toolbar in front of the Exit button, which goes last there
// (from whichever toolbar holds it: a toolbar shows an action it is given besides others).
void AddBeforeExit(TMainForm& form, QAction* button) {
    QToolBar* right = Toolbar(form, "Toolbar1");
    QAction* exit = form.findChild<QAction*>("ExitBtn");
    if (QToolBar* holder = HolderOf(exit)) holder->removeAction(exit);
    right->addAction(button);
    right->addAction(exit);
}

// The image a plug-in names for its button: a file in the folder of the plug-in's library,
// by the name given (an integer identifier is its number), as it is or as a .bmp or .png.
QIcon PluginImage(SLW_HMODULE library, const char* name) {
    const std::string file = LibraryFile(library);
    if (file.empty() || !name) return QIcon();
    const auto id = reinterpret_cast<uintptr_t>(name);
    // Identifiers below 65536 stand for numbered images, not for text addresses.
    const std::string base = id < 0x10000 ? std::to_string(id) : std::string(name);
    if (base.empty() || base.find('/') != std::string::npos || base == "." || base == "..")
        return QIcon();
    const std::string folder = ExtractFilePath(file);
    for (const char* extension : {"", ".bmp", ".png"}) {
        const QString path = QString::fromStdString(folder + base + extension);
        if (!QFileInfo(path).isFile()) continue;
        QPixmap image(path);
        if (!image.isNull()) return QIcon(image);
    }
    return QIcon();
}

// The button's own command, or the plug-in's clicks.
void SetCommand(TMainForm& form, QAction* button, const FixedButton& fixed, bool ownAction) {
    QObject::disconnect(button, &QAction::triggered, &form, nullptr);
    button->setProperty(PluginClickProperty, !ownAction);
    if (!ownAction) {
        QObject::connect(button, &QAction::triggered, &form,
                         [&form, button] { form.PlugBtnClick(button); });
    } else if (fixed.ownCommand) {
        QObject::connect(button, &QAction::triggered, &form,
                         [&form, command = fixed.ownCommand] { command(form); });
    }
    SetPopupMode(button);
}

void NewButton(TMainForm& form, const TButtonState& state, const std::string& caption) {
    auto* button = new QAction(&form);
    button->setEnabled(state.Enabled != 0);
    button->setVisible(state.Visible != 0);
    SetPluginHint(button, state.Text ? state.Text : "");
    if (state.BitmapInstance) {
        QIcon icon = PluginImage(state.BitmapInstance, state.BitmapName);
        button->setIcon(icon.isNull() ? DefaultButtonGlyph() : icon);
    }
    // The toolbars give every button they receive the size and display of the others.
    QObject::connect(button, &QAction::triggered, &form,
                     [&form, button] { form.PlugBtnClick(button); });
    if (!caption.empty()) button->setText(QString::fromStdString(caption));
    switch (state.Place) {
    case SLW_PLACE_DEFAULT:
    case SLW_PLACE_TOP: {
        QToolBar* top = Toolbar(form, "Toolbar2");
        top->addAction(button);
        top->show();
        break;
    }
    case SLW_PLACE_LEFT: Toolbar(form, "Toolbar4")->addAction(button); break;
    case SLW_PLACE_RIGHT: AddBeforeExit(form, button); break;
    default: break;  // on no toolbar
    }
}

void ChangeFixedButton(TMainForm& form, const TButtonState& state, const std::string& caption) {
    const FixedButton& fixed = FixedButtons[state.ButtonId - FirstFixedId];
    QAction* button = form.findChild<QAction*>(fixed.name);
    if (!button) return;
    button->setEnabled(state.Enabled != 0);
    button->setVisible(state.Visible != 0);
    SetPluginHint(button, state.Text ? state.Text : "");
    if (state.BitmapInstance) button->setIcon(PluginImage(state.BitmapInstance, state.BitmapName));
    SetCommand(form, button, fixed, state.OwnAction != 0);
    if (!caption.empty()) button->setText(QString::fromStdString(caption));
    QToolBar* to = state.Place == SLW_PLACE_DEFAULT ? Toolbar(form, fixed.home)
                                                    : PlaceToolbar(form, state.Place);
    if (!to) return;
    MoveButton(button, to);
    if (state.Place == SLW_PLACE_TOP) to->show();
}

// An action's own enabled state: one that is hidden reads as disabled in Qt whatever it
// was set to, so it is made visible for the moment it is asked.
bool OwnEnabled(QAction* action) {
    if (action->isVisible()) return action->isEnabled();
    const QSignalBlocker quiet(action);
    action->setVisible(true);
    const bool enabled = action->isEnabled();
    action->setVisible(false);
    return enabled;
}

// The window's button mode (0 text and icon, 1 text only, 2 icon only) in the numbering of
// TButtonInfo (0 text and icon, 1 icon only, 2 text only), and back: the two swap 1 and 2.
int SwapTextAndIconOnly(int mode) {
    return mode == 1 ? 2 : mode == 2 ? 1 : mode;
}

TButtonInfo ButtonInfo(TMainForm& form, QAction* button, QToolButton* widget, uint8_t place,
                       const std::string& caption) {
    TButtonInfo info{};
    info.Caption = caption.c_str();
    info.Enabled = OwnEnabled(button) ? SLW_TRUE : SLW_FALSE;
    info.Visible = button->isVisible() ? SLW_TRUE : SLW_FALSE;
    info.Place = place;
    const QVariant spacing = button->property(SpacingProperty);
    info.Spacing = spacing.isValid() ? spacing.toInt() : DefaultSpacing;
    info.Flat = widget->autoRaise() ? SLW_TRUE : SLW_FALSE;
    info.Width = widget->width();
    info.Height = widget->height();
    info.DisplayMode = static_cast<uint8_t>(SwapTextAndIconOnly(form.ButtonsMode()));
    return info;
}

void ApplyButtonInfo(TMainForm& form, QAction* button, const TButtonInfo& info) {
    if (info.DisplayMode <= 2) form.SelectButtonsMode(SwapTextAndIconOnly(info.DisplayMode));
    if (QToolBar* to = PlaceToolbar(form, info.Place)) MoveButton(button, to);
    button->setText(QString::fromUtf8(info.Caption ? info.Caption : ""));
    button->setEnabled(info.Enabled != 0);
    button->setVisible(info.Visible != 0);
    button->setProperty(SpacingProperty, info.Spacing);
    if (QToolButton* widget = WidgetOf(button)) {
        widget->setAutoRaise(info.Flat != 0);
        widget->setFixedSize(std::max(0, info.Width), std::max(0, info.Height));
    }
}

}  // namespace

QToolBar* HolderOf(const QAction* button) {
    for (QObject* object : button->associatedObjects())
        if (auto* bar = qobject_cast<QToolBar*>(object)) return bar;
    return nullptr;
}

void SetButtonState(TMainForm& form, const TButtonState& state) {
    const std::string caption = PluginTextValue(state.Text ? state.Text : "", "BUTTON_CAPTION");
    if (state.ButtonId == SLW_BTN_NEW)
        NewButton(form, state, caption);
    else if (state.ButtonId >= SLW_BTN_START && state.ButtonId <= SLW_BTN_HIDE)
        ChangeFixedButton(form, state, caption);
}

void EnumToolbarButtons(TMainForm& form, TEnumButtonsProc proc) {
    QToolBar* bars[] = {Toolbar(form, "Toolbar1"), Toolbar(form, "Toolbar2"),
                        Toolbar(form, "Toolbar3"), Toolbar(form, "Toolbar4")};
    for (QToolBar* bar : bars) bar->setUpdatesEnabled(false);
    const std::pair<const char*, uint8_t> visits[] = {
        {"Toolbar1", SLW_PLACE_RIGHT}, {"Toolbar4", SLW_PLACE_LEFT}, {"Toolbar2", SLW_PLACE_TOP}};
    for (const auto& [name, place] : visits) {
        QToolBar* bar = Toolbar(form, name);
        // The toolbar's buttons as its visit begins: one the callback moves here from a
        // toolbar visited before is not offered twice, one it moves on is offered again there.
        QList<QPointer<QAction>> buttons;
        for (QAction* action : bar->actions()) buttons.prepend(action);
        for (const QPointer<QAction>& button : buttons) {
            if (!button || button->isSeparator() || HolderOf(button) != bar) continue;
            auto* widget = qobject_cast<QToolButton*>(bar->widgetForAction(button));
            if (!widget) continue;  // not a button: the status line, a panel
            const std::string caption = button->text().toStdString();
            const TButtonInfo in = ButtonInfo(form, button, widget, place, caption);
            // The callback is to fill every field; what it leaves is the button's state.
            TButtonInfo out = in;
            proc(&out, in);
            if (button) ApplyButtonInfo(form, button, out);
        }
    }
    // The Exit button goes last on its toolbar again.
    QAction* exit = form.findChild<QAction*>("ExitBtn");
    if (QToolBar* bar = HolderOf(exit)) {
        bar->removeAction(exit);
        bar->addAction(exit);
    }
    for (QToolBar* bar : bars) bar->setUpdatesEnabled(true);
}

}  // namespace stowlark
