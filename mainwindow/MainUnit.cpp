// The program's entry point.
#include <csignal>

#include <QApplication>

#include "engine/AppOptions.h"
#include "engine/CmdLineUnit.h"
#include "widgets/MessageBoxes.h"

int main(int argc, char* argv[]) {
    using namespace stowlark;
    // An archive that reaches the file-size limit must fail as "not enough room", not
    // end the program half-way through a run.
    std::signal(SIGXFSZ, SIG_IGN);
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
