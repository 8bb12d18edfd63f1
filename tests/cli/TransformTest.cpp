// terravex transform: results against cs2cs on the same PROJ strings, axis
// orders, decimal places, duplicate suppression, srsName, input syntax and
// the handling of lines that fail.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "ToolRunner.h"

using clitest::lines;
using clitest::projDir;
using clitest::RunResult;
using clitest::runTool;
using clitest::ScratchDir;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

// The PROJ string of each code in the fixture's "epsg" file.
std::map<unsigned, std::string> fixtureDefinitions() {
    // If the file cannot be opened the loop does not run and the map stays empty. The comparison
    // with cs2cs then stops at its check that both codes are defined.
    std::ifstream in(projDir() + "/epsg");
    std::map<unsigned, std::string> definitions;
    std::string line;
    while (std::getline(in, line)) {
        // Definitions start with "<code>", so blank lines and comments are passed over.
        if (line.empty() || line[0] != '<') {
            continue;
        }
        const auto close = line.find('>');
        // Searches from the end for the "<>" that closes a definition.
        const auto end = line.rfind("<>");
        // For "<4326> +proj=longlat <>" the ">" is at 5, so substr(1, 4) gives "4326" and the
        // definition is what lies between position 5 and the closing "<>". The blanks around it
        // stay, which does no harm because words() splits it later. A code that occurs twice keeps
        // its last definition.
        definitions[std::stoul(line.substr(1, close - 1))] =
            line.substr(close + 1, end - close - 1);
    }
    return definitions;
}

// Splits at runs of white space. Leading and trailing blanks give no empty words, and a blank text
// gives an empty list.
std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> result;
    std::string word;
    while (in >> word) {
        result.push_back(word);
    }
    return result;
}

// The digits after the point of a number written in fixed notation ("-12.345"
// has 3, "-12" has 0), or -1 when word is no such number.
int decimalPlacesOf(const std::string& word) {
    // Skips one minus sign. A plus sign is not skipped and makes the result -1.
    const std::size_t start = !word.empty() && word[0] == '-' ? 1 : 0;
    const std::size_t point = word.find('.');
    const std::size_t integerEnd = point == std::string::npos ? word.size() : point;
    const auto digits = [&word](std::size_t from, std::size_t to) {
        // True when the range is not empty and holds digits alone. The search returns the first
        // non-digit, or npos, which is larger than any position. For "-12.345" the integer part is
        // the range 1 to 3 and the first non-digit is the point at 3, so it passes.
        return from < to && word.find_first_not_of("0123456789", from) >= to;
    };
    // Rejects "-", ".5" and "nan", and also "1e5", where the e lies inside the range.
    if (!digits(start, integerEnd)) {
        return -1;
    }
    if (point == std::string::npos) {
        return 0;
    }
    // "-12.345" has 7 characters and its point at 3, so the result is 7 - 3 - 1 = 3. "12." has an
    // empty fraction and "1.2e5" a letter in it, so both give -1.
    return digits(point + 1, word.size()) ? static_cast<int>(word.size() - point - 1) : -1;
}

// Runs without a configuration, so the program's defaults apply. The options also carry the source
// and target CRS, which have to come last in the list.
RunResult transform(const std::vector<std::string>& options, const std::string& input) {
    std::vector<std::string> args{"transform", "--proj-dir", projDir()};
    args.insert(args.end(), options.begin(), options.end());
    return runTool(args, input);
}

// The same run with a configuration file, by default the server's. Its option is put in front of
// the caller's options, and transform() adds the rest.
RunResult transformConfigured(const std::vector<std::string>& options, const std::string& input,
                              const char* config = clitest::SERVER_CONFIG) {
    // The directory lives until this function returns, which is after the program has ended, so
    // the file exists for the whole run.
    ScratchDir scratch;
    std::vector<std::string> args{"--config", scratch.write("config.xml", config)};
    args.insert(args.end(), options.begin(), options.end());
    return transform(args, input);
}

