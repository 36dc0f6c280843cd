// The writer's output over several volumes: sets spanned over (fake) removable disks and
// numbered part files must, once named as Info-ZIP names split archives, satisfy 7-Zip, and
// joined by Info-ZIP zip satisfy unzip and Python's zipfile; the reader reads them back. The
// boundaries of records and data on a volume, cancels, short media and the optional copy of
// the directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Volumes.h"
#include "tests/support/OutsideTools.h"
#include "tests/zip/FailingSource.h"
#include "tests/zip/LimitedOutput.h"
#include "tests/zip/ZipFilesTestSupport.h"
#include "zip/ZipConsts.h"
#include "zip/ZipUserInterface.h"
#include "zip/ZipWriter.h"

using namespace stowlark;
using stowlark::testing::Bytes;
using stowlark::testing::HaveTool;
using stowlark::testing::Names;
using stowlark::testing::Python;
using stowlark::testing::RandomText;
using stowlark::testing::RunTool;
using stowlark::testing::ShellQuoted;
using stowlark::testing::SourceFilesTest;
using stowlark::testing::TFakeZipUi;

namespace {

namespace fs = std::filesystem;

// Tests every entry and compares each file with the one it came from below the root.
const char* const PythonCheck = R"(import os, sys, zipfile
archive, password, root = sys.argv[1], sys.argv[2], sys.argv[3]
z = zipfile.ZipFile(archive)
if password:
    z.setpassword(password.encode())
print('bad:', z.testzip())
for i in z.infolist():
    if not i.is_dir():
        with open(os.path.join(root, i.filename), 'rb') as f:
            if f.read() != z.read(i):
                print('different:', i.filename)
print('entries:', len(z.infolist()))
)";

std::string Text(size_t size) {
    std::string text;
    for (int i = 0; text.size() < size; ++i) text += "line " + std::to_string(i) + " of a text\n";
    text.resize(size);
    return text;
}

// The label the writer gives a spanned disk.
std::string Label(int disk) {
    char label[32];
    std::snprintf(label, sizeof label, "PKBACK# %03d", disk);
    return label;
}

// The number in "Please insert disk N of the multi-disk set.".
int DiskAskedFor(const std::string& question) {
    return std::stoi(question.substr(std::string("Please insert disk ").size()));
}

// A writer whose media take fewer bytes than they announce.
class TShortMediaWriter : public TZipWriter {
public:
    int32_t shortVolume = -1;  // the volume (from 0) whose medium falls short
    int64_t shortBy = 0;

protected:
    std::unique_ptr<TLFNFileStream> CreateOutput(const std::string& name) override {
        if (created_++ != shortVolume) return TZipWriter::CreateOutput(name);
        return std::make_unique<stowlark::testing::TLimitedOutput>(
            name, Volumes().FreeBytes(name) - shortBy, 4096);
    }

private:
    int32_t created_ = 0;
};

class ZipWriterVolumesTest : public SourceFilesTest {
protected:
    void SetUp() override {
        SetVolumeService(&fake_);
        Put("a/text.txt", Text(120000));
        Put("a/noise.bin", RandomText(90000, 1, false));
        Put("empty.dat", "");
        Put("b/small.txt", "small\n");
        Put("b/more noise.bin", RandomText(60000, 2, false));
        Put("c/d/deep.txt", Text(3000));
        temp_ = dir_ / "tmp";
        fs::create_directories(temp_);
        drive_ = dir_ / "drive";
        std::ofstream(dir_ / "check.py") << PythonCheck;
    }
    void TearDown() override { SetVolumeService(nullptr); }

    // As zippack packs a folder, with folder entries as well.
    void Setup(TZipWriter& w, TMultiMode mode, const std::string& zip) {
        w.SetRootDir(root_);
        w.SetRelativePaths(true);
        w.AddDirEntriesOnRecurse = true;
        w.DoProcessMessages = false;
        w.TempPath = temp_;
        w.MultiZipInfo.MultiMode = mode;
        w.FilesList = {"*"};
        w.SetZipName(zip);
        w.OnEndZip = [this](TObject*, const std::string&, int64_t, int64_t, int64_t) {
            ++entries_;
        };
    }

