// The exception classes: keys, codes, subsystems, messages, parameters and
// the copying that every throw relies on.
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <terravex/errors/TransformationException.h>
#include <terravex/obhelpers/Exception.h>

using namespace Terravex;

namespace {

const std::string FATAL_TEXT = "An unknown fatal error occurred in the transformation subsystem. "
                               "\t\t\tPlease report this bug! Error code: ";

// What a host can see of an exception.
struct Observed {
    // The texts are held as strings, not pointers, because the exceptions they were read from are
    // gone by the time the test compares them.
    std::string what;
    std::string key;
    std::string subsystem;
    std::string code;
    unsigned int parameterCount;
    std::string parameter0;
    bool hasDiagnostics;
};

// Reads the exception through references to its bases, as a handler catching a base class would,
// and checks that what() gives the same text through std::exception as through E itself. Only the
// service code is read through E.
template <typename E> Observed observe(const E& e) {
    const structured_exception& base = e;
    const std::exception& root = e;
    EXPECT_STREQ(root.what(), e.what());
    // The null check on parameter 0 is needed because a std::string must not be built from a null
    // pointer; "<null>" stands in for an exception without parameters.
    return Observed{base.what(),
                    base.getMessageKey(),
                    base.getSubsystem(),
                    e.getServiceExceptionCode(),
                    base.getParameterCount(),
                    base.getParameter(0) != nullptr ? base.getParameter(0) : "<null>",
                    base.getDiagnosticBuffer() != nullptr};
}

// The class, observed as built and as copied (every throw copies).
template <typename E> std::pair<Observed, Observed> observeBuiltAndCopied(const E& e) {
    // Copied as E, the static type, so nothing is sliced off. The argument may be a temporary: it
    // lives until the caller's full expression ends, after both observations are taken.
    const E copy(e);
    return {observe(e), observe(copy)};
}

TEST(ExceptionFamily, ClassTable) {
    static const struct {
        const char* name;
        std::function<std::pair<Observed, Observed>()> make;
        // The key is not always the class name: CrsNotConfigured shares the key of
        // CrsUnknownSyntaxOrAlias, and FileNotFoundException uses "FileNotFound".
        const char* key;
        const char* code;
        const char* subsystem;
        std::string message;
        bool hasDiagnostics;
    } cases[] = {
        {"TransformationException",
         [] {
             return observeBuiltAndCopied(TransformationException("ctx", "SomeKey", "m", false));
         },
         "SomeKey", "zqUnexpectedException", "Terravex", "m", false},
        {"FatalSubsystemError", [] { return observeBuiltAndCopied(FatalSubsystemError("114")); },
         "FatalSubsystemError", "zqUnexpectedException", "Terravex", FATAL_TEXT + "114", false},
        {"FatalSubsystemError default", [] { return observeBuiltAndCopied(FatalSubsystemError()); },
         "FatalSubsystemError", "zqUnexpectedException", "Terravex", FATAL_TEXT, false},
        {"BBoxOutOfBounds default", [] { return observeBuiltAndCopied(BBoxOutOfBounds()); },
         "BBoxOutOfBounds", "zqUnexpectedException", "Terravex", "BoundingBox: out of bounds!",
         false},
        {"BBoxOutOfBounds", [] { return observeBuiltAndCopied(BBoxOutOfBounds("box")); },
         "BBoxOutOfBounds", "zqUnexpectedException", "Terravex", "box", false},
        {"Misconfigured", [] { return observeBuiltAndCopied(Misconfigured("x")); }, "Misconfigured",
         "zqConfigurationError", "Terravex", "x", false},
        {"TransExecException default", [] { return observeBuiltAndCopied(TransExecException()); },
         "TransExecException", "zqUnexpectedException", "Terravex",
         "Transformation of coordinates failed", true},
        {"TransExecException",
         [] { return observeBuiltAndCopied(TransExecException("proj failed")); },
         "TransExecException", "zqUnexpectedException", "Terravex", "proj failed", true},
        {"CrsNotConfigured", [] { return observeBuiltAndCopied(CrsNotConfigured("EPSG:1")); },
         "CrsUnknownSyntaxOrAlias", "zqCrsUnavailable", "Terravex",
         "The requested CRS EPSG:1 is not set up in the configuration", false},
        {"CrsUnknownSyntaxOrAlias",
         [] { return observeBuiltAndCopied(CrsUnknownSyntaxOrAlias("foo")); },
         "CrsUnknownSyntaxOrAlias", "zqCrsUnavailable", "Terravex",
         "The requested CRS foo is not available due to an unknown syntax or a missing "
         "identifier mapping",
         false},
        {"UnexpectedException",
         [] { return observeBuiltAndCopied(ObHelpers::UnexpectedException("u")); },
         "UnexpectedException", "zqUnexpectedException", "ObHelpers", "u", false},
        {"ConversionError", [] { return observeBuiltAndCopied(ObHelpers::ConversionError("c")); },
         "ConversionError", "zqConversionError", "ObHelpers", "c", false},
        {"FileNotFoundException",
         [] { return observeBuiltAndCopied(ObHelpers::FileNotFoundException("f")); },
         "FileNotFound", "zqFileNotFound", "ObHelpers", "f", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Called once for each row, so both observations come from one object and its copy.
        const auto observed = c.make();
        for (const Observed& o : {observed.first, observed.second}) {
            EXPECT_EQ(o.what, c.message);
            EXPECT_EQ(o.key, c.key);
            EXPECT_EQ(o.subsystem, c.subsystem);
            EXPECT_EQ(o.code, c.code);
            // Among these classes only TransExecException carries a diagnostic buffer, and its
            // copy must have one too.
            EXPECT_EQ(o.hasDiagnostics, c.hasDiagnostics);
        }
        // The base class keeps no parameters; every subclass files its
        // message as parameter 0.
        const bool isBase = std::string(c.name) == "TransformationException";
        EXPECT_EQ(observed.first.parameterCount, isBase ? 0u : 1u);
        EXPECT_EQ(observed.second.parameterCount, isBase ? 0u : 1u);
        if (!isBase) {
            // Parameter 0 is the finished message, not the constructor's argument: for
            // CrsNotConfigured("EPSG:1") it is the whole sentence around the CRS name.
            EXPECT_EQ(observed.first.parameter0, c.message);
            EXPECT_EQ(observed.second.parameter0, c.message);
        }
    }
}

TEST(ExceptionFamily, FatalSubsystemErrorTextHasThreeTabs) {
    // The text is copied into a string because the temporary exception, and with it the pointer
    // from what(), is gone after this statement.
    const std::string text = FatalSubsystemError("7").what();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\t'), 3);
    EXPECT_NE(text.find("transformation subsystem. \t\t\tPlease report this bug!"),
              std::string::npos);
    // "Error code: 7" is 13 characters long, so this checks that the code ends the message with
    // nothing after it.
    EXPECT_EQ(text.substr(text.size() - 13), "Error code: 7");
}

// what() is a C string: a NUL byte in a name quoted by a message would end
// it there, and a line break would split the host's log line.
TEST(ExceptionFamily, ControlBytesOfAMessageAreWrittenVisibly) {
    // The length is given because the literal contains a NUL: 9 characters of "EPSG:4326", then
    // NUL, x, CR, LF, DEL and tab make 15. Without it the string would stop after the first 9.
    const std::string name("EPSG:4326\0x\r\n\x7f\t", 15);
    // Each control byte becomes a backslash, an x and two lower-case hex digits, so NUL turns into
    // \x00. The tab is the exception and passes through unchanged, which the fatal error text with
    // its three tabs also relies on.
    const std::string visible = "EPSG:4326\\x00x\\x0d\\x0a\\x7f\t";
    static const struct {
        const char* what;
        std::function<void(const std::string&)> raise;
        std::string prefix, suffix;
    } cases[] = {
        {"Misconfigured", [](const std::string& t) { throw Misconfigured(t); }, "", ""},
        {"TransExecException", [](const std::string& t) { throw TransExecException(t); }, "", ""},
        {"ConversionError", [](const std::string& t) { throw ObHelpers::ConversionError(t); }, "",
         ""},
        {"CrsUnknownSyntaxOrAlias", [](const std::string& t) { throw CrsUnknownSyntaxOrAlias(t); },
         "The requested CRS ",
         " is not available due to an unknown syntax or a missing identifier mapping"},
        {"set message",
         [](const std::string& t) {
             // The message is replaced after construction, so this row shows that setMessage
             // converts control bytes just as the constructors do.
             Misconfigured e("x");
             e.setMessage(t);
             throw e;
         },
         "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.raise(name);
            // Reached only if raise returns. This reports through the framework and does not
            // throw, so the handler below is not entered by mistake.
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::exception& e) {
            // Reading what() as a C string is the point here: with a raw NUL left in, the result
            // would end after "EPSG:4326" and lose the suffix as well.
            EXPECT_EQ(std::string(e.what()), c.prefix + visible + c.suffix);
        }
    }
}

TEST(ExceptionFamily, CaughtAsStructuredExceptionGivesTheMessage) {
    try {
        throw ObHelpers::FileNotFoundException("no epsg file");
    } catch (const structured_exception& e) {
        // Catching by reference keeps the thrown object whole, so the base sees the message and
        // key which the derived constructor set.
        EXPECT_STREQ(e.what(), "no epsg file");
        EXPECT_STREQ(e.getMessageKey(), "FileNotFound");
    }
    try {
        throw Misconfigured("bad dir");
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "bad dir");
    }
}

TEST(ExceptionFamily, SetMessageKeepsParameterZero) {
    Misconfigured e("x");
    e.setMessage("y");
    EXPECT_STREQ(e.what(), "y");
    EXPECT_STREQ(e.getParameter(0), "x");
    // A copy is named after the current message but keeps the parameter.
    const Misconfigured copy(e);
    EXPECT_STREQ(copy.what(), "y");
    EXPECT_STREQ(copy.getParameter(0), "x");
}

TEST(ExceptionFamily, CopyOutlivesItsSource) {
    auto source = std::make_unique<Misconfigured>("first");
    // The array of pointers is a temporary that dies at the end of this statement, so the
    // exception has to copy the entries and cannot keep the array.
    source->setParameters(3, std::array<const char*, 3>{"a", nullptr, "c"}.data());
    const Misconfigured copy(*source);
    Misconfigured assigned("other");
    assigned = *source;
    // From here on, anything the copies still shared with the source would be dangling.
    source.reset();

    // The cast gives both entries the type const Misconfigured*; a braced list of differing
    // pointer types would not compile.
    for (const Misconfigured* e : {&copy, static_cast<const Misconfigured*>(&assigned)}) {
        // Assigning a Misconfigured takes over the message too, so "other" is gone. Assigning a
        // plain structured_exception leaves the name alone, as AssignmentKeepsTheTargetsName
        // shows.
        EXPECT_STREQ(e->what(), "first");
        EXPECT_STREQ(e->getMessageKey(), "Misconfigured");
        ASSERT_EQ(e->getParameterCount(), 3u);
        EXPECT_STREQ(e->getParameter(0), "a");
        EXPECT_EQ(e->getParameter(1), nullptr);
        EXPECT_STREQ(e->getParameter(2), "c");
        // An index equal to the count gives null. Since parameter 1 is null as well, only
        // getParameterCount() tells a null entry from one past the end.
        EXPECT_EQ(e->getParameter(3), nullptr);
    }
}

TEST(ExceptionFamily, ThrownCopyOfANamedExceptionOutlivesIt) {
    try {
        auto e = std::make_unique<CrsNotConfigured>("EPSG:9");
        e->setMessage("changed");
        const CrsNotConfigured& ref = *e;
        try {
            throw ref; // copies
        } catch (...) {
            // The named object is destroyed while its copy is in flight. The bare throw below
            // passes on that same copy without making another, so the outer handler reads only
            // what the copy owns.
            e.reset();
            throw;
        }
    } catch (const TransformationException& e) {
        EXPECT_STREQ(e.what(), "changed");
        EXPECT_EQ(e.getServiceExceptionCode(), "zqCrsUnavailable");
        // setMessage changed what() alone; the parameter still holds the sentence built by the
        // constructor, and the throw copied both.
        EXPECT_STREQ(e.getParameter(0),
                     "The requested CRS EPSG:9 is not set up in the configuration");
    }
}

TEST(ExceptionFamily, AssignmentKeepsTheTargetsName) {
    const char* const params[] = {"p"};
    structured_exception source("source", true, "exception", "default", 1, params, true);
    structured_exception target("target", false, "Terravex", "Misconfigured");
    target = source;
    // The name is the one part that assignment leaves alone; subsystem, key, diagnostics and
    // parameters all come from the source.
    EXPECT_STREQ(target.what(), "target");
    EXPECT_STREQ(target.getSubsystem(), "exception");
    EXPECT_STREQ(target.getMessageKey(), "default");
    // The target was built without a diagnostic buffer, so assignment had to give it one.
    ASSERT_NE(target.getDiagnosticBuffer(), nullptr);
    EXPECT_EQ(target.getDiagnosticBuffer()[0], '\0');
    ASSERT_EQ(target.getParameterCount(), 1u);
    EXPECT_STREQ(target.getParameter(0), "p");
    // Same text at a different address: the target owns its own copy of the parameter.
    EXPECT_NE(target.getParameter(0), source.getParameter(0));

    // Self-assignment changes nothing.
    structured_exception& self = source;
    // Source and target storage are the same here, so an assignment that released the old
    // parameters before copying them would read freed memory.
    source = self;
    EXPECT_STREQ(source.what(), "source");
    EXPECT_STREQ(source.getParameter(0), "p");

    // Assigning an exception without diagnostics or parameters drops them.
    target = structured_exception("other", false, "ObHelpers", "k");
    EXPECT_EQ(target.getDiagnosticBuffer(), nullptr);
    EXPECT_EQ(target.getParameterCount(), 0u);
    EXPECT_EQ(target.getParameter(0), nullptr);
}

TEST(ExceptionFamily, DiagnosticBuffer) {
    const TransExecException e;
    ASSERT_NE(e.getDiagnosticBuffer(), nullptr);
    const char* buffer = e.getDiagnosticBuffer();
    // In a newly built exception the whole buffer is readable and zeroed, so text written into it
    // later is terminated as long as the last byte is left alone.
    EXPECT_TRUE(std::all_of(buffer, buffer + structured_exception::DIAGNOSTIC_BUFFER_SIZE,
                            [](char ch) { return ch == '\0'; }));
    EXPECT_EQ(e.getDiagnosticLength(), 0u);
    EXPECT_EQ(Misconfigured("x").getDiagnosticBuffer(), nullptr);

    // A copy holds the recorded text (none) and its terminating zero.
    const TransExecException copy(e);
    ASSERT_NE(copy.getDiagnosticBuffer(), nullptr);
    // The copy must own its buffer, or one would be released twice or used after the first
    // exception is destroyed.
    EXPECT_NE(copy.getDiagnosticBuffer(), buffer);
    // Only the first byte is looked at, unlike for the original: a copy need hold no more than the
    // text and its zero, so reading DIAGNOSTIC_BUFFER_SIZE bytes here could run past the end.
    EXPECT_EQ(copy.getDiagnosticBuffer()[0], '\0');
    EXPECT_EQ(copy.getDiagnosticLength(), 0u);
    // The source is now itself a copy, so copying has to go by the recorded length and not assume
    // a full-size buffer behind the pointer.
    const TransExecException copyOfCopy(copy);
    ASSERT_NE(copyOfCopy.getDiagnosticBuffer(), nullptr);
    EXPECT_EQ(copyOfCopy.getDiagnosticBuffer()[0], '\0');
}

TEST(ExceptionFamily, ParametersAreCopiedInOnlyWhenAsked) {
    // A writable array, not a literal, so that the test can change the text behind the exception's
    // back.
    char first[] = "first";
    const char* const two[] = {first, nullptr};
    static const struct {
        const char* name;
        unsigned int count;
        bool withArray;
        bool copy;
        unsigned int expectedCount;
    } cases[] = {
        {"copied", 2, true, true, 2},
        {"not asked to copy", 2, true, false, 0},
        {"count 0", 0, true, true, 0},
        {"no array", 2, false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Parameters are kept only when the count is above zero, an array is given and copying is
        // asked for. In the other rows the exception reports 0 parameters, even where a count of 2
        // was passed in.
        structured_exception e("n", false, "Terravex", "k", c.count, c.withArray ? two : nullptr,
                               c.copy);
        EXPECT_STREQ(e.what(), "n");
        // This constructor takes neither a code nor an address, so they read as zero and null.
        EXPECT_EQ(e.getExceptionCode(), 0u);
        EXPECT_EQ(e.getExceptionAddress(), nullptr);
        ASSERT_EQ(e.getParameterCount(), c.expectedCount);
        if (c.expectedCount == 2) {
            // If the exception had kept the caller's pointer, parameter 0 would now read "First".
            first[0] = 'F'; // the exception holds its own copy
            EXPECT_STREQ(e.getParameter(0), "first");
            EXPECT_EQ(e.getParameter(1), nullptr);
            // Restored because all rows share the array, and a later copying row would expect
            // "first" again.
            first[0] = 'f';
            const structured_exception copy(e);
            ASSERT_EQ(copy.getParameterCount(), 2u);
            EXPECT_STREQ(copy.getParameter(0), "first");
            // A copied exception duplicates the strings again and does not share them with the
            // exception it came from.
            EXPECT_NE(copy.getParameter(0), e.getParameter(0));
            EXPECT_EQ(copy.getParameter(1), nullptr);
        } else {
            EXPECT_EQ(e.getParameter(0), nullptr);
        }
    }
}

TEST(ExceptionFamily, SetParametersReplacesThem) {
    Misconfigured e("x");
    const char* const three[] = {"a", "b", "c"};
    e.setParameters(3, three);
    ASSERT_EQ(e.getParameterCount(), 3u);
    EXPECT_STREQ(e.getParameter(2), "c");
    // A count of 0 clears the parameters even though the array is not null.
    e.setParameters(0, three);
    EXPECT_EQ(e.getParameterCount(), 0u);
    EXPECT_EQ(e.getParameter(0), nullptr);
    // Setting parameters must still work after they were cleared, and only the first of the three
    // entries is taken.
    e.setParameters(1, three);
    ASSERT_EQ(e.getParameterCount(), 1u);
    EXPECT_STREQ(e.getParameter(0), "a");
}

TEST(ExceptionFamily, NullNameIsTakenAsEmpty) {
    // Callers print what() without checking it, so a null name has to come back as an empty string
    // and never as a null pointer.
    const structured_exception e(nullptr, false, "Terravex", "k");
    ASSERT_NE(e.what(), nullptr);
    EXPECT_STREQ(e.what(), "");
}

} // namespace
