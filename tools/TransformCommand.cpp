/*
 * Reads points or boxes line by line from standard input, transforms them between two CRSs and
 * writes them in fixed notation. The command's callback builds a Transformation, which opens the
 * configuration, resolves both CRSs and settles the output settings before input is read, and then
 * calls run. There LineReader yields a line, readNumbers parses it into an array, the library
 * changes that array in place, and the result is formatted into the output buffer. A bad line is
 * reported and skipped, so it affects the exit status but not the lines after it.
 */
#include "TransformCommand.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include <unistd.h>

#include <terravex/crs/CoordTransformer.h>

#include "CommandSupport.h"

namespace tool {

namespace {

// Bounds the --precision option and the configured number alike. NUMBER_ROOM grows with it, so a
// formatted number fits its room.
constexpr int MAX_PRECISION = 20;

// The help texts name the library's default decimal places.
static_assert(Terravex::CrsConfigData::DEFAULT_NUMBER_OF_PLACES_DEGREE == 8 &&
                  Terravex::CrsConfigData::DEFAULT_NUMBER_OF_PLACES_METER == 3,
              "update the decimal places in the help texts");

const char* const TRANSFORM_NOTES =
    R"(Input: one point per line, "x y" or "x y z", numbers separated by blanks,
tabs or a comma, in SOURCE's axis order (EPSG:4326: latitude longitude).
Lines holding only blanks are written out empty, lines starting with "#" are
copied unchanged; both keep the output aligned with the input. A line longer
than 4096 bytes is not a point.
Output: each point on its own line in TARGET's axis order, separated by
blanks. A line that is not a point, or a point that cannot be transformed, is
reported on standard error with its line number and left out; the others go
on and the exit status is 1 at the end.

Decimal places: --precision, else numberOfDecimalPlaces of TARGET's configured
record, else 8 for a geographic TARGET and 3 otherwise. TARGET's configured
record is the first record whose alias is exactly TARGET, else the first
record without alias for the same EPSG codes, else the first record with
alias for them. When that record has suppressDuplicatCoordinates, a point
written exactly like the point written before it is left out.

With --bbox each line is a bounding box instead, "minx miny maxx maxy" in
SOURCE's axis order, written as the smallest box in TARGET (its axis order)
that holds the box's edges, densified by 21 points each. A box across the
antimeridian has a longitude minimum above its maximum, in and out.

--transformation-source database takes each pair's operation from PROJ's
database, as cs2cs does (chosen per point among PROJ's candidates); the
default, definitions, goes through the PROJ directory's definitions.
--show-operation writes on standard error, for the first point transformed,
the name and accuracy of the operation PROJ used for it.

Exit status: 0 all points written, 1 some lines failed, 2 bad arguments or
set-up (configuration, PROJ directory, SOURCE or TARGET not resolved).)";

struct TransformOptions {
    ConfigOptions config;
    // Minus one means not given. The option accepts only 0 to MAX_PRECISION, so a negative value
    // can't come from the command line.
    int precision = -1;
    bool bbox = false;
    bool showOperation = false;
    // Empty when no srsName line is wanted, otherwise urn, url or identifier, as the option's
    // check ensures.
    std::string srsName;
    std::string source;
    std::string target;
};

// Splits standard input into lines without holding more than one buffer:
// a line longer than MAX_LINE is skipped to its end and reported by length.
class LineReader {
public:
    // A line of exactly 4096 bytes is still read, one of 4097 is not. The limit also bounds the
    // remainder that next moves to the front of the buffer.
    static constexpr std::size_t MAX_LINE = 4096;

    struct Line {
        // Points into the reader's own memory, so it is valid only until next is called again.
        std::string_view text; // the line, or the first bytes of a line too long
        std::size_t length;    // its full length
    };

    explicit LineReader(int fd) : fd(fd), buffer(new char[CAPACITY]) {}

