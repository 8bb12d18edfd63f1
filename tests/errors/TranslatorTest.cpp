// Translation of structured exceptions on the thread that loaded the library
// (this program's main thread: the translator is installed at load).
#include <algorithm>
#include <string>
#include <thread>
#include <typeinfo>

#include <gtest/gtest.h>

#include <terravex/errors/StructuredExceptionTranslator.h>
#include <terravex/platform/seh.h>

namespace {

// Raises structured exception codes through seh::raise and checks the C++ exception that the
// installed translator throws for them. The translator slot belongs to one thread, so these tests
// must run on the thread that loaded the library; on another thread raise just returns false. A
// translator that returns normally also makes raise return false, which is how the untranslated
// codes are recognised. The slot outlives a single test, so the last test, which replaces the
// translator, has to put it back.
const std::string UNMAPPED_END = " could not be mapped to one of the known WIN32 exception codes.";

// The buffer must be non-null and hold at least size bytes, which is why callers assert the
// pointer first. A size of 0 gives true.
bool allZero(const char* buffer, unsigned int size) {
    return std::all_of(buffer, buffer + size, [](char ch) { return ch == '\0'; });
}

TEST(Translator, InstalledOnTheLoadingThread) {
    EXPECT_EQ(seh::currentTranslator(), &translateStructuredException);
}

TEST(Translator, AccessViolationReachesAStdExceptionHandler) {
    int target = 0;
    // The address of a local gives a distinct non-null value to follow through the translation;
    // the test compares it and never reads through it.
    void* address = &target;
    try {
        seh::raise(0xC0000005u, address);
        FAIL() << "not translated";
    } catch (const std::exception& e) {
        // Catching by reference keeps the dynamic type, so typeid sees structured_exception itself
        // and would also reject a class derived from it. The dynamic_cast below needs this type,
        // as a failed cast to a reference throws std::bad_cast.
        EXPECT_EQ(typeid(e), typeid(structured_exception));
        EXPECT_STREQ(e.what(), "access violation");
        const auto& se = dynamic_cast<const structured_exception&>(e);
        EXPECT_EQ(se.getExceptionCode(), 0xC0000005u);
        EXPECT_EQ(se.getExceptionAddress(), address);
        EXPECT_STREQ(se.getSubsystem(), "exception");
        EXPECT_STREQ(se.getMessageKey(), "default");
        EXPECT_EQ(se.getParameterCount(), 0u);
        ASSERT_NE(se.getDiagnosticBuffer(), nullptr);
        EXPECT_TRUE(
            allZero(se.getDiagnosticBuffer(), structured_exception::DIAGNOSTIC_BUFFER_SIZE));
        // The buffer exists and is zeroed, yet its length is 0: the pointer alone does not mean
        // that diagnostic data is present.
        EXPECT_EQ(se.getDiagnosticLength(), 0u);
    }
}

TEST(Translator, CodeTable) {
    // Codes without a name are written as eight lowercase hex digits with leading zeros, so 0x1
    // becomes "0x00000001" and 0xE06D7363 becomes "0xe06d7363". The row 0xC0000007 lies between
    // two named codes and must not take the name of either.
    static const struct {
        unsigned int code;
        std::string name;
    } cases[] = {
        {0x80000001u, "guard page"},
        {0x80000002u, "datatype misalignment"},
        {0xC0000005u, "access violation"},
        {0xC0000006u, "in page error"},
        {0xC0000008u, "invalid handle"},
        {0xC000001Du, "illegal instruction"},
        {0xC0000025u, "noncontinuable exception"},
        {0xC0000026u, "invalid disposition"},
        {0xC000008Cu, "array bounds exceeded"},
        {0xC000008Du, "float denormal operand"},
        {0xC000008Eu, "float divide by zero"},
        {0xC000008Fu, "float inexact result"},
        {0xC0000090u, "float invalid operation"},
        {0xC0000091u, "float overflow"},
        {0xC0000092u, "float stack check"},
        {0xC0000093u, "float underflow"},
        {0xC0000094u, "integer divide by zero"},
        {0xC0000095u, "integer overflow"},
        {0xC0000096u, "private instruction"},
        {0xC00000FDu, "stack overflow"},
        {0x1u, "Exception code 0x00000001" + UNMAPPED_END},
        {0x0u, "Exception code 0x00000000" + UNMAPPED_END},
        {0xE06D7363u, "Exception code 0xe06d7363" + UNMAPPED_END},
        {0xC0000007u, "Exception code 0xc0000007" + UNMAPPED_END},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The name is checked twice, from the function directly and as what() of the thrown
        // exception, so the two paths cannot drift apart.
        EXPECT_EQ(Terravex::structuredExceptionName(c.code), c.name);
        try {
            seh::raise(c.code, nullptr);
            // ADD_FAILURE records the failure and lets the loop go on to the remaining codes,
            // whereas FAIL would leave the test here.
            ADD_FAILURE() << "not translated";
        } catch (const structured_exception& e) {
            EXPECT_EQ(e.what(), c.name);
            EXPECT_EQ(e.getExceptionCode(), c.code);
            // A stack overflow leaves no room for a diagnostic buffer.
            if (c.code == 0xC00000FDu) {
                EXPECT_EQ(e.getDiagnosticBuffer(), nullptr);
            } else {
                ASSERT_NE(e.getDiagnosticBuffer(), nullptr);
                EXPECT_TRUE(
                    allZero(e.getDiagnosticBuffer(), structured_exception::DIAGNOSTIC_BUFFER_SIZE));
            }
        }
    }
}

TEST(Translator, BreakpointAndSingleStepAreNotTranslated) {
    for (unsigned int code : {0x80000003u, 0x80000004u}) {
        SCOPED_TRACE(code);
        // Starts as true so that the later EXPECT_FALSE proves raise assigned false.
        bool translated = true;
        EXPECT_NO_THROW(translated = seh::raise(code, &code));
        EXPECT_FALSE(translated);
        // Calls the translator directly as well, to show that it returns by itself for these codes
        // and that raise is not what holds the exception back.
        seh::ExceptionRecord record;
        record.exceptionCode = code;
        seh::ExceptionPointers pointers;
        pointers.exceptionRecord = &record;
        EXPECT_NO_THROW(translateStructuredException(code, &pointers));
    }
}

TEST(Translator, OtherThreadsAreNotCovered) {
    // The three flags start at the opposite of the expected results, so a thread body that did not
    // run would fail the test. The catch inside the thread is needed because an exception leaving
    // a thread function ends the process.
    bool installed = true;
    bool threw = false;
    bool translated = true;
    std::thread other([&] {
        installed = seh::currentTranslator() != nullptr;
        try {
            translated = seh::raise(0xC0000005u, nullptr);
        } catch (...) {
            threw = true;
        }
    });
    other.join();
    EXPECT_FALSE(installed);
    EXPECT_FALSE(threw);
    EXPECT_FALSE(translated);
    // The loading thread keeps its translator.
    EXPECT_EQ(seh::currentTranslator(), &translateStructuredException);
}

TEST(Translator, MissingRecordsGiveNoAddress) {
    seh::ExceptionPointers withoutRecord;
    // Covers a null pointer argument and a structure whose record was not set. The cast gives both
    // list elements the same type, which the deduced initializer list requires.
    for (seh::ExceptionPointers* pointers :
         {static_cast<seh::ExceptionPointers*>(nullptr), &withoutRecord}) {
        try {
            translateStructuredException(0xC0000094u, pointers);
            ADD_FAILURE() << "not translated";
        } catch (const structured_exception& e) {
            EXPECT_STREQ(e.what(), "integer divide by zero");
            EXPECT_EQ(e.getExceptionAddress(), nullptr);
            EXPECT_EQ(e.getExceptionCode(), 0xC0000094u);
        }
    }
}

TEST(Translator, ACopyKeepsTheProcessorFields) {
    int target = 0;
    try {
        seh::raise(0xC0000005u, &target);
    } catch (const structured_exception& e) {
        // The checks go through the copy, so the code, address, message key and diagnostic buffer
        // must survive copying and not just the text.
        const structured_exception copy(e);
        EXPECT_STREQ(copy.what(), "access violation");
        EXPECT_EQ(copy.getExceptionCode(), 0xC0000005u);
        EXPECT_EQ(copy.getExceptionAddress(), &target);
        EXPECT_STREQ(copy.getMessageKey(), "default");
        ASSERT_NE(copy.getDiagnosticBuffer(), nullptr);
        EXPECT_EQ(copy.getDiagnosticBuffer()[0], '\0');
    }
}

// The translator slot itself: one per thread, replacing returns the previous.
TEST(TranslatorSlot, SetTranslatorReturnsThePreviousOne) {
    // The recorder has to convert to a plain function pointer and so cannot capture anything;
    // static variables are reachable from it without a capture.
    static unsigned int seenCode = 0;
    static void* seenAddress = nullptr;
    const seh::Translator recorder = [](unsigned int code, seh::ExceptionPointers* pointers) {
        seenCode = code;
        seenAddress = pointers->exceptionRecord->exceptionAddress;
    };
    EXPECT_EQ(seh::setTranslator(recorder), &translateStructuredException);
    int target = 0;
    // The recorder returns instead of throwing, so raise gives false although a translator ran;
    // the recorded code and address prove that it was called. With the slot emptied below, raise
    // gives false too.
    EXPECT_FALSE(seh::raise(0xC0000005u, &target));
    EXPECT_EQ(seenCode, 0xC0000005u);
    EXPECT_EQ(seenAddress, &target);
    EXPECT_EQ(seh::setTranslator(nullptr), recorder);
    EXPECT_FALSE(seh::raise(0xC0000005u, &target));
    // Restores the library's translator for this thread; without it, later tests here that expect
    // a translated exception would fail. The null return confirms that the slot was empty.
    EXPECT_EQ(seh::setTranslator(&translateStructuredException), nullptr);
}

} // namespace