// Sends random points through both programs and compares the printed text. cs2cs gets the
// definitions from the same fixture that terravex reads, so a difference comes from how the
// program handles axes, units or rounding and not from other parameters.
TEST(Transform, MatchesCs2csOnTheSameProjStrings) {
    // CMake's find_program leaves a value ending in NOTFOUND when it finds nothing, so the macro
    // is defined even where cs2cs is missing.
    if (std::string(CS2CS_PROGRAM).find("NOTFOUND") != std::string::npos) {
        GTEST_SKIP() << "cs2cs is not installed";
    }
    // Source and target codes, the source's axis order and geographic kind of
    // both, and the range of the points in the source's axis order.
    static const struct {
        unsigned source;
        unsigned target;
        // The PROJ strings make cs2cs read and write easting or longitude first, while terravex
        // follows the axis order of the CRS. This flag and the next one decide whether cs2cs is
        // told to swap its input or its output.
        bool sourceNorthFirst;
        bool targetNorthFirst;
        bool targetGeographic;
        // For 4326 the first range is a latitude, 47 to 55, and for 25832 an easting, 300000 to
        // 700000. Bounds in the wrong order would produce points far outside the area of the CRS.
        double firstLow, firstHigh, secondLow, secondHigh;
    } cases[] = {
        {4326, 25832, true, false, false, 47.0, 55.0, 5.0, 15.0},
        {4326, 31467, true, true, false, 47.5, 55.0, 6.0, 12.0},
        {25832, 4326, false, true, true, 300000, 700000, 5250000, 6100000},
        {31467, 25832, true, false, false, 5250000, 6000000, 3350000, 3650000},
        {4258, 3035, true, true, false, 40.0, 60.0, -5.0, 25.0},
        {4326, 3857, true, false, false, -80.0, 80.0, -179.0, 179.0},
        {4326, 2056, true, false, false, 45.9, 47.7, 6.0, 10.0},
        {4326, 28992, true, false, false, 50.8, 53.5, 3.4, 7.2},
        {27700, 4258, false, true, true, 100000, 600000, 50000, 1000000},
    };
    const std::map<unsigned, std::string> definitions = fixtureDefinitions();
    // The seed is fixed so that a failing point turns up again in the next run.
    std::mt19937 random(20240611);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.source) + " -> " + std::to_string(c.target));
        // Guards the at() calls below, which would throw without saying which pair was being
        // tested.
        ASSERT_TRUE(definitions.count(c.source) && definitions.count(c.target));
        std::uniform_real_distribution<double> first(c.firstLow, c.firstHigh);
        std::uniform_real_distribution<double> second(c.secondLow, c.secondHigh);
        std::ostringstream input;
        // 17 significant digits identify a double uniquely, so both programs start from the same
        // value.
        input.precision(17);
        const int count = 300;
        for (int i = 0; i < count; ++i) {
            input << first(random) << ' ' << second(random) << '\n';
        }
        // Has to match what terravex does without a configuration and without --precision, which
        // is 8 places for degrees and 3 for metres.
        const int places = c.targetGeographic ? 8 : 3;

        const RunResult ours = transform(
            {"EPSG:" + std::to_string(c.source), "EPSG:" + std::to_string(c.target)}, input.str());
        ASSERT_EQ(ours.status, 0) << ours.err;

        // Sets the number of places, and also makes cs2cs print angles as decimal degrees instead
        // of degrees, minutes and seconds.
        std::vector<std::string> args{"-f", "%." + std::to_string(places) + "f"};
        if (c.sourceNorthFirst) {
            // -r swaps the first two numbers of the input, and -s below those of the output.
            args.push_back("-r");
        }
        if (c.targetNorthFirst) {
            args.push_back("-s");
        }
        // The program is started with a list of arguments and not through a command line, so each
        // PROJ parameter must be an element of its own.
        for (const std::string& word : words(definitions.at(c.source))) {
            args.push_back(word);
        }
        // Separates the source definition from the target definition. Parameters after it describe
        // the target.
        args.push_back("+to");
        for (const std::string& word : words(definitions.at(c.target))) {
            args.push_back(word);
        }
        // With its network access off, PROJ cannot fetch grids that the other program would not
        // use, so the result does not depend on a connection.
        const RunResult theirs =
            clitest::runProgram(CS2CS_PROGRAM, args, input.str(), {"PROJ_NETWORK=OFF"});
        ASSERT_EQ(theirs.status, 0) << theirs.err;

        const std::vector<std::string> ourLines = lines(ours.out);
        const std::vector<std::string> theirLines = lines(theirs.out);
        // Both counts are asserted because the loop below indexes the two lists in parallel.
        ASSERT_EQ(ourLines.size(), static_cast<std::size_t>(count));
        ASSERT_EQ(theirLines.size(), static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const std::vector<std::string> theirNumbers = words(theirLines[i]);
            // cs2cs also writes a height as a third number. The first two are compared, and this
            // check covers the access to them.
            ASSERT_GE(theirNumbers.size(), 2u) << theirLines[i];
            // Compares text without a tolerance, so both programs have to agree to the last
            // printed digit.
            EXPECT_EQ(ourLines[i], theirNumbers[0] + " " + theirNumbers[1]) << "point " << i;
        }
    }
}