    // The next line without its line feed; false at the end of the input.
    bool next(Line& line) {
        for (;;) {
            const char* start = buffer.get() + begin;
            const auto* feed = static_cast<const char*>(std::memchr(start, '\n', end - begin));
            if (feed != nullptr) {
                // A feed found in the buffer ends the line even when the line is over MAX_LINE.
                // The text is then complete, and run recognises the line by its length.
                line = {std::string_view(start, static_cast<std::size_t>(feed - start)),
                        static_cast<std::size_t>(feed - start)};
                begin += line.length + 1;
                return true;
            }
            // With more than 4096 unread bytes and no feed among them, the line is too long
            // whatever follows, so the rest is dropped instead of gathered.
            if (end - begin > MAX_LINE) {
                skipLongLine(line);
                return true;
            }
            if (atEnd) {
                // Input that ends without a line feed still yields its last line, once: begin then
                // equals end, and the following call returns false. Both "a\nb" and "a\nb\n" give
                // two lines.
                if (begin == end) {
                    return false;
                }
                line = {std::string_view(start, end - begin), end - begin};
                begin = end;
                return true;
            }
            // At most 4096 bytes are left here, so the move is cheap and fill has room. Without
            // room, read would be asked for 0 bytes, and its result of 0 would pass for the end of
            // the input. The two ranges can overlap, hence memmove.
            std::memmove(buffer.get(), start, end - begin);
            end -= begin;
            begin = 0;
            fill();
        }
    }

private:
    static constexpr std::size_t CAPACITY = std::size_t(1) << 20;

    // Makes one successful read, which may bring less than a whole line; the callers loop until
    // they find a feed or atEnd is set. An interrupted read is tried again.
    void fill() {
        for (;;) {
            const ssize_t n = ::read(fd, buffer.get() + end, CAPACITY - end);
            if (n > 0) {
                end += static_cast<std::size_t>(n);
                return;
            }
            if (n == 0) {
                atEnd = true;
                return;
            }
            if (errno != EINTR) {
                throw std::runtime_error(std::string("cannot read input: ") + std::strerror(errno));
            }
        }
    }

    void skipLongLine(Line& line) {
        // The head is copied out first, because the buffer is emptied and refilled below while
        // line.text must still show the start. The caller has made sure of more than 4096 unread
        // bytes, so 64 are there.
        longHead.assign(buffer.get() + begin, 64);
        std::size_t length = 0;
        for (;;) {
            const char* start = buffer.get() + begin;
            const auto* feed = static_cast<const char*>(std::memchr(start, '\n', end - begin));
            if (feed != nullptr) {
                length += static_cast<std::size_t>(feed - start);
                begin += static_cast<std::size_t>(feed - start) + 1;
                break;
            }
            // Counts the buffered bytes, then discards them. A full buffer of 1,048,576 bytes
            // without a feed, followed by 10 bytes and a feed, gives a length of 1,048,586. The
            // end is tested after counting, so a last line without a feed keeps its true length.
            length += end - begin;
            begin = end = 0;
            if (atEnd) {
                break;
            }
            fill();
        }
        line = {longHead, length};
    }

