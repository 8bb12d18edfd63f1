/*
 * Writes each output under a temporary name in the target's own directory, so that a rename can
 * put the finished file in place in one step. A file goes through construction, write(), close()
 * and commit() in that order; if it is dropped earlier, its destructor removes it. The paths also
 * sit in a fixed table shared with the signal handler that TemporaryFilesGuard installs.
 * commitTogether() adds hard links to the old files, so that a failed rename can be undone.
 * Temporary and kept names end in a pid, by which the sweep recognises files whose process is
 * gone.
 */
#include "AtomicFiles.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

namespace tool {

namespace fs = std::filesystem;

namespace {

// The temporary files of this process, for the signal handlers: fixed
// storage, so that a handler only reads memory and calls unlink().
constexpr int registrySize = 16;
constexpr std::size_t pathSize = 4096;
char registeredPaths[registrySize][pathSize];
// A set flag means that the path in the same row is complete.
volatile std::sig_atomic_t registered[registrySize];
volatile pid_t registryOwner = 0;

int enroll(const fs::path& path) {
    const std::string text = path.string();
    if (text.size() >= pathSize) {
        return -1;
    }
    for (int i = 0; i < registrySize; ++i) {
        if (!registered[i]) {
            // The path is copied first and the flag set last: a signal arriving in between skips
            // the slot instead of reading half a path.
            std::memcpy(registeredPaths[i], text.c_str(), text.size() + 1);
            registryOwner = getpid();
            registered[i] = 1;
            return i;
        }
    }
    return -1; // not removed on a signal, still on every other way out
}

void withdraw(int slot) {
    if (slot >= 0) {
        registered[slot] = 0;
    }
}

// The signal being handled stays blocked until the handler returns, so the one raised at the end
// is delivered only then, to the default action.
extern "C" void removeTemporaryFiles(int signal) {
    // A worker process forked from the owner leaves the files to it.
    if (getpid() == registryOwner) {
        for (int i = 0; i < registrySize; ++i) {
            if (registered[i]) {
                unlink(registeredPaths[i]);
            }
        }
    }
    // The handler was reset on entry: the signal now ends the process as
    // it would have.
    raise(signal);
}

const int cleanedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};
// There is one set of saved actions for the process, so two guards must not live at the same time.
struct sigaction previousActions[std::size(cleanedSignals)];

sigset_t cleanedSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : cleanedSignals) {
        sigaddset(&set, signal);
    }
    return set;
}

// Holds the cleaned signals back while it lives.
class SignalsHeld {
public:
    SignalsHeld() {
        const sigset_t set = cleanedSignalSet();
        sigprocmask(SIG_BLOCK, &set, &previous);
    }
    // Puts back the caller's mask instead of unblocking, so signals blocked before stay blocked;
    // one that arrived meanwhile is delivered now.
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous;
};

// The pid in a name ".<name>.tmp.<pid>" or ".<name>.old.<pid>", or 0.
pid_t pidOfTemporaryName(const std::string& name) {
    if (name.size() < 2 || name[0] != '.') {
        return 0;
    }
    const std::size_t dot = name.rfind('.');
    // In ".a.tmp.123" the last dot is at 6, the four characters before it are ".tmp" and the
    // result is 123. A dot below 5 would make the leading dot part of the kind. At most nine
    // digits are accepted, so the number fits a 32-bit pid.
    if (dot == std::string::npos || dot < 5 || dot + 1 == name.size() ||
        name.find_first_not_of("0123456789", dot + 1) != std::string::npos ||
        (name.compare(dot - 4, 4, ".tmp") != 0 && name.compare(dot - 4, 4, ".old") != 0) ||
        name.size() - dot > 10) {
        return 0;
    }
    return static_cast<pid_t>(std::strtol(name.c_str() + dot + 1, nullptr, 10));
}

// For "out/epsg" and ".tmp." in process 42 this gives "out/.epsg.tmp.42". Staying in the same
// directory keeps the rename and the hard link within one file system.
fs::path besideTarget(const fs::path& target, const char* kind) {
    return target.parent_path() /
           ("." + target.filename().string() + kind + std::to_string(getpid()));
}

} // namespace