// In these pairs source and target are the same CRS with opposite axis order, so the expected
// output is the input with its numbers swapped. The last row writes 1 decimal place although it
// names the plain code: 31467 is offered only as GK3, so that record applies.
TEST(Transform, WritesPointsInTheTargetsAxisOrder) {
    static const struct {
        const char* source;
        const char* target;
        const char* input;
        const char* output;
    } cases[] = {
        {"EPSG:4326", "CRS:84", "50 8", "8.00000000 50.00000000"},
        {"CRS:84", "EPSG:4326", "8 50", "50.00000000 8.00000000"},
        {"EPSG:31467", "GK3", "5500000 3500000", "3500000.0 5500000.0"},
        {"GK3", "urn:ogc:def:crs:EPSG::31467", "3500000 5500000", "5500000.0 3500000.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " -> " + c.target);
        const RunResult run =
            transformConfigured({c.source, c.target}, std::string(c.input) + "\n");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, std::string(c.output) + "\n");
    }
}

// --transformation-source database takes PROJ's own operation for the pair
// (cs2cs's figures on GK3 -> UTM 32N: 474935.095 5549219.432, 147 m from
// the fixture's definitions, whose UTM zone carries no shift), and
// --show-operation names it on standard error for the first point only;
// another source is refused as an argument.
TEST(Transform, TransformationSourceAndShowOperation) {
    static const struct {
        std::vector<std::string> options;
        // Null means the output must equal that of the run without the option, which is made
        // before the loop.
        const char* output;
        const char* operation; // on standard error; empty: nothing there
    } cases[] = {
        {{"--transformation-source", "database"},
         "474935.095 5549219.432\n474935.095 5549219.432\n",
         ""},
        {{"--transformation-source", "database", "--show-operation"},
         "474935.095 5549219.432\n474935.095 5549219.432\n",
         "operation: Inverse of 3-degree Gauss-Kruger zone 3 + DHDN to ETRS89 (8) + UTM zone "
         "32N (accuracy 0.9 m)\n"},
        {{"--transformation-source", "definitions"}, nullptr, ""},
        {{}, nullptr, ""},
    };
    // The reference for the rows without an output of their own. It gives no transformation
    // source, so the "definitions" row also shows that this is the default.
    const RunResult definitions = transformConfigured({"--precision=3", "EPSG:31467", "EPSG:25832"},
                                                      "5551000 3475000\n5551000 3475000\n");
    ASSERT_EQ(definitions.status, 0) << definitions.err;
    // Without this difference the test could not tell whether "database" has an effect at all.
    EXPECT_NE(definitions.out, cases[0].output);
    for (const auto& c : cases) {
        std::vector<std::string> args = c.options;
        args.push_back("--precision=3");
        args.push_back("EPSG:31467");
        args.push_back("EPSG:25832");
        SCOPED_TRACE(testing::PrintToString(args));
        const RunResult run = transformConfigured(args, "5551000 3475000\n5551000 3475000\n");
        EXPECT_EQ(run.status, 0) << run.err;
        // The input holds the same point twice and both must be written, so the run also shows
        // that nothing is suppressed for this target.
        EXPECT_EQ(run.out, c.output != nullptr ? c.output : definitions.out);
        EXPECT_EQ(run.err, c.operation);
    }
    const RunResult refused = transformConfigured(
        {"--transformation-source", "cs2cs", "EPSG:31467", "EPSG:25832"}, "5551000 3475000\n");
    // Status 2 stands for a run refused because of its arguments or set-up, as in the tests below.
    // Status 1 is for runs in which single lines failed.
    EXPECT_EQ(refused.status, 2);
    EXPECT_THAT(refused.err, HasSubstr("--transformation-source"));
}