    int fd;
    std::unique_ptr<char[]> buffer;
    // The unread bytes run from begin up to end. begin never passes end, and fill appends at end.
    std::size_t begin = 0;
    std::size_t end = 0;
    bool atEnd = false;
    std::string longHead;
};
static_assert(LineReader::MAX_LINE == 4096, "update the line length in the help text");

// The carriage return counts as a blank, so input with CRLF line ends needs no case of its own.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

const char* skipBlanks(const char* p, const char* end) {
    while (p != end && isBlank(*p)) {
        ++p;
    }
    return p;
}

// What a point line and a box line hold.
const char* const POINT_EXPECTED = "expected \"x y\" or \"x y z\"";
const char* const BOX_EXPECTED = "expected \"minx miny maxx maxy\"";

// Reads up to maxCount (3 or 4) numbers, at least two, into values; returns
// how many, or 0 with reason set when the line is not such a list (expected
// names the form in the reason).
int readNumbers(std::string_view line, double (&values)[4], int maxCount, const char* expected,
                const char*& reason) {
    // Separators are handled in front of each number but the first. "1 2", "1,2" and "1 , 2" give
    // two numbers; "1-2" fails for want of a separator, and "1,,2" because the second comma is no
    // number. When 0 is returned, values may be partly filled and must not be used.
    const char* p = line.data();
    const char* const end = p + line.size();
    p = skipBlanks(p, end);
    int count = 0;
    while (p != end) {
        if (count > 0) {
            const char* afterBlanks = skipBlanks(p, end);
            bool separated = afterBlanks != p;
            p = afterBlanks;
            if (p != end && *p == ',') {
                p = skipBlanks(p + 1, end);
                separated = true;
                if (p == end) {
                    reason = "no number after the comma";
                    return 0;
                }
            }
            if (p == end) {
                break;
            }
            if (!separated) {
                reason = expected;
                return 0;
            }
        }
        // Counted only once another number follows: blanks (and a CRLF
        // file's carriage return) after the last one are no number.
        if (count == maxCount) {
            reason = maxCount == 3 ? "more than three numbers" : "more than four numbers";
            return 0;
        }
        // from_chars takes a leading minus but no plus, so one plus is stepped over: "+5" reads as
        // 5. "+-5" keeps its plus and "++5" its second one, and from_chars refuses both.
        if (*p == '+' && p + 1 != end && *(p + 1) != '-') {
            ++p;
        }
        double value = 0;
        const auto [next, error] = std::from_chars(p, end, value);
        if (error == std::errc::result_out_of_range) {
            reason = "number out of range";
            return 0;
        }
        if (error != std::errc()) {
            reason = expected;
            return 0;
        }
        // from_chars also accepts words such as "inf" and "nan", which are no coordinates.
        if (!std::isfinite(value)) {
            reason = "not a finite number";
            return 0;
        }
        values[count++] = value;
        p = next;
    }
    // A line with a single number fails here. Two or three numbers pass even when maxCount is 4,
    // so run has to check a box's count itself.
    if (count < 2) {
        reason = expected;
        return 0;
    }
    return count;
}

class Transformation {
public:
    // Set-up errors surface here, before run reads a line. The two calls of resolve happen while
    // later members are not yet initialised, so resolve may use no member but config.
    explicit Transformation(const TransformOptions& options)
        : config(openConfig(options.config)), source(resolve("source", options.source, options)),
          target(resolve("target", options.target, options)) {
        const Terravex::CrsConfigData* record =
            findConfiguredRecord(*config, options.target, *target.get());
        suppressDuplicates = record != nullptr && record->getPreventDoubleCoordinateOutput();
        if (options.precision >= 0) {
            precision = options.precision;
        } else {
            precision = defaultDecimalPlaces(record, *target.get());
            // The option's check doesn't cover a configured number, so it is checked here; a
            // larger one could outgrow NUMBER_ROOM. A configured 25 is refused, but isn't looked
            // at when --precision is given.
            if (precision < 0 || precision > MAX_PRECISION) {
                throw UsageError("numberOfDecimalPlaces " + std::to_string(precision) +
                                 " configured for " + options.target + " is outside 0.." +
                                 std::to_string(MAX_PRECISION) + "; give --precision");
            }
        }
        // The name is formatted during set-up, so an exception from the library stops the command
        // before it has written output.
        if (!options.srsName.empty()) {
            srsNameLine = "# srsName: " + srsName(options.srsName);
        }
        bbox = options.bbox;
        showOperation = options.showOperation;
        item = bbox ? "not a box" : "not a point";
    }

