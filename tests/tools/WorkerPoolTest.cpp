// Work spread over forked worker processes and the records they send back.
#include "WorkerPool.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

namespace tool {
namespace {

// Every item is done by exactly one worker and reaches the parent exactly
// once, with its fields intact, whatever the number of workers.
TEST(WorkerPoolTest, TakesEveryItemOnce) {
    static const struct {
        unsigned int workers;
        std::uint32_t items;
    } cases[] = {{1, 10}, {3, 100}, {8, 5}, {4, 2000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.workers) + " workers, " + std::to_string(c.items) + " items");
        std::map<std::uint32_t, int> taken;
        std::map<std::uint32_t, std::uint32_t> doneBy;
        bool fieldsIntact = true;
        runWorkers(
            c.workers,
            [&](unsigned int index, unsigned int count, const SendFunction& send) {
                for (std::uint32_t item = index; item < c.items; item += count) {
                    RecordWriter record;
                    record.number(item);
                    record.real(item * 0.5);
                    record.text(std::string(item % 7, 'x') + std::to_string(item));
                    record.number(index);
                    send(record);
                }
            },
            [&](RecordReader& record) {
                const std::uint32_t item = record.number();
                fieldsIntact = fieldsIntact && record.real() == item * 0.5 &&
                               record.text() == std::string(item % 7, 'x') + std::to_string(item);
                doneBy[item] = record.number();
                ++taken[item];
            });
        EXPECT_TRUE(fieldsIntact);
        ASSERT_EQ(taken.size(), c.items);
        for (const auto& [item, times] : taken) {
            EXPECT_LT(item, c.items);
            EXPECT_EQ(times, 1) << "item " << item;
            EXPECT_EQ(doneBy[item], item % c.workers) << "item " << item;
        }
    }
}

// A worker that fails is reported as a WorkerError, with the text of what
// its work threw, also when the others succeed and when it has sent records
// before failing; what the parent's take throws reaches the caller as it is.
TEST(WorkerPoolTest, ReportsAFailingWorker) {
    static const struct {
        const char* name;
        unsigned int failing; // the index of the worker that fails
        void (*fail)();
        const char* message;
        bool firstExits = false; // worker 0 also fails, without a reason
    } cases[] = {
        {"the only worker throws", 0, [] { throw std::runtime_error("no database"); },
         "a worker process failed: no database"},
        {"one of four throws", 2, [] { throw 42; },
         "a worker process failed: an unknown exception"},
        {"the last of four exits", 3, [] { ::_exit(1); }, "a worker process failed"},
        {"a worker is killed", 1, [] { ::kill(::getpid(), SIGKILL); }, "a worker process failed"},
        {"one exits, a later one throws", 2, [] { throw std::runtime_error("no grid"); },
         "a worker process failed: no grid", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const unsigned int workers = c.failing == 0 ? 1 : 4;
        int taken = 0;
        std::string message;
        try {
            runWorkers(
                workers,
                [&](unsigned int index, unsigned int, const SendFunction& send) {
                    RecordWriter record;
                    record.number(index);
                    send(record);
                    if (index == c.failing) {
                        c.fail();
                    }
                    if (index == 0 && c.firstExits) {
                        ::_exit(1);
                    }
                },
                [&](RecordReader& record) {
                    record.number();
                    ++taken;
                });
            ADD_FAILURE() << "no WorkerError";
        } catch (const WorkerError& error) {
            message = error.what();
        }
        EXPECT_EQ(message, c.message);
        // The records sent before the failure were still taken.
        EXPECT_EQ(taken, static_cast<int>(workers));
    }
}

TEST(WorkerPoolTest, PassesOnWhatTakeThrows) {
    EXPECT_THROW(
        runWorkers(
            3, [](unsigned int, unsigned int, const SendFunction& send) { send(RecordWriter()); },
            [](RecordReader&) { throw std::invalid_argument("bad record"); }),
        std::invalid_argument);
}

// Reading past a record's end is a WorkerError, never a read beyond it.
TEST(WorkerPoolTest, RefusesAShortRecord) {
    RecordWriter writer;
    writer.number(7);
    writer.text("abc");
    writer.real(2.5);
    static const struct {
        const char* name;
        std::size_t kept; // bytes of the record that arrive
        void (*read)(RecordReader&);
    } cases[] = {
        {"a number after the end", 19,
         [](RecordReader& r) {
             r.number();
             r.text();
             r.real();
             r.number();
         }},
        {"a real cut short", 18,
         [](RecordReader& r) {
             r.number();
             r.text();
             r.real();
         }},
        {"a text cut short", 9,
         [](RecordReader& r) {
             r.number();
             r.text();
         }},
        {"a length cut short", 6,
         [](RecordReader& r) {
             r.number();
             r.text();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = writer.bytes().substr(0, c.kept);
        RecordReader reader(bytes);
        EXPECT_THROW(c.read(reader), WorkerError);
    }
    // The whole record reads back.
    RecordReader reader(writer.bytes());
    EXPECT_EQ(reader.number(), 7u);
    EXPECT_EQ(reader.text(), "abc");
    EXPECT_EQ(reader.real(), 2.5);
}

} // namespace
} // namespace tool