// The output with URIs is compared with that of the plain codes rather than with fixed figures, so
// the test is about reading the names and not about the transformation.
TEST(Transform, AcceptOgcHttpUriLetsSourceAndTargetBeUris) {
    const std::vector<std::string> crss{"http://www.opengis.net/def/crs/EPSG/0/4326",
                                        "https://www.opengis.net/def/crs/EPSG/0/25832"};
    const RunResult plain = transformConfigured({"EPSG:4326", "EPSG:25832"}, "50 8\n");
    ASSERT_EQ(plain.status, 0) << plain.err;
    std::vector<std::string> args{"--accept-ogc-http-uri"};
    args.insert(args.end(), crss.begin(), crss.end());
    const RunResult uris = transformConfigured(args, "50 8\n");
    EXPECT_EQ(uris.status, 0) << uris.err;
    EXPECT_EQ(uris.out, plain.out);

    // The same arguments without the option. Both URIs are then unknown, and the message is
    // expected to name the source with the service's exception code.
    const RunResult refused = transformConfigured(crss, "50 8\n");
    EXPECT_EQ(refused.status, 2);
    EXPECT_THAT(refused.err, HasSubstr("source CRS " + crss[0] + ": zqCrsUnavailable"));
}

// "OGC:CRS84" has to mean CRS:84 with its axis order, so the input has the longitude first. Read
// as EPSG:4326 it would place the point elsewhere and the outputs would differ.
TEST(Transform, AcceptClientVariantsLetsSourceAndTargetBeLenientForms) {
    const RunResult plain = transformConfigured({"CRS:84", "EPSG:25832"}, "8 50\n");
    ASSERT_EQ(plain.status, 0) << plain.err;
    const RunResult variants =
        transformConfigured({"--accept-client-variants", "OGC:CRS84", "epsg:25832"}, "8 50\n");
    EXPECT_EQ(variants.status, 0) << variants.err;
    EXPECT_EQ(variants.out, plain.out);

    // Without the option the strict syntax applies to the command line as it does in resolve.
    const RunResult refused = transformConfigured({"OGC:CRS84", "epsg:25832"}, "8 50\n");
    EXPECT_EQ(refused.status, 2);
    EXPECT_THAT(refused.err, HasSubstr("source CRS OGC:CRS84: zqCrsUnavailable"));
}