    // The archive's size when it is written as one file.
    int64_t SingleSize(const std::string& password = "") {
        TZipWriter w;
        const std::string zip = dir_ / "single.zip";
        DeleteFile(zip);
        Setup(w, mmNone, zip);
        w.EncryptionPassword = password;
        w.ZipFiles();
        return FileSize(zip).value_or(0);
    }

    // The removable drive: a link to the folder of the disk inserted, each disk holding
    // `capacity` bytes; every disk is empty, the first one inserted.
    void MakeDrive(int64_t capacity) {
        fs::remove_all(dir_ / "disks");
        fs::remove(drive_);
        fake_ = FakeVolumeService();
        fake_.AddVolume(drive_, capacity);
        fake_.labelsWritable = true;
        Insert(1);
    }
    // The user inserts each disk the program asks for.
    void InsertAskedDisks(TFakeZipUi& ui) {
        ui.answer = [this](const std::string& question) {
            Insert(DiskAskedFor(question));
            return true;
        };
    }
    std::string Disk(int n) const { return dir_ / ("disks/disk" + std::to_string(n)); }
    void Insert(int n) {
        fs::create_directories(Disk(n));
        fs::remove(drive_);
        fs::create_directory_symlink(Disk(n), drive_);
    }

    // The volumes, named as Info-ZIP names the parts of a split archive (name.z01, name.z02,
    // ..., the last name.zip), in a folder of their own.
    std::string Renamed(const std::vector<std::string>& volumes, const std::string& folder) {
        fs::create_directories(folder);
        for (size_t i = 0; i + 1 < volumes.size(); ++i) {
            char extension[16];
            std::snprintf(extension, sizeof extension, ".z%02d", static_cast<int>(i + 1) % 100);
            fs::copy_file(volumes[i], folder + "/set" + extension);
        }
        fs::copy_file(volumes.back(), folder + "/set.zip");
        return folder + "/set.zip";
    }

    // 7-Zip tests the set; Info-ZIP zip joins it, and unzip and zipfile test the result,
    // whose files equal their sources.
    void ExpectSetAccepted(const std::string& set, int entries, const std::string& password = "",
                           bool joinWithZip = true) {
        const std::string pw = ShellQuoted(password);
        if (HaveTool("7zz")) {
            const auto r =
                RunTool("7zz t " + (password.empty() ? "" : "-p" + pw + " ") + ShellQuoted(set));
            EXPECT_EQ(r.status, 0) << r.output;
            EXPECT_NE(r.output.find("Everything is Ok"), std::string::npos) << r.output;
        }
        if (!joinWithZip || !HaveTool("zip")) return;
        const std::string joined = ExtractFilePath(set) + "joined.zip";
        const auto join =
            RunTool("zip -q -s 0 " + ShellQuoted(set) + " --out " + ShellQuoted(joined));
        ASSERT_EQ(join.status, 0) << join.output;
        if (HaveTool("unzip")) {
            const auto r = RunTool("unzip -t " + (password.empty() ? "" : "-P " + pw + " ") +
                                   ShellQuoted(joined));
            EXPECT_EQ(r.status, 0) << r.output;
        }
        if (HaveTool("python3")) {
            const auto r = RunTool(Python() + " " + ShellQuoted(dir_ / "check.py") + " " +
                                   ShellQuoted(joined) + " " + pw + " " + ShellQuoted(root_));
            EXPECT_EQ(r.output, "bad: None\nentries: " + std::to_string(entries) + "\n");
        }
    }

    FakeVolumeService fake_;
    std::string temp_;
    std::string drive_;
    int entries_ = 0;
};

constexpr int AllEntries = 10;  // six files and four folders

}  // namespace

// ---- Spanned sets --------------------------------------------------------------------------

