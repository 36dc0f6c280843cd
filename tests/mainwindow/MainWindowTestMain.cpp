// Main window tests run inside the program's own application object, which logs the
// exceptions no handler caught (offscreen platform).
#include <gtest/gtest.h>

#include "mainwindow/AppExceptions.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    stowlark::TStowlarkApplication app(argc, argv);
    QApplication::setApplicationName("Stowlark");
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