TEST(Transform, BboxTransformsBoxesLineByLine) {
    // The good boxes are the first, third and seventh lines, with blanks or commas between the
    // numbers. The fourth has too few numbers, the fifth too many, and the sixth has its minimum x
    // above its maximum.
    const std::string input = "400000 5400000 600000 5600000\n"
                              "# a comment\n"
                              "400000,5400000,600000,5600000\n"
                              "400000 5400000 600000\n"
                              "400000 5400000 600000 5600000 1\n"
                              "600000 5400000 400000 5600000\n"
                              "400000 5400000 600000 5600000\n";
    const RunResult run = transform({"--bbox", "EPSG:25832", "EPSG:4326"}, input);
    EXPECT_EQ(run.status, 1);
    // In EPSG:4326's axis order: latitude first.
    const std::string box = "48.74498411 7.58866123 50.55193238 10.41133877";
    // Failed lines leave no gap, and the comment is copied to its place between the boxes. The
    // longitudes lie 1.41133877 degrees on either side of 9, the central meridian of UTM zone 32,
    // because the eastings are 100000 m on either side of 500000.
    EXPECT_EQ(run.out, box + "\n# a comment\n" + box + "\n" + box + "\n");
    // The line numbers in the messages count the comment as well, so they match what an editor
    // shows for the input.
    const std::vector<std::string> err = lines(run.err);
    ASSERT_EQ(err.size(), 3u) << run.err;
    EXPECT_EQ(err[0], "terravex transform: line 4: not a box (expected \"minx miny maxx "
                      "maxy\"): '400000 5400000 600000'");
    EXPECT_EQ(err[1], "terravex transform: line 5: not a box (more than four numbers): "
                      "'400000 5400000 600000 5600000 1'");
    // This line has four valid numbers and is refused by the box transformation, not by the
    // parser, which is why an exception code stands in front. Only the beginning of the message is
    // compared.
    EXPECT_THAT(err[2], StartsWith("terravex transform: line 6: zqUnexpectedException: Bounding "
                                   "box transformation: a minimum lies above its maximum"));

    // Trailing blanks and the carriage returns of a CRLF file.
    static const struct {
        // Given without its line feed, which the loop adds. A carriage return at the end is
        // therefore the one a CRLF file leaves behind.
        const char* line;
        const char* err; // null: the box is written
    } trailing[] = {
        {"400000 5400000 600000 5600000\r", nullptr},
        {"400000 5400000 600000 5600000 \t ", nullptr},
        {"400000,5400000,600000,5600000 \r", nullptr},
        {"400000 5400000 600000 5600000 1\r",
         "terravex transform: line 1: not a box (more than four numbers): "
         "'400000 5400000 600000 5600000 1\\x0d'\n"},
    };
    for (const auto& c : trailing) {
        SCOPED_TRACE(c.line);
        const RunResult crlf =
            transform({"--bbox", "EPSG:25832", "EPSG:4326"}, std::string(c.line) + "\n");
        EXPECT_EQ(crlf.status, c.err == nullptr ? 0 : 1);
        EXPECT_EQ(crlf.out, c.err == nullptr ? box + "\n" : "");
        // The carriage return is ignored after a good box, but in the quoted text of an error it
        // appears as \x0d, so a control character does not reach the terminal.
        EXPECT_EQ(crlf.err, c.err == nullptr ? "" : c.err);
    }

    // Across the antimeridian: the longitude minimum above its maximum.
    const RunResult configured =
        transformConfigured({"--bbox", "--precision", "3", "EPSG:3857", "CRS:84"},
                            "19000000 -1000000 21000000 1000000\n");
    EXPECT_EQ(configured.status, 0) << configured.err;
    // An easting of 21000000 m is 188.646 degrees, written as 188.646 - 360 = -171.354. The
    // minimum of 170.680 above this maximum marks a box that crosses the antimeridian. That is
    // allowed in the result, whereas an input box with its minimum above its maximum was refused
    // earlier in this test.
    EXPECT_EQ(configured.out, "170.680 -8.947 -171.354 8.947\n");
}

