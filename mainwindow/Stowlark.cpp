// The program Stowlark.
#include "mainwindow/Program.h"

int main(int argc, char* argv[]) {
    return stowlark::RunProgram(argc, argv);
}
