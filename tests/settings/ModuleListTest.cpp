// The compression modules beside the program: which libraries are looked at, what a query
// reports, and the reports of the option and activation calls.
#include <QTableWidget>

#include <filesystem>
#include <fstream>

#include "platform/Files.h"
#include "settings/RegExtLibUnit.h"
#include "tests/settings/SettingsFixture.h"

namespace stowlark::testing {
namespace {

using settings::DllInfo;

class ModuleListTest : public SettingsTest {
protected:
    void Touch(const std::string& name) { std::ofstream(dir / name) << "x"; }
    void Place(const char* library, const std::string& name) {
        std::filesystem::copy_file(library, dir / name);
    }
};

TEST_F(ModuleListTest, LibrariesBesideTheProgramInNameOrder) {
    for (const char* name : {"c.So", "b.so", "A.SO", ".hidden.so", "notes.txt", "so", "lib.so.1"})
        Touch(name);
    ForceDirectories(dir / "folder.so");
    ForceDirectories(dir / "Plugins");
    Touch("Plugins/deeper.so");
    std::filesystem::create_symlink(dir / "b.so", dir / "link.so");
    std::filesystem::create_symlink(dir / "nowhere", dir / "broken.so");
    const std::vector<std::string> expected = {dir / ".hidden.so", dir / "A.SO", dir / "b.so",
                                               dir / "c.So", dir / "link.so"};
    EXPECT_EQ(settings::FindModuleDlls(), expected);
}

TEST_F(ModuleListTest, LibrariesThatAreNoModulesAreLeftOut) {
    Place(COMPANION_LIBRARY, "Companion.so");
    Touch("text.so");
    QTableWidget list(0, 2);
    list.insertRow(0);  // whatever it held before goes
    settings::FillModuleList(&list);
    EXPECT_EQ(list.rowCount(), 0);

    // What a query reports for each.
    struct Case {
        const char* name;
        std::string reason;
    };
    const Case cases[] = {
        {"Companion.so", "Library \"Companion.so\" is damaged or doesn't belong to \"STOWLARK\""},
        {"text.so", "Error loading library \"text.so\""},
        {"Missing.so", "Error loading library \"Missing.so\""},
    };
    for (const Case& c : cases) {
        DllInfo = {true, "", "one", "description", "four"};
        settings::QueryModuleInfo(c.name);
        EXPECT_FALSE(DllInfo.Ok) << c.name;
        EXPECT_EQ(DllInfo.ModuleFile, c.name);
        EXPECT_EQ(DllInfo.Info2, c.reason);
        EXPECT_EQ(DllInfo.Info1, "one");  // only the reason changes
    }
}

TEST_F(ModuleListTest, OptionsAndActivationReportALibraryThatCannotServe) {
    Place(COMPANION_LIBRARY, "Companion.so");
    CountingBoxes boxes;
    SetMessageBoxService(&boxes);
    settings::ShowModuleOptions("Deleted.so");
    settings::ActivateModule("Deleted.so");
    settings::ActivateModule("Companion.so");
    EXPECT_EQ(boxes.infos,
              (std::vector<std::string>{
                  "Error loading library \"Deleted.so\"", "Error loading library \"Deleted.so\"",
                  "Library \"Companion.so\" is damaged or doesn't belong to \"STOWLARK\""}));
}

}  // namespace
}  // namespace stowlark::testing