// --precision wins over the record, and the record over the default for the kind of CRS. The
// target decides: EPSG:25832 gives 2 places as target, but has no influence as source.
TEST(Transform, DecimalPlacesFollowOptionThenRecordThenKindOfTarget) {
    static const struct {
        std::vector<std::string> args;
        int places;
    } cases[] = {
        {{"--precision", "5", "EPSG:4326", "EPSG:25832"}, 5},
        {{"--precision", "0", "EPSG:4326", "EPSG:25832"}, 0},
        {{"--precision", "12", "EPSG:4326", "GK3"}, 12},
        {{"EPSG:4326", "EPSG:25832"}, 2},
        {{"EPSG:4326", "urn:ogc:def:crs:EPSG:7.1:25832"}, 2},
        {{"EPSG:4326", "GK3"}, 1},
        {{"EPSG:25832", "EPSG:4326"}, 8},
        {{"EPSG:25832", "EPSG:4258"}, 8},
        {{"EPSG:4326", "EPSG:3857"}, 3},
        {{"EPSG:4326", "EPSG:2056"}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        // One point has two coordinates and the other three, so the height is checked for the same
        // number of places. The values need not make sense for each source, since only the digits
        // after the point are examined.
        const RunResult run = transformConfigured(c.args, "47.1 8.1\n47.2 8.2 300\n");
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<std::string> out = lines(run.out);
        ASSERT_EQ(out.size(), 2u) << run.out;
        EXPECT_EQ(words(out[0]).size(), 2u);
        EXPECT_EQ(words(out[1]).size(), 3u);
        for (const std::string& line : out) {
            for (const std::string& word : words(line)) {
                // A word in exponent notation or one that is not a number gives -1, which no row
                // expects, so this also checks that the output uses fixed notation.
                EXPECT_EQ(decimalPlacesOf(word), c.places) << word;
            }
        }
    }
}

// The configuration is well formed but its number of places cannot be used for writing. The run
// must end before the first point, not fall back silently to a default.
TEST(Transform, ConfiguredDecimalPlacesOutsideTheUsableRangeAreRefused) {
    const char* config = R"(<CrsConfiguration>
  <CRS numberOfDecimalPlaces="-1">EPSG:25832</CRS>
</CrsConfiguration>)";
    const RunResult refused = transformConfigured({"EPSG:4326", "EPSG:25832"}, "50 8\n", config);
    // Status 2 and not 1: the fault lies in the set-up and not in an input line, so no point is
    // written.
    EXPECT_EQ(refused.status, 2);
    EXPECT_THAT(refused.err, HasSubstr("numberOfDecimalPlaces -1"));
    EXPECT_EQ(refused.out, "");

    // With --precision the configured number is not needed, so the same file is then accepted.
    const RunResult overridden =
        transformConfigured({"--precision", "1", "EPSG:4326", "EPSG:25832"}, "50 8\n", config);
    EXPECT_EQ(overridden.status, 0) << overridden.err;
    // The figures are covered by other tests, so it is enough that the point is written.
    EXPECT_EQ(lines(overridden.out).size(), 1u);
}

// Points are compared as they are written, after rounding, and just with the one before.
// 5500000.04 rounds to 5500000.0 and is dropped, while 5500000.20 becomes 5500000.2 and is kept.
TEST(Transform, DuplicateSuppressionDropsAPointWrittenLikeTheOneBefore) {
    // GK3 writes 1 decimal place, easting first, and suppresses duplicates.
    const std::string input = "5500000.00 3500000.00\n"
                              "5500000.04 3500000.01\n" // written as the point before
                              "5500000.20 3500000.00\n"
                              "5500000.00 3500000.00\n"     // equal to an earlier, not the last
                              "5500000.00 3500000.00 10\n"; // a third coordinate differs
    const RunResult suppressed = transformConfigured({"EPSG:31467", "GK3"}, input);
    EXPECT_EQ(suppressed.status, 0) << suppressed.err;
    // Five points go in and four come out. The third line repeats the first, because the point
    // with 5500000.2 was written in between, and the last stays because it has a height.
    EXPECT_EQ(suppressed.out, "3500000.0 5500000.0\n"
                              "3500000.0 5500000.2\n"
                              "3500000.0 5500000.0\n"
                              "3500000.0 5500000.0 10.0\n");

    // Without such a record every point is written.
    const RunResult kept = transform({"--precision", "1", "EPSG:31467", "EPSG:31467"}, input);
    EXPECT_EQ(kept.status, 0) << kept.err;
    // The precision of 1 makes the first two points look alike here too, so the count of five
    // shows that rounding alone does not suppress anything.
    EXPECT_EQ(lines(kept.out).size(), 5u);
}

// The line is a comment in the tool's own input syntax, so the output can serve as input again. A
// version given in the target is kept in the URN form, and the identifier form names the code
// 31467 and not the alias GK3.
TEST(Transform, SrsNameLineNamesTheTargetInTheChosenForm) {
    static const struct {
        const char* form;
        const char* target;
        const char* line;
    } cases[] = {
        {"urn", "EPSG:25832", "# srsName: urn:ogc:def:crs:EPSG::25832"},
        {"urn", "urn:ogc:def:crs:EPSG:7.1:25832", "# srsName: urn:ogc:def:crs:EPSG:7.1:25832"},
        {"url", "EPSG:25832", "# srsName: http://www.opengis.net/gml/srs/epsg.xml#25832"},
        {"identifier", "urn:ogc:def:crs:EPSG::25832", "# srsName: EPSG:25832"},
        {"identifier", "GK3", "# srsName: EPSG:31467"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.form) + " " + c.target);
        const RunResult run =
            transformConfigured({"--srs-name", c.form, "EPSG:4326", c.target}, "50 8\n");
        EXPECT_EQ(run.status, 0) << run.err;
        const std::vector<std::string> out = lines(run.out);
        // The srsName line comes first and the single point after it.
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0], c.line);
    }
}