TEST_F(ZipWriterVolumesTest, SpannedSetsPassTheOutsideCheckersAndReadBack) {
    struct Case {
        int volumes;
        std::string password;
    };
    for (const Case& c : {Case{2, ""}, Case{3, "pass word"}, Case{8, ""}}) {
        SCOPED_TRACE(std::to_string(c.volumes) + " volumes");
        const int64_t total = SingleSize(c.password);
        // Enough that the set needs exactly that many disks, whatever a disk leaves unused
        // because a header does not split.
        MakeDrive((total + c.volumes - 1) / c.volumes + 300);

        TFakeZipUi ui;
        std::vector<std::string> labels;  // of each disk as it is taken out
        ui.answer = [&](const std::string& question) {
            labels.push_back(fake_.ReadLabel(drive_));
            Insert(DiskAskedFor(question));
            return true;
        };
        TZipWriter w;
        Setup(w, mmSpan, drive_ + "/set.zip");
        w.EncryptionPassword = c.password;
        entries_ = 0;
        EXPECT_EQ(w.ZipFiles(), AllEntries);
        EXPECT_EQ(w.GetDiskCount(), c.volumes);
        std::vector<std::string> expectedQuestions, expectedLabels, volumes;
        for (int n = 1; n <= c.volumes; ++n) {
            volumes.push_back(Disk(n) + "/set.zip");
            if (n > 1)
                expectedQuestions.push_back("Please insert disk " + std::to_string(n) +
                                            " of the multi-disk set.");
            if (n < c.volumes) expectedLabels.push_back(Label(n));
        }
        // The first disk is never asked for: the first request is for disk 2.
        EXPECT_EQ(ui.questions, expectedQuestions);
        EXPECT_EQ(labels, expectedLabels);
        EXPECT_EQ(fake_.ReadLabel(drive_), Label(c.volumes));
        for (const auto& volume : volumes)
            EXPECT_LE(FileSize(volume).value_or(-1), (total + c.volumes - 1) / c.volumes + 300);
        EXPECT_TRUE(TemporaryFiles().empty());

        ExpectSetAccepted(Renamed(volumes, dir_ / ("renamed" + std::to_string(c.volumes))),
                          AllEntries, c.password);

        // The reader follows the set from its last disk, asking for the others.
        ui.questions.clear();
        ui.answer = [&](const std::string& question) {
            const int disk = DiskAskedFor(question);
            Insert(disk);
            fake_.WriteLabel(drive_, Label(disk));
            return true;
        };
        TZipReader reader;
        reader.SetZipName(drive_ + "/set.zip");
        reader.OpenArchive();
        EXPECT_EQ(reader.EntryCount(), AllEntries);
        EXPECT_EQ(reader.GetDiskCount(), c.volumes);
    }
}

TEST_F(ZipWriterVolumesTest, TheDiskJustFinishedIsNeverWipedWhenItIsStillInTheDrive) {
    const int64_t total = SingleSize();
    MakeDrive(total / 2 + 300);
    TFakeZipUi ui;
    int asked = 0;
    ui.answer = [&](const std::string& question) {
        // The first time the user confirms without changing the disk.
        if (++asked > 1) Insert(DiskAskedFor(question));
        return true;
    };
    TZipWriter w;
    Setup(w, mmSpan, drive_ + "/set.zip");
    EXPECT_EQ(w.ZipFiles(), AllEntries);
    EXPECT_EQ(ui.questions,
              (std::vector<std::string>{"Please insert disk 2 of the multi-disk set.",
                                        "Please insert disk 2 of the multi-disk set."}));
    ExpectSetAccepted(Renamed({Disk(1) + "/set.zip", Disk(2) + "/set.zip"}, dir_ / "renamed"),
                      AllEntries);
}

TEST_F(ZipWriterVolumesTest, AnOlderFileOfTheArchivesNameOnANewDiskIsReplaced) {
    const int64_t total = SingleSize();
    MakeDrive(total / 2 + 5000);
    fs::create_directories(Disk(2));
    std::ofstream(Disk(2) + "/set.zip") << std::string(4000, 'o');  // an older set's last disk
    TFakeZipUi ui;
    InsertAskedDisks(ui);
    TZipWriter w;
    Setup(w, mmSpan, drive_ + "/set.zip");
    EXPECT_EQ(w.ZipFiles(), AllEntries);
    EXPECT_EQ(w.GetDiskCount(), 2);
    ExpectSetAccepted(Renamed({Disk(1) + "/set.zip", Disk(2) + "/set.zip"}, dir_ / "renamed"),
                      AllEntries);
}

