// Prints the program's path as the platform layer reports it. With "--remove-self" it first
// deletes its own executable, as an upgrade that replaces a running program does.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/Paths.h"

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--remove-self") == 0 && ::unlink(argv[0]) != 0) return 2;
    std::printf("%s", stowlark::ProgramFile().c_str());
    std::fflush(stdout);
    // Ends without the exit handlers: a sanitizer's leak check at exit needs /proc, which a
    // test takes away.
    ::_exit(0);
}