// Accepted spellings must give the same output as a reference line, and refused ones an exact
// message. The reference holds the point once with two coordinates and once with three.
TEST(Transform, AcceptsBlanksTabsOrACommaBetweenNumbers) {
    const RunResult reference = transform({"EPSG:4326", "EPSG:25832"}, "50 8\n50 8 100\n");
    ASSERT_EQ(reference.status, 0) << reference.err;
    const std::vector<std::string> expected = lines(reference.out);
    ASSERT_EQ(expected.size(), 2u);

    static const struct {
        const char* line;
        // Also selects the reference line: 2 picks the first and 3 the second, through
        // expected[dimension - 2].
        int dimension; // 0: not a point
        // Tells apart why a line is refused: "1e999" is a number too large for a double, "nan" and
        // "inf" are read but not finite, and hexadecimal "0x32" does not count as a number in this
        // syntax.
        const char* reason;
    } cases[] = {
        {"50 8", 2, nullptr},
        {"50,8", 2, nullptr},
        {"50\t8", 2, nullptr},
        {"  50 ,\t8  ", 2, nullptr},
        {"+50 +8", 2, nullptr},
        {"5e1 8.0", 2, nullptr},
        {"50 8\r", 2, nullptr},
        {"50, 8, 100", 3, nullptr},
        {"50 8 100", 3, nullptr},
        // Trailing blanks and the carriage return of a CRLF file, after
        // two numbers as after three.
        {"50 8 100\r", 3, nullptr},
        {"50 8 100 \t", 3, nullptr},
        {"50,8,100 \r", 3, nullptr},
        {"50 8 1 2\r", 0, "not a point (more than three numbers): '50 8 1 2\\x0d'"},
        {"50,,8", 0, "not a point (expected \"x y\" or \"x y z\"): '50,,8'"},
        {"50 8,", 0, "not a point (no number after the comma): '50 8,'"},
        {"50;8", 0, "not a point (expected \"x y\" or \"x y z\"): '50;8'"},
        {"50", 0, "not a point (expected \"x y\" or \"x y z\"): '50'"},
        {"50 8 1 2", 0, "not a point (more than three numbers): '50 8 1 2'"},
        {"nan 8", 0, "not a point (not a finite number): 'nan 8'"},
        {"50 inf", 0, "not a point (not a finite number): '50 inf'"},
        {"1e999 8", 0, "not a point (number out of range): '1e999 8'"},
        {"0x32 8", 0, "not a point (expected \"x y\" or \"x y z\"): '0x32 8'"},
        {"50 8abc", 0, "not a point (expected \"x y\" or \"x y z\"): '50 8abc'"},
        {"-+50 8", 0, "not a point (expected \"x y\" or \"x y z\"): '-+50 8'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const RunResult run =
            transform({"EPSG:4326", "EPSG:25832"}, "\n" + std::string(c.line) + "\n");
        if (c.dimension != 0) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(run.out, "\n" + expected[c.dimension - 2] + "\n");
        } else {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.out, "\n");
            // Compares standard error as a whole, so a bad line must give exactly one message.
            EXPECT_EQ(run.err, "terravex transform: line 2: " + std::string(c.reason) + "\n");
        }
    }
}