TEST_F(ZipWriterVolumesTest, ACancelAtTheRequestForADiskRemovesTheVolumeInTheDrive) {
    const int64_t total = SingleSize();
    MakeDrive(total / 3 + 300);
    TFakeZipUi ui;
    ui.answer = [&](const std::string& question) {
        if (DiskAskedFor(question) == 3) return false;  // Cancel
        Insert(DiskAskedFor(question));
        return true;
    };
    TZipWriter w;
    Setup(w, mmSpan, drive_ + "/set.zip");
    bool completed = false;
    w.OnZipComplete = [&](TObject*, int32_t) { completed = true; };
    try {
        w.ZipFiles();
        ADD_FAILURE() << "no cancel";
    } catch (const EUserCanceled& e) {
        EXPECT_EQ(std::string(e.what()), "User canceled Zip operation");
    }
    EXPECT_FALSE(completed);
    EXPECT_EQ(ui.questions.size(), 2u);
    EXPECT_TRUE(FileExists(Disk(1) + "/set.zip"));   // out of reach
    EXPECT_FALSE(FileExists(Disk(2) + "/set.zip"));  // in the drive: removed
    EXPECT_TRUE(TemporaryFiles().empty());
    EXPECT_TRUE(w.FilesList.empty());

    // No handler at all cancels as well.
    Insert(1);
    DeleteFile(Disk(1) + "/set.zip");
    TZipWriter unattended;
    Setup(unattended, mmSpan, drive_ + "/set.zip");
    unattended.OnGetNextDisk = nullptr;
    EXPECT_THROW(unattended.ZipFiles(), EUserCanceled);
    EXPECT_FALSE(FileExists(Disk(1) + "/set.zip"));
}

TEST_F(ZipWriterVolumesTest, AMediumThatTakesLessThanItPromisedIsNotEnoughRoom) {
    const int64_t total = SingleSize();
    for (const int32_t volume : {0, 1}) {
        SCOPED_TRACE("short volume " + std::to_string(volume));
        MakeDrive(total / 2 + 300);
        TFakeZipUi ui;
        InsertAskedDisks(ui);
        TShortMediaWriter w;
        w.shortVolume = volume;
        w.shortBy = 3000;
        Setup(w, mmSpan, drive_ + "/set.zip");
        try {
            w.ZipFiles();
            ADD_FAILURE() << "reported as written";
        } catch (const ENotEnoughRoom& e) {
            EXPECT_EQ(std::string(e.what()), "Not enough room to write archive");
        }
        EXPECT_FALSE(FileExists(drive_ + "/set.zip"));
        EXPECT_TRUE(TemporaryFiles().empty());
    }

    // A disk without room for a single header ends the run instead of asking for ever.
    MakeDrive(20);
    TFakeZipUi ui;
    InsertAskedDisks(ui);
    TZipWriter w;
    Setup(w, mmSpan, drive_ + "/set.zip");
    EXPECT_THROW(w.ZipFiles(), ENotEnoughRoom);
    EXPECT_EQ(ui.questions.size(), 1u);
}

// ---- Numbered parts ------------------------------------------------------------------------

namespace {

struct Layout {
    std::vector<int64_t> partSizes;
    std::map<std::string, std::pair<int, int64_t>> at;  // entry: volume, offset
    int centralStartDisk = 0;
    int64_t centralOffset = 0;
    int entriesThisDisk = 0;
};

}  // namespace