AtomicFile::AtomicFile(const fs::path& target)
    : targetPath(target), temporary(besideTarget(target, ".tmp.")) {
    std::error_code error;
    if (fs::is_directory(target, error)) {
        throw FileError("cannot write " + target.string() + ": it is a directory");
    }
    // Enrolled before the file exists, so no signal can fall between creation and registration;
    // unlinking a missing file does no harm.
    slot = enroll(temporary);
    file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        const int cause = errno;
        // The destructor does not run when a constructor throws, so the slot is given back here.
        withdraw(slot);
        throw FileError("cannot write " + target.string() + ": " + std::strerror(cause));
    }
}

AtomicFile::~AtomicFile() {
    if (file != nullptr) {
        std::fclose(file);
    }
    // The file is removed before its slot is cleared, so a signal between the two steps still
    // finds the path.
    if (!committed) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
    }
    withdraw(slot);
}

void AtomicFile::write(const char* data, std::size_t size) {
    if (std::fwrite(data, 1, size, file) != size) {
        fail();
    }
}

void AtomicFile::close() {
    // fflush hands the buffered bytes to the system and fsync waits for the disk, so the later
    // rename does not expose a name whose content is still unwritten.
    if (std::fflush(file) != 0 || fsync(fileno(file)) != 0) {
        fail();
    }
    // fclose ends the stream even when it fails; clearing the member first keeps the destructor
    // from closing it again.
    FILE* closing = file;
    file = nullptr;
    if (std::fclose(closing) != 0) {
        fail();
    }
}

void AtomicFile::commit() {
    if (std::rename(temporary.c_str(), targetPath.c_str()) != 0) {
        throw FileError("cannot rename " + temporary.string() + " to " + targetPath.string() +
                        ": " + std::strerror(errno));
    }
    // Set only after the rename succeeded, so that after a failed one the destructor still removes
    // the temporary file.
    committed = true;
    withdraw(slot);
}

// Reads errno, so it must be called directly after the operation that failed.
void AtomicFile::fail() const {
    throw FileError("cannot write " + targetPath.string() + ": " + std::strerror(errno));
}

void commitTogether(const std::vector<AtomicFile*>& files, RenameFunction putBack) {
    // Declared first and so destroyed last: a pending signal acts only once the kept links are
    // dealt with. The handler does not know the ".old." names, as they are not enrolled.
    const SignalsHeld held;
    struct Earlier {
        fs::path kept; // empty: there was no earlier file
    };
    std::vector<Earlier> earlier(files.size());
    const auto removeKept = [&earlier] {
        for (const Earlier& file : earlier) {
            if (!file.kept.empty()) {
                unlink(file.kept.c_str());
            }
        }
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        const fs::path& target = files[i]->target();
        std::error_code error;
        // The link itself is examined, not what it points to, so a dangling symbolic link counts
        // as an earlier file.
        if (!fs::exists(fs::symlink_status(target, error))) {
            continue;
        }
        const fs::path kept = besideTarget(target, ".old.");
        // link() fails when the new name exists, so a leftover of the same name has to go first.
        unlink(kept.c_str());
        if (link(target.c_str(), kept.c_str()) != 0) {
            const int cause = errno;
            removeKept();
            throw FileError("cannot keep " + target.string() +
                            " while replacing it: " + std::strerror(cause));
        }
        earlier[i].kept = kept;
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        try {
            files[i]->commit();
        } catch (const FileError& failure) {
            // An earlier file that cannot be put back stays under the name it
            // is kept under, and the error names it: it is never removed.
            std::string notPutBack;
            // If the third of three renames fails, i is 2 and targets 0 and 1 are restored. Target
            // 2 was not replaced, so only its extra link needs removing.
            for (std::size_t j = 0; j < i; ++j) {
                const fs::path& target = files[j]->target();
                if (earlier[j].kept.empty()) {
                    unlink(target.c_str());
                } else if (putBack(earlier[j].kept.c_str(), target.c_str()) == 0) {
                    // The rename used up the kept name; an empty path makes removeKept() pass over
                    // it.
                    earlier[j].kept.clear();
                } else {
                    const int cause = errno;
                    notPutBack += "; the earlier " + target.string() + " could not be put back (" +
                                  std::strerror(cause) + ") and is kept as " +
                                  earlier[j].kept.string();
                    earlier[j].kept.clear();
                }
            }
            removeKept();
            if (!notPutBack.empty()) {
                throw FileError(failure.what() + notPutBack);
            }
            throw;
        }
    }
    removeKept();
}