    int run() {
        OutputBuffer out(STDOUT_FILENO);
        if (!srsNameLine.empty()) {
            out.append(srsNameLine);
            out.endLine();
        }
        LineReader reader(STDIN_FILENO);
        LineReader::Line line;
        unsigned long long number = 0;
        bool failed = false;
        std::string previous;
        bool havePrevious = false;
        while (reader.next(line)) {
            // Blank lines and "#" lines count too, so a reported number matches the line's place
            // in the input.
            ++number;
            // Tested before all else, because the text may be just a 64-byte head and must not be
            // parsed as the whole line. A "#" line over the limit is therefore reported, not
            // copied.
            if (line.length > LineReader::MAX_LINE) {
                fail(number, std::string(item) + " (line of " + std::to_string(line.length) +
                                 " bytes, longer than " + std::to_string(LineReader::MAX_LINE) +
                                 "): '" + printable(line.text, 40, true) + "'");
                failed = true;
                continue;
            }
            const char* first = skipBlanks(line.text.data(), line.text.data() + line.text.size());
            // Covers empty lines as well as those with blanks or a lone carriage return; the
            // blanks themselves are not written.
            if (first == line.text.data() + line.text.size()) {
                out.endLine();
                continue;
            }
            // The mark may also follow blanks; the line is then copied with them.
            if (*first == '#') {
                out.append(line.text);
                out.endLine();
                continue;
            }
            double v[4];
            const char* reason = nullptr;
            int count = bbox ? readNumbers(line.text, v, 4, BOX_EXPECTED, reason)
                             : readNumbers(line.text, v, 3, POINT_EXPECTED, reason);
            // readNumbers lets two or three numbers pass for a box, so they become a failure here.
            // A count of 0 already has a more exact reason, which must not be overwritten.
            if (bbox && count != 4 && count != 0) {
                count = 0;
                reason = BOX_EXPECTED;
            }
            if (count == 0) {
                fail(number, std::string(item) + " (" + reason + "): '" +
                                 printable(line.text, 40, true) + "'");
                failed = true;
                continue;
            }
            try {
                if (showOperation && !bbox) {
                    // The first point only, before it is transformed.
                    showOperation = false;
                    // The flag is cleared before this call, so if the call throws, this line fails
                    // and later points don't try again. It has to precede the transformation,
                    // which overwrites v.
                    showOperationFor(v, count);
                }
                // The calls work in place: v holds source coordinates before them and target
                // coordinates after.
                if (bbox) {
                    source->transformBoundsTo(target, v[0], v[1], v[2], v[3]);
                } else if (count == 2) {
                    source->transformTo(target, v[0], v[1]);
                } else {
                    source->transformTo(target, v[0], v[1], v[2]);
                }
            } catch (...) {
                fail(number, oneLine(describeCurrentException()));
                failed = true;
                continue;
            }
            // A call can return without throwing and still leave infinity or NaN in v. Only the
            // first count entries are tested, as the others were never set.
            if (!std::all_of(v, v + count, [](double value) { return std::isfinite(value); })) {
                fail(number, "the transformation gave no finite coordinates");
                failed = true;
                continue;
            }
            // Reserves for four numbers however many there are. Each has 340 characters, of which
            // the longest number takes 309 digits, sign, point and 20 decimals, 331 in all, and
            // one place is kept for the blank in front. to_chars therefore can't run out of room,
            // and its error code needs no test.
            char* const start = out.reserve(4 * NUMBER_ROOM);
            char* p = start;
            for (int i = 0; i < count; ++i) {
                if (i > 0) {
                    *p++ = ' ';
                }
                p = std::to_chars(p, p + NUMBER_ROOM - 1, v[i], std::chars_format::fixed, precision)
                        .ptr;
            }
            if (suppressDuplicates && !bbox) {
                // Compares the written text, not the coordinates: with three decimals "1.0001 5"
                // and "1.0002 5" both become "1.000 5.000", and the second is dropped. previous
                // survives blank, "#" and failed lines, so a repeat after one of them is dropped
                // as well.
                const std::string_view written(start, static_cast<std::size_t>(p - start));
                if (havePrevious && written == previous) {
                    continue;
                }
                previous.assign(written);
                havePrevious = true;
            }
            out.commit(p);
            out.endLine();
        }
        out.flush();
        return failed ? EXIT_SOME_FAILED : EXIT_ALL_DONE;
    }

private:
    // Room for one number in fixed notation: 309 digits of the largest
    // double, sign, point and the decimals.
    static constexpr std::size_t NUMBER_ROOM = 320 + MAX_PRECISION;

    Terravex::Crs resolve(const char* role, const std::string& name,
                          const TransformOptions& options) const {
        // Whatever the lookup throws becomes a UsageError that names the role, so the user sees
        // which of the two CRSs failed.
        try {
            return config->getCreator().createFromName(name, true, options.config.onlyConfigured);
        } catch (...) {
            throw UsageError(std::string(role) + " CRS " + printable(name, 200, false) + ": " +
                             oneLine(describeCurrentException()));
        }
    }

    // The option's check allows three forms, so the last branch stands for urn.
    std::string srsName(const std::string& form) const {
        Terravex::CRSindicationFormatInfo info;
        if (form == "url") {
            info.format = Terravex::Url;
            info.urlBase = "http://www.opengis.net/gml/srs/epsg.xml";
            info.urlTemplate = "\x01";
            info.urlCompoundTemplate = "\x01,\x02";
        } else if (form == "identifier") {
            info.format = Terravex::Identifier;
        } else {
            info.format = Terravex::OgcUrn;
        }
        return target->getAliasOrAsFormat(info, false);
    }

