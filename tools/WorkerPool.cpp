/*
 * Spreads work over forked child processes and collects their results in the parent. runWorkers
 * starts one child per index, each with its own pipe; the child runs work, and its records go into
 * the pipe, framed by their length. The parent polls the pipes, cuts the bytes into records with
 * takeRecords and hands each to take, then reaps the children and throws if one failed.
 * RecordWriter and RecordReader pack fields without type tags, so both sides must agree on their
 * order.
 */
#include "WorkerPool.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tool {

namespace {

// Records travel as their length (4 bytes) followed by their fields. A
// length of failureMark instead is followed by the text of what the work
// threw (as a text field), the worker's last message.
constexpr std::uint32_t maxRecordSize = 64u << 20;
// Lies above maxRecordSize (67,108,864), so no record length the parent accepts can be mistaken
// for it.
constexpr std::uint32_t failureMark = 0xffffffffu;

void writeAll(int fd, const std::string& data) {
    std::size_t written = 0;
    // A pipe may accept only part of the data, so the rest is sent in further rounds. When the
    // pipe is full, write blocks until the parent has read, which keeps a fast worker from running
    // ahead.
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ::_exit(3); // the parent has gone
        }
        written += static_cast<std::size_t>(n);
    }
}

// Must not return: the child would go on in the loop of runWorkers and fork children itself, and
// its copy of the Workers list would kill the siblings on destruction.
[[noreturn]] void
runWorker(int fd, unsigned int index, unsigned int count,
          const std::function<void(unsigned int, unsigned int, const SendFunction&)>& work) {
    int status = 0;
    // The length goes out in the machine's own byte order, which is enough between processes
    // forked from one program.
    const auto frame = [fd](std::uint32_t size, const std::string& bytes) {
        std::string framed(reinterpret_cast<const char*>(&size), sizeof size);
        framed += bytes;
        writeAll(fd, framed);
    };
    std::string failure;
    try {
        work(index, count, [&frame](const RecordWriter& record) {
            frame(static_cast<std::uint32_t>(record.bytes().size()), record.bytes());
        });
    } catch (const std::exception& error) {
        status = 2;
        failure = error.what();
    } catch (...) {
        status = 2;
        failure = "an unknown exception";
    }
    if (status != 0) {
        try {
            RecordWriter text;
            text.text(failure);
            frame(failureMark, text.bytes());
        } catch (...) {
            // Out of memory: the parent still sees the exit status.
        }
    }
    ::close(fd);
    // No destructors or exit handlers of the parent's state run in a worker.
    ::_exit(status);
}

// The workers started so far; any still running when this goes are stopped.
struct Workers {
    // A value of -1 means already closed or already reaped, and the destructor skips it.
    struct Worker {
        pid_t pid = -1;
        int fd = -1;
        std::string buffer;  // bytes read and not yet taken
        std::string failure; // the text of what its work threw, if sent
    };
    std::vector<Worker> list;

    Workers() = default;
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;
    ~Workers() {
        // After a normal run there is nothing left to do here. When an exception leaves
        // runWorkers, the remaining children are killed and also waited for, so that none stays
        // behind as a zombie.
        for (Worker& worker : list) {
            if (worker.fd >= 0) {
                ::close(worker.fd);
            }
            if (worker.pid > 0) {
                ::kill(worker.pid, SIGKILL);
                ::waitpid(worker.pid, nullptr, 0);
            }
        }
    }
};

// Hands the complete records of buffer to take and drops them from it; a
// failure text goes into failure.
void takeRecords(std::string& buffer, std::string& failure,
                 const std::function<void(RecordReader&)>& take) {
    // Marks the end of what has been consumed. With a length of 12, its 12 bytes and 3 bytes more,
    // at ends at 16 and the 3 bytes stay for the next read to complete.
    std::size_t at = 0;
    for (;;) {
        std::uint32_t size = 0;
        if (buffer.size() - at < sizeof size) {
            break;
        }
        std::memcpy(&size, buffer.data() + at, sizeof size);
        if (size == failureMark) {
            std::uint32_t length = 0;
            if (buffer.size() - at - sizeof size < sizeof length) {
                break;
            }
            std::memcpy(&length, buffer.data() + at + sizeof size, sizeof length);
            if (length > maxRecordSize) {
                throw WorkerError("a worker process sent malformed data");
            }
            // Twice the size of a length, since both the mark and the text's own length come
            // before the text.
            if (buffer.size() - at - 2 * sizeof size < length) {
                break;
            }
            failure = buffer.substr(at + 2 * sizeof size, length);
            at += 2 * sizeof size + length;
            continue;
        }
        if (size > maxRecordSize) {
            throw WorkerError("a worker process sent malformed data");
        }
        if (buffer.size() - at - sizeof size < size) {
            break;
        }
        const std::string record = buffer.substr(at + sizeof size, size);
        at += sizeof size + size;
        RecordReader reader(record);
        take(reader);
    }
    buffer.erase(0, at);
}

} // namespace

