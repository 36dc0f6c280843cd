#include "editor/_LANGUAGE_ENU.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>

#include "editor/configurator.h"

namespace stowlark {

// Sets English texts on the editor window's widgets, which the form must already have built, since
// each pointer is used without a check. Toolbar actions get the same text as caption and tooltip,
// menu actions only a caption, and the pages translate their own texts last.
void TranslateEditorForm(TfrmMain& f) {
    f.setWindowTitle("Groups / Configurations options");
    f.btnClose->setText("Close");
    f.pnlHeaderGroups->setText("Groups");
    f.pnlHeaderConfigs->setText("Configurations");

    const std::pair<QAction*, const char*> hints[] = {
        {f.btnGrpOptions, "Group setup"},
        {f.btnGrpRefresh, "Refresh list of groups"},
        {f.btnGrpNew, "New group"},
        {f.btnGrpRename, "Rename group"},
        {f.btnGrpDelete, "Delete group"},
        {f.btnCfgNew, "New configuration"},
        {f.btnCfgRename, "Rename configuration"},
        {f.btnCfgDelete, "Delete configuration"},
        {f.btnExplorer, "Run Explorer"},
    };
    // The hint is both the action's text and its tooltip, so a toolbar showing only icons still
    // shows it on hover.
    for (const auto& [button, hint] : hints) {
        button->setText(hint);
        button->setToolTip(hint);
    }

    const std::pair<QAction*, const char*> captions[] = {
        {f.menuGrpOpt, "Setup"},
        {f.menuGrpRefresh, "Refresh"},
        {f.menuGrpNew, "New"},
        {f.menuGrpRename, "Rename"},
        {f.menuGrpInsert, "Paste from the internal buffer"},
        {f.menuGrpDelete, "Delete"},
        {f.menuCfgNew, "New"},
        {f.menuCfgRename, "Rename"},
        {f.menuCfgCopy, "Copy in the internal buffer"},
        {f.menuCfgDelete, "Delete"},
    };
    for (const auto& [item, caption] : captions) item->setText(caption);

    f.pages->TranslatePages();
}

}  // namespace stowlark