    // Builds the whole line first and writes it in one call. It doesn't touch the exit status; run
    // sets failed next to each call.
    static void fail(unsigned long long number, const std::string& message) {
        const std::string text =
            "terravex transform: line " + std::to_string(number) + ": " + message + "\n";
        std::cerr.write(text.data(), static_cast<std::streamsize>(text.size()));
    }

    // Declared before the two CRSs because members are initialised in this order and resolve needs
    // it; it is also destroyed after them.
    std::unique_ptr<Terravex::CrsConfig> config;
    Terravex::Crs source;
    Terravex::Crs target;
    bool suppressDuplicates = false;
    bool bbox = false;
    // Writes "operation: <name> (accuracy <m> m)" on standard error for the
    // point v of count coordinates.
    void showOperationFor(const double* v, int count) const {
        // The third coordinate goes in as a pointer, null for a point of two, so an absent height
        // differs from a height of 0.
        const Terravex::Proj4Transformer::OperationUsed used =
            Terravex::Proj4Transformer::describeOperation(source.get(), target.get(), v[0], v[1],
                                                          count == 3 ? &v[2] : nullptr);
        std::string text = "operation: ";
        if (!used.viaProj) {
            text += "none (the CRSs differ in axis order and scale only)";
        } else {
            text += used.name.empty() ? std::string("(unnamed)") : used.name;
            // A negative accuracy stands for unknown; 0 is a value and is printed.
            if (used.accuracy >= 0) {
                char number[64];
                // Without a precision, to_chars gives the shortest text that reads back as the
                // same double, so 0.1 stays "0.1". It writes no terminating zero, hence the
                // explicit end.
                const auto end = std::to_chars(number, number + sizeof number, used.accuracy);
                text += " (accuracy " + std::string(number, end.ptr) + " m)";
            } else {
                text += " (accuracy unknown)";
            }
        }
        text += "\n";
        std::cerr.write(text.data(), static_cast<std::streamsize>(text.size()));
    }

    bool showOperation = false;
    const char* item = "not a point"; // what a line that fails to read is not
    int precision = 0;
    std::string srsNameLine;
};

} // namespace

void addTransformCommand(CLI::App& app) {
    // CLI11 keeps references to these fields and fills them while parsing, after this function has
    // returned. The callback's copy of the pointer keeps them alive until then.
    auto options = std::make_shared<TransformOptions>();
    CLI::App* command = app.add_subcommand(
        "transform", "Transform points read from standard input from SOURCE to TARGET");
    addConfigOptions(*command, options->config);
    command
        ->add_option("--precision", options->precision,
                     "Decimal places of the output (default: TARGET's configured "
                     "numberOfDecimalPlaces, else 8 for degrees, 3 otherwise)")
        ->type_name("N")
        ->check(CLI::Range(0, MAX_PRECISION));
    command
        ->add_option("--srs-name", options->srsName,
                     "Write TARGET's name in this form as a first line \"# srsName: ...\"")
        ->type_name("FORM")
        ->check(CLI::IsMember({"urn", "url", "identifier"}));
    command
        ->add_option("--transformation-source", options->config.transformationSource,
                     "Where each pair's operation comes from: the PROJ directory's definitions "
                     "(default) or PROJ's database, as cs2cs")
        ->type_name("SOURCE")
        ->check(CLI::IsMember({"definitions", "database"}));
    command->add_flag("--show-operation", options->showOperation,
                      "Write on standard error the name and accuracy of the operation PROJ used "
                      "for the first point");
    command->add_flag("--bbox", options->bbox,
                      "Read and write bounding boxes, \"minx miny maxx maxy\" per line, instead "
                      "of points");
    command->add_option("SOURCE", options->source, "CRS of the input points (any identifier)")
        ->required();
    command->add_option("TARGET", options->target, "CRS of the output points (any identifier)")
        ->required();
    command->footer(TRANSFORM_NOTES);
    command->callback([options]() {
        Transformation transformation(*options);
        finishWith(transformation.run());
    });
}

} // namespace tool
