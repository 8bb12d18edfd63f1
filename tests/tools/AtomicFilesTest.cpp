// Files written under a temporary name and renamed over their targets, alone
// or together.
#include "AtomicFiles.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <unistd.h>

#include "support/TempDir.h"

namespace tool {
namespace {

namespace fs = std::filesystem;

class AtomicFilesTest : public testing::Test {
protected:
    fs::path at(const std::string& name) const { return fs::path(directory / name); }

    // The content of name, or "(none)" when it does not exist.
    std::string content(const std::string& name) const {
        std::ifstream in(at(name), std::ios::binary);
        if (!in) {
            return "(none)";
        }
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The names in the directory, temporary and kept files included.
    std::set<std::string> names() const {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(directory.str())) {
            found.insert(entry.path().filename().string());
        }
        return found;
    }

    // A new atomic file for name with text written and closed.
    std::unique_ptr<AtomicFile> written(const std::string& name, const std::string& text) const {
        auto file = std::make_unique<AtomicFile>(at(name));
        file->write(text);
        file->close();
        return file;
    }

    // Where an atomic file for name is written until it is committed.
    fs::path temporaryOf(const std::string& name) const {
        return at("." + name + ".tmp." + std::to_string(getpid()));
    }

    Terravex::test::TempDir directory;
};

TEST_F(AtomicFilesTest, ReplacesItsTargetOnlyWhenCommitted) {
    directory.write("epsg", "old");
    {
        const auto file = written("epsg", "new");
        EXPECT_EQ(content("epsg"), "old");
        EXPECT_TRUE(fs::exists(temporaryOf("epsg")));
    }
    // Dropped without a commit: the target stays, the temporary goes.
    EXPECT_EQ(content("epsg"), "old");
    EXPECT_EQ(names(), std::set<std::string>{"epsg"});

    written("epsg", "new")->commit();
    EXPECT_EQ(content("epsg"), "new");
    EXPECT_EQ(names(), std::set<std::string>{"epsg"});
}

TEST_F(AtomicFilesTest, RefusesADirectoryAsTarget) {
    directory.makeDir("epsg");
    EXPECT_THROW(AtomicFile(at("epsg")), FileError);
    EXPECT_THROW(AtomicFile(at("missing/epsg")), FileError);
    EXPECT_EQ(names(), std::set<std::string>{"epsg"});
}

// Committed together, the files of a pair are replaced both or neither:
// where a rename fails, the targets renamed before it get their earlier
// files back (or go again where there were none), and nothing else is left
// in the directory.
TEST_F(AtomicFilesTest, CommitsAPairBothOrNone) {
    static const struct {
        const char* name;
        bool firstExisted;
        bool secondExisted;
        int failing; // the file whose rename fails: 0, 1, or -1 for none
        const char* first;
        const char* second;
    } cases[] = {
        {"both replaced", true, true, -1, "new epsg", "new axes"},
        {"both new", false, false, -1, "new epsg", "new axes"},
        {"the second fails: the old pair stays", true, true, 1, "old epsg", "old axes"},
        {"the second fails: the new first goes", false, true, 1, "(none)", "old axes"},
        {"the second, new, fails", true, false, 1, "old epsg", "(none)"},
        {"the first fails", true, true, 0, "old epsg", "old axes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"epsg", "epsg-axisorder.csv"}) {
            fs::remove(at(name));
        }
        std::set<std::string> expected;
        if (c.firstExisted) {
            directory.write("epsg", "old epsg");
        }
        if (c.secondExisted) {
            directory.write("epsg-axisorder.csv", "old axes");
        }
        const auto first = written("epsg", "new epsg");
        const auto second = written("epsg-axisorder.csv", "new axes");
        if (c.failing >= 0) {
            // Its temporary file vanishes, so its rename fails.
            fs::remove(temporaryOf(c.failing == 0 ? "epsg" : "epsg-axisorder.csv"));
            EXPECT_THROW(commitTogether({first.get(), second.get()}), FileError);
        } else {
            commitTogether({first.get(), second.get()});
        }
        EXPECT_EQ(content("epsg"), c.first);
        EXPECT_EQ(content("epsg-axisorder.csv"), c.second);
        // Only the pair itself; the temporary files that were not renamed
        // go with their objects.
        std::set<std::string> left = names();
        left.erase(temporaryOf("epsg").filename().string());
        left.erase(temporaryOf("epsg-axisorder.csv").filename().string());
        if (std::string(c.first) != "(none)") {
            expected.insert("epsg");
        }
        if (std::string(c.second) != "(none)") {
            expected.insert("epsg-axisorder.csv");
        }
        EXPECT_EQ(left, expected);
    }
}

// Where an earlier file cannot be put back either, it is not lost: it stays
// under its kept name, which the error names.
TEST_F(AtomicFilesTest, KeepsAnEarlierFileThatCannotBePutBack) {
    directory.write("epsg", "old epsg");
    directory.write("epsg-axisorder.csv", "old axes");
    const auto first = written("epsg", "new epsg");
    const auto second = written("epsg-axisorder.csv", "new axes");
    fs::remove(temporaryOf("epsg-axisorder.csv"));
    const RenameFunction failing = [](const char*, const char*) {
        errno = EIO;
        return -1;
    };
    std::string message;
    try {
        commitTogether({first.get(), second.get()}, failing);
        ADD_FAILURE() << "no FileError";
    } catch (const FileError& error) {
        message = error.what();
    }
    std::string kept;
    for (const std::string& name : names()) {
        if (name != "epsg" && name != "epsg-axisorder.csv" &&
            name != temporaryOf("epsg-axisorder.csv").filename().string()) {
            kept = name;
        }
    }
    ASSERT_FALSE(kept.empty()) << "the earlier epsg file was removed";
    EXPECT_EQ(content(kept), "old epsg");
    EXPECT_NE(message.find(at(kept).string()), std::string::npos) << message;
    EXPECT_EQ(content("epsg-axisorder.csv"), "old axes");
}

// A copy is complete under its temporary name before it is committed.
TEST_F(AtomicFilesTest, CopiesAFileIntoADirectory) {
    const std::string grid(200000, 'g');
    const std::string source = directory.write("source/BETA2007.gsb", grid);
    directory.makeDir("proj");
    const auto copy = copyInto(source, at("proj"));
    EXPECT_EQ(content("proj/BETA2007.gsb"), "(none)");
    copy->commit();
    EXPECT_EQ(content("proj/BETA2007.gsb"), grid);
    EXPECT_THROW(copyInto(at("source/missing.gsb"), at("proj")), FileError);
}

} // namespace
} // namespace tool
