// Shared libraries: found in the program's folder only, entry points by name.
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/Files.h"
#include "platform/Libraries.h"
#include "platform/Paths.h"
#include "tests/support/TempDir.h"

using namespace stowlark;
using stowlark::testing::TempDir;

namespace {

class LibrariesTest : public ::testing::Test {
protected:
    void SetUp() override { SetProgramFileForTesting(program / "Stowlark"); }
    void TearDown() override { SetProgramFileForTesting(""); }
    void Place(const char* source, const std::string& target) {
        std::filesystem::copy_file(source, target);
    }
    TempDir program, elsewhere;
};

TEST_F(LibrariesTest, NamesResolveAgainstTheProgramsFolder) {
    EXPECT_EQ(LibraryPath("Tessil.so"), program / "Tessil.so");
    EXPECT_EQ(LibraryPath("lib/Tessil.so"), program / "lib/Tessil.so");
    EXPECT_EQ(LibraryPath("/opt/x/Tessil.so"), "/opt/x/Tessil.so");
}

TEST_F(LibrariesTest, ALibraryInTheWorkingFolderIsNotTaken) {
    Place(COMPANION_LIBRARY, elsewhere / "Tessil.so");
    const std::string before = std::filesystem::current_path();
    std::filesystem::current_path(elsewhere.path());
    std::string error;
    EXPECT_EQ(LoadLibraryFile("Tessil.so", &error), nullptr);
    EXPECT_NE(error.find(program / "Tessil.so"), std::string::npos) << error;
    std::filesystem::current_path(before);

    // By its full path it loads wherever it lies.
    LibraryHandle library = LoadLibraryFile(elsewhere / "Tessil.so");
    ASSERT_NE(library, nullptr);
    FreeLibraryFile(library);
}

TEST_F(LibrariesTest, EntryPointsAreFoundByName) {
    Place(COMPANION_LIBRARY, program / "Tessil.so");
    LibraryHandle library = LoadLibraryFile("Tessil.so");
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(LoadLibraryFile("Tessil.so"), library);  // a second reference, the same library
    FreeLibraryFile(library);
    EXPECT_NE(FindEntryPoint(library, "_ViewLog"), nullptr);
    EXPECT_EQ(FindEntryPoint(library, "_CustomView"), nullptr);
    EXPECT_EQ(FindEntryPoint(nullptr, "_ViewLog"), nullptr);
    FreeLibraryFile(library);
    FreeLibraryFile(nullptr);  // nothing to give back
}

TEST_F(LibrariesTest, AHalfCopiedLibraryIsRefusedWithoutLoadingIt) {
    // Cut where the loader would map pages that the file no longer has.
    for (const uintmax_t length : {uintmax_t{64}, uintmax_t{1000}, uintmax_t{20000}}) {
        SCOPED_TRACE(length);
        const std::string path = program / ("cut" + std::to_string(length) + ".so");
        Place(COMPANION_LIBRARY, path);
        std::filesystem::resize_file(path, length);
        std::string error;
        EXPECT_EQ(LoadLibraryFile(path, &error), nullptr);
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
    // Files that are no library at all are the loader's to refuse.
    for (const char* content : {"", "text",
                                "\x7f"
                                "ELF"}) {
        const std::string path = program / "other.so";
        ASSERT_TRUE(WriteFileAtomic(path, content));
        std::string error;
        EXPECT_EQ(LoadLibraryFile(path, &error), nullptr);
        EXPECT_FALSE(error.empty());
    }
}

TEST_F(LibrariesTest, ALoadedLibrarysFileIsFoundByItsHandle) {
    Place(COMPANION_LIBRARY, program / "Tessil.so");
    LibraryHandle library = LoadLibraryFile("Tessil.so");
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(LibraryFile(library), program / "Tessil.so");
    // Values that are no handle name no file, and nothing is followed to find that out.
    int notALibrary = 0;
    EXPECT_EQ(LibraryFile(&notALibrary), "");
    EXPECT_EQ(LibraryFile(reinterpret_cast<LibraryHandle>(0x1234)), "");
    EXPECT_EQ(LibraryFile(nullptr), "");
    FreeLibraryFile(library);
}

}  // namespace
