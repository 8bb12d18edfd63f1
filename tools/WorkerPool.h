// Work spread over worker processes forked from the running program. PROJ
// shares one SQLite handle of its database among all contexts of a process,
// so threads would wait on each other; processes each open their own. A
// worker sends its results to the parent as records through a pipe.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace tool {

// A worker could not be started or failed, or its records were malformed.
class WorkerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A record's fields, written one after the other.
class RecordWriter {
public:
    void number(std::uint32_t value);
    void real(double value);
    void text(const std::string& value);
    const std::string& bytes() const { return data; }

private:
    std::string data;
};

// The fields of a record, read in the order they were written. Throws
// WorkerError when the record ends early.
class RecordReader {
public:
    explicit RecordReader(const std::string& bytes) : data(bytes) {}
    std::uint32_t number();
    double real();
    std::string text();

private:
    void take(void* out, std::size_t size);
    const std::string& data;
    std::size_t at = 0;
};

// Sends one record from a worker to the parent.
using SendFunction = std::function<void(const RecordWriter& record)>;

// Runs work(index, count, send) in count worker processes (index from 0 to
// count - 1); the parent hands each record to take as it arrives and returns
// when every worker has finished. A worker sees the parent's memory as it
// was at the call; it ends with exit status 0 when work returns and 2 when
// work throws. Throws WorkerError (any worker still running is then
// stopped), whose text for a worker whose work threw ends with what() of
// that exception, or what take throws.
void runWorkers(unsigned int count,
                const std::function<void(unsigned int index, unsigned int count,
                                         const SendFunction& send)>& work,
                const std::function<void(RecordReader& record)>& take);

} // namespace tool
