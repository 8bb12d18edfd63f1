// Files that "terravex projdir" writes into a directory: each under a
// temporary name first (".<name>.tmp.<pid>"), renamed over its target only
// when complete, and removed when the run fails or a signal (SIGINT,
// SIGTERM, SIGHUP, SIGXFSZ) ends it; temporary files of runs that died are
// swept away by the next one.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tool {

// A file that cannot be written, renamed or read; what() names the path
// and the cause.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class AtomicFile {
public:
    // Opens the temporary file beside target. Throws FileError, also when
    // target is a directory (the rename would fail at the end).
    explicit AtomicFile(const std::filesystem::path& target);
    // Removes the temporary file unless it was committed.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Appends data; throws FileError.
    void write(const char* data, std::size_t size);
    void write(const std::string& text) { write(text.data(), text.size()); }
    // Flushes the content to disk and closes the file; throws FileError.
    void close();
    // Renames the closed file over its target; throws FileError.
    void commit();

    const std::filesystem::path& target() const { return targetPath; }

private:
    [[noreturn]] void fail() const;

    std::filesystem::path targetPath;
    std::filesystem::path temporary;
    FILE* file = nullptr;
    int slot = -1; // in the registry the signal handlers clean up from
    bool committed = false;
};

// Commits the closed files together: while any rename fails, the targets
// renamed before it get their earlier files back (kept under a hard link
// until all are in place), so the directory never holds a mix of old and
// new files. An earlier file that cannot be put back either is left under
// its kept name, which the error names. Signals are held back meanwhile.
// putBack is the rename that puts an earlier file back (tests make it
// fail). Throws FileError.
using RenameFunction = int (*)(const char* from, const char* to);
void commitTogether(const std::vector<AtomicFile*>& files, RenameFunction putBack = std::rename);

// Copies the file source into directory under its own name, as an atomic
// file, closed and not yet committed. Throws FileError.
std::unique_ptr<AtomicFile> copyInto(const std::filesystem::path& source,
                                     const std::filesystem::path& directory);

// The directories a run is about to create for directory (it and those of
// its parents that do not exist yet), removed again when the guard ends
// before keep() is called, each only if empty.
class CreatedDirectories {
public:
    explicit CreatedDirectories(const std::filesystem::path& directory);
    ~CreatedDirectories();
    CreatedDirectories(const CreatedDirectories&) = delete;
    CreatedDirectories& operator=(const CreatedDirectories&) = delete;

    void keep() { created.clear(); }

private:
    std::vector<std::filesystem::path> created; // the deepest first
};

// While one lives, SIGINT, SIGTERM, SIGHUP and SIGXFSZ remove this
// process's temporary files before ending it as they would have. A signal
// ignored when it starts stays ignored (as under nohup, or SIGXFSZ ignored
// so that a write beyond the file size limit fails instead).
class TemporaryFilesGuard {
public:
    TemporaryFilesGuard();
    ~TemporaryFilesGuard();
    TemporaryFilesGuard(const TemporaryFilesGuard&) = delete;
    TemporaryFilesGuard& operator=(const TemporaryFilesGuard&) = delete;
};

// Removes the temporary and kept files (".<name>.tmp.<pid>",
// ".<name>.old.<pid>") that processes no longer running left in directory.
void sweepStaleTemporaryFiles(const std::filesystem::path& directory);

} // namespace tool
