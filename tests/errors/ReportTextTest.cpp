// Report texts composed through the message library, and the message
// library stand-in itself.
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <terravex/errors/TransformationException.h>
#include <terravex/obhelpers/Exception.h>
#include <terravex/platform/parla.h>
#include <terravex/platform/seh.h>

using namespace Terravex;

namespace {

// Composes report texts by registering templates under a subsystem and key and comparing what
// getReportText returns with the filled template. A registration lasts as long as its parla::MTE
// object, so each test holds its entries in local variables and withdraws them by leaving scope or
// by reset. The process-wide handler is shared state: an entry left behind would make the fallback
// comparisons in later tests fail. The MessageLibrary tests skip the exceptions and drive the
// handler, entries and messages directly, including one message filled by four threads.
const char* const DEFAULT_TEMPLATE =
    "Meldung: Das Subsystem [&0] hat die Fehlersituation [&1] gemeldet. Text: [&2], Parameter "
    "sind 1: [&3], 2: [&4], 3: [&5], usw.";

// Reads the fallback from the process-wide handler rather than spelling it out, so the tests hold
// for whatever text it has. The std::string return takes a copy, which stays comparable after
// later calls.
std::string fallbackText() {
    return parla::MessageHandler::object()->fallbackMessage()->getMessage();
}

// A host registration under subsystem and key.
std::unique_ptr<parla::MTE> registerTemplate(const char* subsystem, const char* key,
                                             const char* text) {
    // The null handler argument files the entry where exceptions look for their template;
    // MessageLibrary.Lookup passes its own handler instead and the process-wide one does not find
    // that entry. The caller must keep the returned pointer, because destroying it withdraws the
    // template at once.
    return std::make_unique<parla::MTE>(1, "en", subsystem, key, text, nullptr, false, false);
}

TEST(ReportText, HostTemplateReceivesTheMessage) {
    // The template has two placeholders but the exception supplies only parameter 0, so "[&0]"
    // becomes "x" and "[&1]" stays in the text as written.
    const auto entry = registerTemplate("Terravex", "Misconfigured", "Setup problem: [&0] ([&1])");
    Misconfigured e("x");
    EXPECT_STREQ(e.getReportText(), "Setup problem: x ([&1])");
    // The parameter keeps the message given at construction.
    e.setMessage("y");
    EXPECT_STREQ(e.getReportText(), "Setup problem: x ([&1])");
}

TEST(ReportText, EachClassAsksForItsSubsystemAndKey) {
    // The key is not always the class name: CrsNotConfigured reports under CrsUnknownSyntaxOrAlias
    // and FileNotFoundException under FileNotFound. Putting subsystem and key into each template
    // makes the resulting text show which registration was found.
    static const struct {
        const char* subsystem;
        const char* key;
    } registrations[] = {
        {"Terravex", "FatalSubsystemError"},     {"Terravex", "BBoxOutOfBounds"},
        {"Terravex", "Misconfigured"},           {"Terravex", "TransExecException"},
        {"Terravex", "CrsUnknownSyntaxOrAlias"}, {"ObHelpers", "UnexpectedException"},
        {"ObHelpers", "ConversionError"},        {"ObHelpers", "FileNotFound"},
    };
    std::vector<std::unique_ptr<parla::MTE>> entries;
    for (const auto& r : registrations) {
        const std::string text = std::string(r.subsystem) + "/" + r.key + ": [&0]";
        // The local text ends with this iteration while the reports are composed later, so the
        // test also relies on the entry not needing the caller's buffer afterwards. The vector
        // keeps the registrations in force until the test ends.
        entries.push_back(registerTemplate(r.subsystem, r.key, text.c_str()));
    }

    static const struct {
        const char* name;
        // A lambda without captures converts to this plain function pointer. Each one copies the
        // report into a std::string while the temporary exception still exists, so no pointer into
        // a destroyed object is compared.
        std::string (*report)();
        std::string expected;
    } cases[] = {
        {"FatalSubsystemError",
         [] { return std::string(FatalSubsystemError("3").getReportText()); },
         "Terravex/FatalSubsystemError: An unknown fatal error occurred in the transformation "
         "subsystem. \t\t\tPlease report this bug! Error code: 3"},
        {"BBoxOutOfBounds", [] { return std::string(BBoxOutOfBounds().getReportText()); },
         "Terravex/BBoxOutOfBounds: BoundingBox: out of bounds!"},
        {"TransExecException", [] { return std::string(TransExecException("t").getReportText()); },
         "Terravex/TransExecException: t"},
        {"CrsNotConfigured", [] { return std::string(CrsNotConfigured("EPSG:1").getReportText()); },
         "Terravex/CrsUnknownSyntaxOrAlias: The requested CRS EPSG:1 is not set up in the "
         "configuration"},
        {"ConversionError",
         [] { return std::string(ObHelpers::ConversionError("c").getReportText()); },
         "ObHelpers/ConversionError: c"},
        {"FileNotFoundException",
         [] { return std::string(ObHelpers::FileNotFoundException("f").getReportText()); },
         "ObHelpers/FileNotFound: f"},
        {"UnexpectedException",
         [] { return std::string(ObHelpers::UnexpectedException("u").getReportText()); },
         "ObHelpers/UnexpectedException: u"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.report(), c.expected);
    }
}

TEST(ReportText, WithoutARegistrationTheFallbackIsUsed) {
    // Taken before anything is registered here and compared again at the end, so a substitution
    // that changed the shared fallback message would show up.
    const std::string fallback = fallbackText();
    EXPECT_FALSE(fallback.empty());
    EXPECT_EQ(Misconfigured("x").getReportText(), fallback);
    EXPECT_EQ(ObHelpers::ConversionError("c").getReportText(), fallback);
    // A registration under another subsystem does not match.
    const auto entry = registerTemplate("ObHelpers", "Misconfigured", "wrong [&0]");
    // The key Misconfigured matches but the subsystem is ObHelpers instead of Terravex, so the
    // lookup needs both parts to agree.
    EXPECT_EQ(Misconfigured("x").getReportText(), fallback);
    // Nothing is substituted into the fallback.
    EXPECT_EQ(fallbackText(), fallback);
}

TEST(ReportText, TranslatedExceptionUsesTheTemplateRegisteredAtLoad) {
    try {
        seh::raise(0xC0000005u, nullptr);
        FAIL() << "not translated";
    } catch (const structured_exception& e) {
        // The placeholders come back unfilled because a translated exception has no parameters;
        // its parameter count is 0. The test registers nothing itself and depends on the entry for
        // "exception" and "default" that exists from load.
        EXPECT_STREQ(e.getReportText(), DEFAULT_TEMPLATE);
    }
}

TEST(ReportText, WithdrawalUncoversThePreviousRegistration) {
    const Misconfigured e("x");
    auto older = registerTemplate("Terravex", "Misconfigured", "older [&0]");
    auto newer = registerTemplate("Terravex", "Misconfigured", "newer [&0]");
    // Two entries share one subsystem and key, and the most recent one is used. Resetting it
    // brings back "older x", and resetting the last one leads to the fallback.
    EXPECT_STREQ(e.getReportText(), "newer x");
    newer.reset();
    EXPECT_STREQ(e.getReportText(), "older x");
    older.reset();
    EXPECT_EQ(e.getReportText(), fallbackText());

    // Withdrawing an older entry leaves the newer one found.
    older = registerTemplate("Terravex", "Misconfigured", "older [&0]");
    newer = registerTemplate("Terravex", "Misconfigured", "newer [&0]");
    // Here the entries go in the order they came, not in reverse, so removal must take out the
    // entry itself and not simply the latest one.
    older.reset();
    EXPECT_STREQ(e.getReportText(), "newer x");
    newer.reset();
    EXPECT_EQ(e.getReportText(), fallbackText());
}

TEST(MessageLibrary, Lookup) {
    parla::MessageHandler* handler = parla::MessageHandler::object();
    EXPECT_EQ(handler, parla::MessageHandler::object());
    // A null subsystem or a null key gives a null result rather than a match, and the line with
    // "Exception" shows that the comparison is case sensitive.
    EXPECT_EQ(handler->lookupMessage(nullptr, "default"), nullptr);
    EXPECT_EQ(handler->lookupMessage("exception", nullptr), nullptr);
    EXPECT_EQ(handler->lookupMessage("Exception", "default"), nullptr);
    ASSERT_NE(handler->lookupMessage("exception", "default"), nullptr);

    // An entry for another handler is not seen by the process-wide one.
    parla::MessageHandler own;
    {
        // The handler is declared outside the inner block so that it outlives the entry, whose
        // destructor still has to withdraw from it. After the block the same lookup must return
        // null.
        parla::MTE entry(2, "en", "Host", "Key", "own", &own, false, false);
        ASSERT_NE(own.lookupMessage("Host", "Key"), nullptr);
        EXPECT_STREQ(own.lookupMessage("Host", "Key")->getMessage(), "own");
        EXPECT_EQ(handler->lookupMessage("Host", "Key"), nullptr);
    }
    EXPECT_EQ(own.lookupMessage("Host", "Key"), nullptr);
}

TEST(MessageLibrary, Placeholders) {
    static const struct {
        const char* name;
        const char* templateText;
        unsigned int index;
        const char* text;
        const char* expected;
    } cases[] = {
        {"filled", "a [&0] b", 0, "X", "a X b"},
        {"every occurrence", "[&1][&1]", 1, "ab", "abab"},
        {"others stay", "[&0] [&9]", 9, "nine", "[&0] nine"},
        {"null is empty", "<[&2]>", 2, nullptr, "<>"},
        {"two digits are no placeholder", "[&12]", 1, "X", "[&12]"},
        {"cut off at the end", "end [&3", 3, "X", "end [&3"},
        {"substituted text is not expanded", "[&0]", 0, "[&0]", "[&0]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        parla::Message message(c.templateText);
        // The result is true even when nothing was replaced, as with "[&12]" and index 1: it
        // reports that the index is acceptable, not that a placeholder was found. The last row
        // shows that inserted text is not scanned again, since "[&0]" put in for "[&0]" stays as
        // it is.
        EXPECT_TRUE(message.substitute(c.index, c.text));
        EXPECT_STREQ(message.getMessage(), c.expected);
    }
    parla::Message message("[&0]");
    // PLACEHOLDER_COUNT itself is already out of range, so substitute refuses it and leaves the
    // text unchanged.
    EXPECT_FALSE(message.substitute(parla::Message::PLACEHOLDER_COUNT, "X"));
    EXPECT_STREQ(message.getMessage(), "[&0]");
}

TEST(MessageLibrary, TextStaysValidWhileOtherThreadsAsk) {
    parla::Message message("value [&0]");
    message.substitute(0, "main");
    // Keeps the raw pointer across the other threads' work and a copy of the text beside it. The
    // final comparison reads through the old pointer, which must still lead to "value main".
    const char* mine = message.getMessage();
    const std::string before = mine;

    // Any of these complete texts is accepted, so the loop detects damaged or mixed text and not
    // which thread's value was seen.
    const std::set<std::string> possible = {"value main", "value 0", "value 1", "value 2",
                                            "value 3"};
    std::vector<std::thread> threads;
    // Each thread writes only its own element, so the counters need no lock, and they are read
    // only after the joins.
    std::vector<int> bad(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const std::string own = std::to_string(t);
            for (int i = 0; i < 500; ++i) {
                message.substitute(0, own.c_str());
                if (possible.count(message.getMessage()) == 0) {
                    ++bad[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(bad, std::vector<int>(4, 0));
    // The main thread's text was not touched by the others.
    EXPECT_EQ(std::string(mine), before);
}

} // namespace
