// Helpers of the tests that write archives from files on disk and read them back: a fixture
// with a folder of source files, the bytes of a file, sample data, the names a reader lists,
// and a user interface that answers the engine.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/StringList.h"
#include "tests/support/TempDir.h"
#include "zip/ZipReader.h"
#include "zip/ZipUserInterface.h"

namespace stowlark::testing {

// The file's bytes; "<missing>" when it cannot be read.
inline std::string Bytes(const std::string& path) {
    return ReadFileText(path).value_or("<missing>");
}

// The same bytes for the same seed: words and line ends that compress well, or bytes that do
// not compress at all.
inline std::string RandomText(size_t size, unsigned seed, bool compressible) {
    std::mt19937 random(seed);
    std::string text;
    text.reserve(size);
    static const char* const words[] = {"alpha ", "beta ", "gamma ", "delta\n", "backup "};
    while (text.size() < size) {
        if (compressible)
            text += words[random() % 5];
        else
            text += static_cast<char>(random());
    }
    text.resize(size);
    return text;
}

// The full names of the entries, in the reader's order.
inline std::vector<std::string> Names(TZipReader& reader) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < reader.EntryCount(); ++i) names.push_back(reader.Entry(i).FullName());
    return names;
}

// The engine's user interface while it exists: it counts the pumps, notes the cursors, the
// questions and the messages, and answers a question through `answer` (Cancel without one).
class TFakeZipUi : public ZipUserInterface {
public:
    TFakeZipUi() { SetZipUserInterface(this); }
    ~TFakeZipUi() override { SetZipUserInterface(nullptr); }
    TFakeZipUi(const TFakeZipUi&) = delete;
    TFakeZipUi& operator=(const TFakeZipUi&) = delete;

    void ProcessMessages() override {
        ++pumps;
        if (onPump) onPump();
    }
    void SetCursor(TZipCursor cursor) override { cursors.push_back(cursor); }
    bool AskOkCancel(const std::string& text) override {
        questions.push_back(text);
        return answer ? answer(text) : false;
    }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }

    int pumps = 0;
    std::function<void()> onPump;
    std::function<bool(const std::string&)> answer;
    std::vector<TZipCursor> cursors;
    std::vector<std::string> questions;
    std::vector<std::string> messages;
};

// A fixture with a folder of its own; the source files go below root_.
class SourceFilesTest : public ::testing::Test {
protected:
    void Put(const std::string& relative, const std::string& data) {
        const std::string path = root_ + relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << data;
    }

    // The writer's temporary files ("SLZ...") anywhere below the folder.
    StringList TemporaryFiles() const {
        StringList found;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.path()))
            if (e.path().filename().string().rfind("SLZ", 0) == 0) found.push_back(e.path());
        return found;
    }

    TempDir dir_;
    std::string root_ = dir_.folder() + "src/";
};

}  // namespace stowlark::testing