// Stored files "a.dat" (100 bytes) and, when asked, "b.dat" (50 bytes): local headers of 35
// bytes, central headers of 51, the end record 22.
TEST_F(ZipWriterVolumesTest, RecordsAndDataMeetTheEndOfAVolumeAsTheRulesSay) {
    struct Case {
        std::string name;
        bool withB;
        int64_t first;
        Layout want;
        int partsWhenLastEntryEnds;  // a volume filled by data is followed by one at once
    };
    const int64_t lh = 35, ch = 51, end = 22;
    const Case cases[] = {
        {"a local header with exactly its size left goes on",
         true,
         lh + 100 + lh,
         {{lh + 100, lh + 50 + 2 * ch + end},
          {{"a.dat", {0, 0}}, {"b.dat", {1, 0}}},
          1,
          lh + 50,
          2},
         2},
        {"one byte more and it stays",
         true,
         lh + 100 + lh + 1,
         {{lh + 100 + lh + 1, 49 + 2 * ch + end},
          {{"a.dat", {0, 0}}, {"b.dat", {0, lh + 100}}},
          1,
          49,
          2},
         2},
        {"data ending at the volume's end begin a new one",
         false,
         lh + 100,
         {{lh + 100, ch + end}, {{"a.dat", {0, 0}}}, 1, 0, 1},
         2},
        {"the directory and end record may fill a volume",
         false,
         lh + 100 + ch + end,
         {{lh + 100 + ch + end}, {{"a.dat", {0, 0}}}, 0, lh + 100, 1},
         1},
        {"an end record one byte short goes on alone",
         false,
         lh + 100 + ch + end - 1,
         {{lh + 100 + ch, end}, {{"a.dat", {0, 0}}}, 0, lh + 100, 0},
         1},
        {"data split over volumes",
         false,
         lh + 40,
         {{lh + 40, 60 + ch + end}, {{"a.dat", {0, 0}}}, 1, 60, 1},
         2},
    };
    fs::remove_all(root_);
    Put("a.dat", std::string(100, 'a'));
    Put("b.dat", std::string(50, 'b'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir_ / ("parts" + std::to_string(&c - cases));
        fs::create_directories(folder);
        TZipWriter w;
        Setup(w, mmBlocks, folder + "/x.zip");
        w.SetPackLevel(0);
        w.MultiZipInfo.FirstBlockSize = static_cast<int32_t>(c.first);
        w.MultiZipInfo.BlockSize = 100000;
        w.FilesList = c.withB ? StringList{"a.dat", "b.dat"} : StringList{"a.dat"};
        int partsAtEnd = 0;
        w.OnEndZip = [&](TObject*, const std::string&, int64_t, int64_t, int64_t) {
            partsAtEnd = 0;
            while (FileExists(folder + "/x.00" + std::to_string(partsAtEnd + 1))) ++partsAtEnd;
        };
        ASSERT_EQ(w.ZipFiles(), c.withB ? 2 : 1);
        EXPECT_EQ(partsAtEnd, c.partsWhenLastEntryEnds);

        const size_t parts = c.want.partSizes.size();
        EXPECT_EQ(w.GetDiskCount(), static_cast<int32_t>(parts));
        std::vector<std::string> volumes;
        if (parts == 1) {
            volumes.push_back(folder + "/x.zip");  // a single part takes the archive's name
            EXPECT_FALSE(FileExists(folder + "/x.001"));
        } else {
            for (size_t i = 1; i <= parts; ++i)
                volumes.push_back(folder + "/x.00" + std::to_string(i));
            EXPECT_EQ(w.GetZipName(), volumes.back());
        }
        for (size_t i = 0; i < parts; ++i)
            EXPECT_EQ(FileSize(volumes[i]).value_or(-1), c.want.partSizes[i]) << i;

        TZipReader reader;
        reader.SetZipName(volumes.back());
        reader.OpenArchive();
        ASSERT_EQ(reader.EntryCount(), c.withB ? 2 : 1);
        for (int32_t i = 0; i < reader.EntryCount(); ++i) {
            const TZipHeaderInfo& e = reader.Entry(i);
            EXPECT_EQ(std::make_pair(int(e.DiskNumberStart), e.RelativeOffset),
                      c.want.at.at(e.FullName()))
                << e.FullName();
        }
        struct Probe : TZipReader {
            using TZipReader::EndRecord;
        };
        Probe probe;
        probe.SetZipName(volumes.back());
        probe.OpenArchive();
        EXPECT_EQ(probe.EndRecord.CentralStartDisk, c.want.centralStartDisk);
        EXPECT_EQ(probe.EndRecord.CentralOffset, c.want.centralOffset);
        EXPECT_EQ(probe.EndRecord.EntriesThisDisk, c.want.entriesThisDisk);
        EXPECT_EQ(probe.EndRecord.ThisDiskNumber, static_cast<int>(parts) - 1);
        // Info-ZIP zip cannot join a set whose last volume holds the end record alone (it
        // looks for the directory's end on that volume); 7-Zip and the reader can read it.
        if (parts > 1)
            ExpectSetAccepted(Renamed(volumes, folder + "/renamed"), w.EntryCount(), "",
                              c.want.entriesThisDisk > 0);
    }
}

TEST_F(ZipWriterVolumesTest, FailedNumberedPartsGoAndExistingOnesAreNeverWrittenOver) {
    // A cancel in the third part: every part of the run goes.
    TZipWriter w;
    Setup(w, mmBlocks, dir_ / "x.zip");
    w.MultiZipInfo.FirstBlockSize = w.MultiZipInfo.BlockSize = 30000;
    w.DoProcessMessages = true;
    w.OnGetNextDisk = [&](TObject*, int32_t, std::string&) { ADD_FAILURE() << "asked"; };
    TFakeZipUi ui;
    bool secondPart = false;
    w.OnTotalPercentDone = [&](TObject*, int32_t) {
        if (!secondPart && FileExists(dir_ / "x.002")) {
            secondPart = true;
            w.RequestCancel();
        }
    };
    EXPECT_THROW(w.ZipFiles(), EUserCanceled);
    EXPECT_TRUE(secondPart);
    for (const auto& e : fs::directory_iterator(dir_.path()))
        EXPECT_NE(e.path().stem(), "x") << e.path();
    EXPECT_TRUE(TemporaryFiles().empty());

    // A part of that name from elsewhere stays as it is, and the run fails.
    std::ofstream(dir_ / "x.002") << "not ours";
    TZipWriter again;
    Setup(again, mmBlocks, dir_ / "x.zip");
    again.MultiZipInfo.FirstBlockSize = again.MultiZipInfo.BlockSize = 30000;
    EXPECT_THROW(again.ZipFiles(), EFCreateError);
    EXPECT_EQ(Bytes(dir_ / "x.002"), "not ours");
    EXPECT_FALSE(FileExists(dir_ / "x.001"));

    // Parts too small for one header.
    DeleteFile(dir_ / "x.002");
    TZipWriter tiny;
    Setup(tiny, mmBlocks, dir_ / "x.zip");
    tiny.MultiZipInfo.FirstBlockSize = tiny.MultiZipInfo.BlockSize = 20;
    EXPECT_THROW(tiny.ZipFiles(), ENotEnoughRoom);
    EXPECT_FALSE(FileExists(dir_ / "x.001"));
}

// An encrypted file that changes while it is read goes again from the start: over several
// volumes only the data held aside start again, and none of the first pass reaches a part.
TEST_F(ZipWriterVolumesTest, AnEncryptedFileWrittenAgainLeavesNothingOfItsFirstPass) {
    // A file smaller than a piece is read whole before its progress is told, in one pass;
    // a larger one is read while it is told, after a pass for its CRC.
    const std::string path = root_ + "a/large noise.bin";
    Put("a/large noise.bin", RandomText(DeflatePieceSize + 90000, 1, false));
    TZipWriter w;
    Setup(w, mmBlocks, dir_ / "x.zip");
    w.MultiZipInfo.FirstBlockSize = w.MultiZipInfo.BlockSize = 30000;
    w.EncryptionPassword = "pw";
    w.ThreadCount = 1;
    bool reading = false, changed = false;
    w.OnStartZip = [&](TObject*, const std::string& name, TZipHeaderInfo&, bool&) {
        reading = name == path;
    };
    // A change lands after the CRC pass, while the data are read.
    w.OnFilePercentDone = [&](TObject*, int32_t percent) {
        if (!reading || changed || percent < 10) return;
        changed = true;
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        // Its second pass compresses to fewer bytes than its first.
        f.seekp(200000);
        f << std::string(50000, 'z');
    };
    w.FilesList = {root_ + "b/small.txt", path, root_ + "c/d/deep.txt"};
    EXPECT_EQ(w.ZipFiles(), 3);
    EXPECT_TRUE(changed);
    std::vector<std::string> parts;
    for (int32_t n = 1; n <= w.GetDiskCount(); ++n)
        parts.push_back(dir_ / ((n < 10 ? "x.00" : "x.0") + std::to_string(n)));
    ASSERT_GE(parts.size(), 3u);
    ExpectSetAccepted(Renamed(parts, dir_ / "renamed"), 3, "pw");
    // Byte for byte as long as the same files written as one archive: no gap between entries.
    int64_t total = 0;
    for (const auto& part : parts) total += FileSize(part).value_or(0);
    TZipWriter single;
    Setup(single, mmNone, dir_ / "single.zip");
    single.EncryptionPassword = "pw";
    single.FilesList = {root_ + "b/small.txt", path, root_ + "c/d/deep.txt"};
    single.ZipFiles();
    EXPECT_EQ(total, FileSize(dir_ / "single.zip").value_or(-1));
    EXPECT_TRUE(TemporaryFiles().empty());
}

// A file that fails part-way leaves nothing of itself on any volume: the data held aside go
// with their temporary file, and the set is as long as the same run without the file.
TEST_F(ZipWriterVolumesTest, AFileThatFailsWhileReadLeavesNothingOnTheVolumes) {
    class TFailingWriter : public TZipWriter {
    public:
        std::string failing;

    protected:
        std::unique_ptr<TLFNFileStream> OpenSource(const std::string& name) override {
            if (name != failing) return TZipWriter::OpenSource(name);
            return std::make_unique<stowlark::testing::TFailingSource>(name, 50000);
        }
    };
    const std::string noise = root_ + "a/noise.bin";
    const std::string mem = root_ + "b/mem.bin";  // fails at its first read
    fs::create_symlink("/proc/self/mem", mem);
    TFailingWriter w;
    Setup(w, mmBlocks, dir_ / "x.zip");
    w.MultiZipInfo.FirstBlockSize = w.MultiZipInfo.BlockSize = 3000;
    w.EncryptionPassword = "pw";
    w.failing = noise;
    std::vector<std::string> skipped;
    w.OnSkippingFile = [&](TObject*, TSkipReason reason, const std::string& name, int32_t, bool&) {
        skipped.push_back(std::to_string(reason) + " " + name + " " + w.SkipDetail());
    };
    EXPECT_EQ(w.ZipFiles(), AllEntries - 1);
    const std::string io = " " + SystemErrorText(EIO);
    EXPECT_EQ(skipped, (std::vector<std::string>{std::to_string(srReadError) + " " + noise + io,
                                                 std::to_string(srReadError) + " " + mem + io}));
    std::vector<std::string> parts;
    for (int32_t n = 1; n <= w.GetDiskCount(); ++n)
        parts.push_back(dir_ / ((n < 10 ? "x.00" : "x.0") + std::to_string(n)));
    ASSERT_GE(parts.size(), 3u);
    ExpectSetAccepted(Renamed(parts, dir_ / "renamed"), AllEntries - 1, "pw");
    int64_t total = 0;
    for (const auto& part : parts) total += FileSize(part).value_or(0);
    TZipWriter single;
    Setup(single, mmNone, dir_ / "single.zip");
    single.EncryptionPassword = "pw";
    single.ExcludeList = {"noise.bin", "mem.bin"};
    single.ZipFiles();
    EXPECT_EQ(total, FileSize(dir_ / "single.zip").value_or(-1));
    EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(ZipWriterVolumesTest, ProgressCountsEveryByteReadAndCopiedAndEndsAtAHundred) {
    TZipWriter w;
    Setup(w, mmBlocks, dir_ / "x.zip");
    w.MultiZipInfo.FirstBlockSize = w.MultiZipInfo.BlockSize = 40000;
    std::vector<int32_t> total, file;
    int64_t announced = 0;
    w.OnStartZipInfo = [&](TObject*, int32_t, int64_t bytes, TEndCentral&, bool&) {
        announced = bytes;
    };
    w.OnTotalPercentDone = [&](TObject*, int32_t p) { total.push_back(p); };
    w.OnFilePercentDone = [&](TObject*, int32_t p) { file.push_back(p); };
    w.FilesList = {root_ + "a/text.txt"};
    w.ZipFiles();
    EXPECT_EQ(announced, 120000);  // not yet doubled
    ASSERT_FALSE(total.empty());
    EXPECT_TRUE(std::is_sorted(total.begin(), total.end()));
    EXPECT_EQ(total.back(), 100);
    // Reading reports up to half; the copy goes on from the share of the source to 100.
    ASSERT_FALSE(file.empty());
    EXPECT_TRUE(std::is_sorted(file.begin(), file.end()));
    EXPECT_GT(std::count_if(file.begin(), file.end(), [](int32_t p) { return p > 50; }), 0);
    EXPECT_EQ(file.back(), 100);
}

// ---- The copy of the directory -------------------------------------------------------------

TEST_F(ZipWriterVolumesTest, TheDirectoryCopyLetsTheFirstVolumeBeReadAlone) {
    TZipWriter w;
    Setup(w, mmBlocks, dir_ / "x.zip");
    w.MultiZipInfo.FirstBlockSize = w.MultiZipInfo.BlockSize = 60000;
    w.MultiZipInfo.SaveZipInfoOnFirstDisk = true;
    w.ZipFiles();
    const int32_t afterOne = w.MultiZipInfo.SaveOnFirstDisk;
    // Six listed files and four folders, names stored: 83 bytes each, the end record, 2048.
    EXPECT_EQ(afterOne, 10 * 83 + 22 + 2048);
    ASSERT_TRUE(FileExists(dir_ / "x.zfc"));
    TZipReader first;
    first.SetZipName(dir_ / "x.001");
    first.OpenArchive();
    TZipReader last;
    last.SetZipName(w.GetZipName());
    last.OpenArchive();
    EXPECT_EQ(Names(first), Names(last));
    EXPECT_EQ(first.EntryCount(), AllEntries);

    // Every run reserves the room anew.
    for (const auto& e : fs::directory_iterator(dir_.path()))
        if (e.path().stem() == "x") fs::remove(e.path());
    w.FilesList = {"*"};
    w.ZipFiles();
    EXPECT_GT(w.MultiZipInfo.SaveOnFirstDisk, afterOne);

    // Spanned: the copy goes on the first disk, asked for again.
    const int64_t total = SingleSize();
    MakeDrive(total / 2 + 300 + 6000);
    TFakeZipUi ui;
    ui.answer = [&](const std::string& question) {
        const int disk = DiskAskedFor(question);
        Insert(disk);
        fake_.WriteLabel(drive_, Label(disk));  // as the writer labelled it
        return true;
    };
    TZipWriter spanned;
    Setup(spanned, mmSpan, drive_ + "/set.zip");
    spanned.MultiZipInfo.SaveZipInfoOnFirstDisk = true;
    spanned.ZipFiles();
    EXPECT_EQ(ui.questions,
              (std::vector<std::string>{"Please insert disk 2 of the multi-disk set.",
                                        "Please insert disk 1 of the multi-disk set."}));
    EXPECT_TRUE(FileExists(Disk(1) + "/set.zfc"));
    EXPECT_FALSE(FileExists(Disk(2) + "/set.zfc"));
    EXPECT_TRUE(ui.messages.empty());
    TZipReader disk1;
    disk1.SetZipName(drive_ + "/set.zip");  // disk 1 is in the drive
    disk1.OpenArchive();
    EXPECT_EQ(disk1.EntryCount(), AllEntries);

    // A copy that cannot be made is only reported.
    ui.questions.clear();
    fs::remove_all(dir_ / "disks");
    Insert(1);
    fs::create_directory(Disk(1) + "/set.zfc");  // nothing can be created under its name
    TZipWriter blocked;
    Setup(blocked, mmSpan, drive_ + "/set.zip");
    blocked.MultiZipInfo.SaveZipInfoOnFirstDisk = true;
    EXPECT_EQ(blocked.ZipFiles(), AllEntries);
    EXPECT_EQ(ui.messages,
              (std::vector<std::string>{"Unable to create Zip Configuration File to disk"}));
}

// Disk numbers are 16-bit: a set that would need more volumes is refused, not numbered wrong.
TEST_F(ZipWriterVolumesTest, MoreVolumesThanTheFormatCanNumberAreRefused) {
    // Every part goes to one file, so that the test does not make tens of thousands.
    struct TOneFileWriter : TZipWriter {
        std::string sink;
        std::unique_ptr<TLFNFileStream> CreateOutput(const std::string&) override {
            // Written over, not truncated: the system may force a truncated file to disk.
            return std::make_unique<TLFNFileStream>(sink, fmOpenWrite, false, 4096);
        }
    } w;
    w.sink = dir_ / "sink";
    std::ofstream(w.sink) << "";
    fs::remove_all(root_);
    Put("big.dat", std::string(65535 * 64, 'x'));
    Setup(w, mmBlocks, dir_ / "x.zip");
    w.SetPackLevel(0);
    w.MultiZipInfo.FirstBlockSize = w.MultiZipInfo.BlockSize = 64;
    try {
        w.ZipFiles();
        ADD_FAILURE() << "no refusal";
    } catch (const EZipTooLarge& e) {
        EXPECT_EQ(std::string(e.what()), "Too many volumes for a ZIP archive (65535 at most)");
    }
    EXPECT_TRUE(fs::is_empty(temp_));
}