void RecordWriter::number(std::uint32_t value) {
    data.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void RecordWriter::real(double value) {
    data.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The length in front lets the text hold any bytes, zero bytes included.
void RecordWriter::text(const std::string& value) {
    number(static_cast<std::uint32_t>(value.size()));
    data += value;
}

// at never exceeds the size of data, so the subtraction can't wrap, whereas at + size could
// overflow.
void RecordReader::take(void* out, std::size_t size) {
    if (data.size() - at < size) {
        throw WorkerError("a worker process sent a short record");
    }
    std::memcpy(out, data.data() + at, size);
    at += size;
}

std::uint32_t RecordReader::number() {
    std::uint32_t value = 0;
    take(&value, sizeof value);
    return value;
}

double RecordReader::real() {
    double value = 0.0;
    take(&value, sizeof value);
    return value;
}

std::string RecordReader::text() {
    const std::uint32_t size = number();
    // Checked here because substr would quietly return a shorter text.
    if (data.size() - at < size) {
        throw WorkerError("a worker process sent a short record");
    }
    std::string value = data.substr(at, size);
    at += size;
    return value;
}

void runWorkers(unsigned int count,
                const std::function<void(unsigned int, unsigned int, const SendFunction&)>& work,
                const std::function<void(RecordReader&)>& take) {
    Workers workers;
    // A child inherits a copy of pending stdio output and could write it a second time, so the
    // buffers are emptied before forking.
    std::fflush(nullptr);
    for (unsigned int i = 0; i < count; ++i) {
        int fds[2];
        if (::pipe(fds) != 0) {
            throw WorkerError(std::string("cannot start a worker process: ") +
                              std::strerror(errno));
        }
        const pid_t pid = ::fork();
        if (pid < 0) {
            // Saved first, because the close calls may change errno.
            const int error = errno;
            ::close(fds[0]);
            ::close(fds[1]);
            throw WorkerError(std::string("cannot start a worker process: ") +
                              std::strerror(error));
        }
        if (pid == 0) {
            ::close(fds[0]);
            // The read ends of earlier workers are inherited too. If they stayed open here, those
            // workers would not notice that the parent had gone.
            for (const auto& worker : workers.list) {
                ::close(worker.fd);
            }
            runWorker(fds[1], i, count, work);
        }
        ::close(fds[1]);
        // The parent has closed its write end by now; otherwise read would never report the end of
        // this pipe. Later children don't inherit it either.
        workers.list.emplace_back();
        workers.list.back().pid = pid;
        workers.list.back().fd = fds[0];
    }

    for (;;) {
        std::vector<pollfd> polled;
        // Runs parallel to polled, index by index. The pointers stay valid because the list no
        // longer grows.
        std::vector<Workers::Worker*> owners;
        for (auto& worker : workers.list) {
            if (worker.fd >= 0) {
                polled.push_back({worker.fd, POLLIN, 0});
                owners.push_back(&worker);
            }
        }
        if (polled.empty()) {
            break;
        }
        if (::poll(polled.data(), polled.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw WorkerError(std::string("cannot read from the worker processes: ") +
                              std::strerror(errno));
        }
        for (std::size_t i = 0; i < polled.size(); ++i) {
            // Any event leads to a read, not just POLLIN: a closed pipe may report only a hang-up,
            // and read then returns 0.
            if (polled[i].revents == 0) {
                continue;
            }
            Workers::Worker& worker = *owners[i];
            char chunk[65536];
            const ssize_t n = ::read(worker.fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                ::close(worker.fd);
                worker.fd = -1;
                continue;
            }
            worker.buffer.append(chunk, static_cast<std::size_t>(n));
            // take runs in the parent, one record at a time: in order within a worker, but mixed
            // between workers as data arrives. If it throws, the Workers destructor stops the
            // children.
            takeRecords(worker.buffer, worker.failure, take);
        }
    }
    bool failed = false;
    std::string failure;
    // Waiting starts only once all pipes are closed, so no child can be stuck on a full pipe that
    // nobody reads.
    for (auto& worker : workers.list) {
        int status = 0;
        while (::waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
        }
        // Once reaped, the number may be given to another process, which the destructor must not
        // kill.
        worker.pid = -1;
        // Leftover bytes mean a record was cut off, which counts as a failure even with exit
        // status 0.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !worker.buffer.empty()) {
            // Keeps the first text in starting order, not in order of time. Records already handed
            // to take are not undone.
            if (failure.empty() && !worker.failure.empty()) {
                failure = ": " + worker.failure;
            }
            failed = true;
        }
    }
    if (failed) {
        throw WorkerError("a worker process failed" + failure);
    }
}

} // namespace tool