TEST(Transform, FailedLinesAreReportedWithTheirNumberAndTheOthersGoOn) {
    // The expected results of the two good lines come from a run of their own, which keeps the
    // test free of fixed figures.
    const RunResult reference = transform({"EPSG:4326", "EPSG:25832"}, "50 8\n51 9\n");
    ASSERT_EQ(reference.status, 0) << reference.err;
    const std::vector<std::string> good = lines(reference.out);
    ASSERT_EQ(good.size(), 2u);

    const std::string input = "50 8\n"
                              "abc\n"
                              "\n"
                              "# a comment, copied\n"
                              "95 8\n" // latitude beyond the pole: PROJ refuses it
                              "50 8 1 2\n"
                              "51 9"; // no line feed at the end
    const RunResult run = transform({"EPSG:4326", "EPSG:25832"}, input);
    EXPECT_EQ(run.status, 1);
    // The blank line and the comment are copied in place, the three failed lines leave nothing,
    // and the last point ends with a line feed although its input line had none.
    EXPECT_EQ(run.out, good[0] + "\n\n# a comment, copied\n" + good[1] + "\n");
    const std::vector<std::string> errors = lines(run.err);
    ASSERT_EQ(errors.size(), 3u) << run.err;
    EXPECT_EQ(errors[0],
              "terravex transform: line 2: not a point (expected \"x y\" or \"x y z\"): 'abc'");
    // "95 8" is a well-formed point and fails in the transformation, so it carries an exception
    // code. The text after the code is left open.
    EXPECT_THAT(errors[1], StartsWith("terravex transform: line 5: zqUnexpectedException: "));
    EXPECT_EQ(errors[2],
              "terravex transform: line 6: not a point (more than three numbers): '50 8 1 2'");
}

TEST(Transform, HugeLinesAndBinaryInputGiveShortErrorLines) {
    std::string binary(4096, '\0');
    // The sequence of mt19937 is fixed by the C++ standard, so this seed gives the same bytes on
    // every platform.
    std::mt19937 random(7);
    for (char& byte : binary) {
        byte = static_cast<char>(random() & 0xff);
        // A line feed among the random bytes would split the data into several lines and shift the
        // line numbers and the number of errors expected below.
        if (byte == '\n') {
            byte = '\0';
        }
    }
    // The first line is 10 << 20 = 10485760 digits long. Good points follow both bad lines, so the
    // program must find the next line start after each of them.
    const std::string input = std::string(10 << 20, '7') + "\n50 8\n" + binary + "\n51 9\n";
    const RunResult reference = transform({"EPSG:4326", "EPSG:25832"}, "50 8\n51 9\n");
    const RunResult run = transform({"EPSG:4326", "EPSG:25832"}, input);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, reference.out);
    const std::vector<std::string> errors = lines(run.err);
    // Shortens the output shown on failure, because a program that echoed its input would print
    // megabytes here.
    ASSERT_EQ(errors.size(), 2u) << run.err.substr(0, 1000);
    // A line of this length is described by its size instead of being quoted. For the binary line
    // below, the reason in the brackets is left open.
    EXPECT_THAT(errors[0], StartsWith("terravex transform: line 1: not a point (line of " +
                                      std::to_string(10 << 20) + " bytes"));
    EXPECT_THAT(errors[1], StartsWith("terravex transform: line 3: not a point ("));
    for (const std::string& error : errors) {
        // The binary line alone has 4096 bytes, so this limit holds only if the message quotes no
        // more than a part of it.
        EXPECT_LT(error.size(), 300u);
    }
}

// Calls runTool directly because the helper transform() passes --proj-dir itself and would hide
// the environment variable.
TEST(Transform, ProjDirectoryComesFromTheOptionBeforeTheEnvironment) {
    const std::vector<std::string> environment{"ORBELIN_PROJ4_CONF_DIR=" + projDir()};
    const RunResult fromEnvironment =
        runTool({"transform", "EPSG:4326", "EPSG:25832"}, "50 8\n", environment);
    EXPECT_EQ(fromEnvironment.status, 0) << fromEnvironment.err;
    EXPECT_EQ(lines(fromEnvironment.out).size(), 1u);

    // The variable still points to the working fixture directory, so the run can fail only if the
    // option takes precedence and there is no fallback to the environment.
    const RunResult optionWins =
        runTool({"transform", "--proj-dir", "/nonexistent/proj", "EPSG:4326", "EPSG:25832"},
                "50 8\n", environment);
    EXPECT_EQ(optionWins.status, 2);
    // The message must name the directory from the option, which shows the user which setting was
    // in effect.
    EXPECT_THAT(optionWins.err, HasSubstr("/nonexistent/proj"));
}

} // namespace
