// The program's entry point.
#include <QApplication>

#include "engine/AppOptions.h"
#include "engine/CmdLineUnit.h"
#include "widgets/MessageBoxes.h"

int main(int argc, char* argv[]) {
    using namespace stowlark;
    std::vector<std::string> params(argv + 1, argv + argc);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Stowlark");
    QtMessageBoxService messageBoxes;
    SetMessageBoxService(&messageBoxes);

    SetProgramArguments(std::move(params));
    IniFileName = DefaultIniFileName();
    ParseCommandLine();
    LoadAppOptions();

    SetMessageBoxService(nullptr);
    return 0;
}
