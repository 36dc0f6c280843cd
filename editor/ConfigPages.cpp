#include "editor/ConfigPages.h"

#include <QTabWidget>

namespace stowlark {

ConfigPages::ConfigPages(EditorWindowLink& window, QWidget* parent)
    : QScrollArea(parent), window_(window) {
    setObjectName("PS");
    nbMain = new QTabWidget;
    nbMain->setObjectName("nbMain");
    setWidget(nbMain);
    setWidgetResizable(true);
}

void ConfigPages::UpdateControls() { window_.ApplyCommandStates(); }
void ConfigPages::LoadConfiguration(const std::string&) {}
void ConfigPages::SaveConfiguration(const std::string&) {}
void ConfigPages::EnableAllPages() { nbMain->setEnabled(true); }
void ConfigPages::DisableAllPages() { nbMain->setEnabled(false); }
void ConfigPages::TranslatePages() {}
int ConfigPages::FilesSplitPercent() const { return 50; }
void ConfigPages::SetFilesSplitPercent(int) {}
void ConfigPages::SetListsUpdatesEnabled(bool) {}

}  // namespace stowlark
