// The compression modules beside the program: which libraries are looked at, what a query
// reports, and the reports of the option and activation calls.
#include <QTableWidget>

#include <fstream>

#include "platform/Files.h"
#include "settings/LibraryCall.h"
#include "settings/RegExtLibUnit.h"
#include "tests/settings/SettingsFixture.h"

namespace stowlark::testing {
namespace {

using settings::DllInfo;

// Touch writes a single byte, which gives a file that exists but cannot load as a library.
class ModuleListTest : public SettingsTest {
protected:
    void Touch(const std::string& name) { std::ofstream(dir / name) << "x"; }
};

// The list is sorted by name without regard to case. d.so refuses to answer, f.so answers but
// reports no description, and the companion library is no module, so all three are left out.
TEST_F(ModuleListTest, ModulesAreListedInNameOrderEachOnlyWhenItAnswers) {
    PlaceModule("c.So", "Description=Third\n");
    PlaceModule("A.SO", "Description=First\n");
    PlaceModule("b.so", "Description=Second\n");
    PlaceModule("d.so", "Description=Refuses\nAnswer=0\n");
    PlaceModule("e.so", "Description=Answers one\nAnswer=1\n");
    PlaceModule("f.so", "Description=Silent\nCallback=0\n");  // answers, tells nothing
    Place(COMPANION_LIBRARY, "Companion.so");
    QWidget window;
    // While the scope lasts, the library calls pass this window as their handle.
    settings::AppWindowScope scope(&window);
    QTableWidget list(0, 2);
    settings::FillModuleList(&list);
    QStringList rows;
    for (int row = 0; row < list.rowCount(); ++row)
        rows << list.item(row, 0)->text() + " " + list.item(row, 1)->text();
    EXPECT_EQ(rows, QStringList({"A.SO First", "b.so Second", "c.So Third", "e.so Answers one"}));
    // Each was asked with the window that owns the dialog.
    const std::string handle = std::to_string(reinterpret_cast<intptr_t>(&window));
    EXPECT_EQ(ReadFileText(dir / "A.calls").value_or(""), "GetLibInfo " + handle + " 0 0\n");
}

TEST_F(ModuleListTest, AQueryKeepsTheModulesTexts) {
    PlaceModule("Packer.so", "Info1=one\nDescription=Packs\nFunction=Pack\nInfo4=four\n");
    settings::QueryModuleInfo("Packer.so");
    EXPECT_TRUE(DllInfo.Ok);
    EXPECT_EQ(DllInfo.ModuleFile, "Packer.so");
    EXPECT_EQ(DllInfo.Info1, "one");
    // The module's description ends up in Info2.
    EXPECT_EQ(DllInfo.Info2, "Packs");
    EXPECT_EQ(DllInfo.Info4, "four");
}

TEST_F(ModuleListTest, LibrariesBesideTheProgramInNameOrder) {
    // Only names ending in ".so", in any case, are kept, hidden ones included. "so", "lib.so.1",
    // folders, files in subfolders and broken links are left out.
    for (const char* name : {"c.So", "b.so", "A.SO", ".hidden.so", "notes.txt", "so", "lib.so.1"})
        Touch(name);
    ForceDirectories(dir / "folder.so");
    ForceDirectories(dir / "Plugins");
    Touch("Plugins/deeper.so");
    std::filesystem::create_symlink(dir / "b.so", dir / "link.so");
    std::filesystem::create_symlink(dir / "nowhere", dir / "broken.so");
    // The paths are full; ".hidden.so" comes first because '.' sorts before letters, and A.SO
    // comes before b.so because case is ignored.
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
        // Ok is set and every text is filled in, so the query has to clear Ok and overwrite
        // ModuleFile and Info2 itself.
        DllInfo = {true, "", "one", "description", "", "four"};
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
    // The options call and the activation call each report through showInfo; a missing file gives
    // the same message for both.
    EXPECT_EQ(boxes.infos,
              (std::vector<std::string>{
                  "Error loading library \"Deleted.so\"", "Error loading library \"Deleted.so\"",
                  "Library \"Companion.so\" is damaged or doesn't belong to \"STOWLARK\""}));
}

}  // namespace
}  // namespace stowlark::testing