std::unique_ptr<AtomicFile> copyInto(const fs::path& source, const fs::path& directory) {
    const std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(source.c_str(), "rb"), std::fclose);
    if (!in) {
        throw FileError("cannot read " + source.string() + ": " + std::strerror(errno));
    }
    auto out = std::make_unique<AtomicFile>(directory / source.filename());
    char chunk[65536];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, in.get())) > 0) {
        out->write(chunk, n);
    }
    // fread returns 0 both at the end and on an error, and only ferror tells them apart. Throwing
    // here destroys out, which removes the partial copy.
    if (std::ferror(in.get())) {
        throw FileError("cannot read " + source.string());
    }
    out->close();
    return out;
}

// Must run before the directories are made, since it records what is missing. With only "a"
// present, "a/b/c" gives "a/b/c" and then "a/b".
CreatedDirectories::CreatedDirectories(const fs::path& directory) {
    std::error_code error;
    fs::path path = fs::absolute(directory, error).lexically_normal();
    if (!path.has_filename()) {
        path = path.parent_path(); // "dir/" names dir
    }
    for (; !error && !path.empty(); path = path.parent_path()) {
        std::error_code missing; // set for a path that does not exist
        if (fs::symlink_status(path, missing).type() != fs::file_type::not_found) {
            break;
        }
        created.push_back(path);
        // The root is its own parent, so the walk would not end without this test.
        if (path == path.parent_path()) {
            break;
        }
    }
}

// Goes from the deepest up, because a parent can be empty only once its child is gone. After
// keep() the list is empty and nothing happens.
CreatedDirectories::~CreatedDirectories() {
    for (const fs::path& path : created) {
        // rmdir removes only an empty directory: whatever else came into
        // one meanwhile stays, and so do its parents.
        if (rmdir(path.c_str()) != 0) {
            break;
        }
    }
}

TemporaryFilesGuard::TemporaryFilesGuard() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = removeTemporaryFiles;
    action.sa_flags = SA_RESETHAND;
    // Blocks the other cleaned signals during the handler, so that two clean-ups do not
    // interleave.
    action.sa_mask = cleanedSignalSet();
    for (std::size_t i = 0; i < std::size(cleanedSignals); ++i) {
        sigaction(cleanedSignals[i], &action, &previousActions[i]);
        // The old action becomes known only by installing the new one, so an ignored signal is
        // switched back afterwards.
        if (previousActions[i].sa_handler == SIG_IGN) {
            sigaction(cleanedSignals[i], &previousActions[i], nullptr);
        }
    }
}

TemporaryFilesGuard::~TemporaryFilesGuard() {
    for (std::size_t i = 0; i < std::size(cleanedSignals); ++i) {
        sigaction(cleanedSignals[i], &previousActions[i], nullptr);
    }
}

void sweepStaleTemporaryFiles(const fs::path& directory) {
    std::error_code error;
    for (fs::directory_iterator entry(directory, error), end; !error && entry != end;
         entry.increment(error)) {
        const pid_t pid = pidOfTemporaryName(entry->path().filename().string());
        // Signal 0 sends nothing and only tests whether the process exists. ESRCH means it does
        // not; a process of another user gives EPERM instead, and its files stay.
        if (pid > 0 && pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH) {
            std::error_code ignored;
            fs::remove(entry->path(), ignored);
        }
    }
}

} // namespace tool
