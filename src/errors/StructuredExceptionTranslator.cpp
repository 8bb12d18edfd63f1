// Translation of Win32 structured exceptions into thrown structured_exception
// objects named after the exception code.
#include <terravex/errors/StructuredExceptionTranslator.h>

#include <cstdio>

namespace {

// These three codes have names because translateStructuredException treats them specially; the
// other codes matter only for their text in the table.
const unsigned int BREAKPOINT = 0x80000003u;
const unsigned int SINGLE_STEP = 0x80000004u;
const unsigned int STACK_OVERFLOW = 0xC00000FDu;

struct CodeName {
    unsigned int code;
    const char* name;
};

// Searched from the front by structuredExceptionName, so the order of entries is free, but a code
// listed twice would only ever give its first name.
const CodeName CODE_NAMES[] = {
    {0x80000001u, "guard page"},
    {0x80000002u, "datatype misalignment"},
    {BREAKPOINT, "breakpoint"},
    {SINGLE_STEP, "single step"},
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
    {STACK_OVERFLOW, "stack overflow"},
};

} // namespace

namespace Terravex {

std::string structuredExceptionName(unsigned int code) {
    for (const CodeName& entry : CODE_NAMES) {
        if (entry.code == code) {
            return entry.name;
        }
    }
    // Eight hexadecimal digits for a 32-bit code and the closing NUL. Code 0x1234, for example,
    // reads "00001234".
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", code);
    return std::string("Exception code 0x") + hex +
           " could not be mapped to one of the known WIN32 exception codes.";
}

} // namespace Terravex

// Breakpoint and single step return without a throw, so a debugger's traps do not turn into C++
// exceptions. Any other code throws, whether the table knows it or not.
void translateStructuredException(unsigned int code, seh::ExceptionPointers* pointers) {
    if (code == BREAKPOINT || code == SINGLE_STEP) {
        return;
    }
    // Stays null when no exception record was handed over; the exception is thrown all the same.
    void* address = nullptr;
    if (pointers != nullptr && pointers->exceptionRecord != nullptr) {
        address = pointers->exceptionRecord->exceptionAddress;
    }
    // Has to live until the exception below is built, which reads it through c_str(). The flag
    // passed after it is false only for a stack overflow, when little stack is left to work with.
    const std::string name = Terravex::structuredExceptionName(code);
    // Thrown as built: the handler sees the full diagnostic buffer.
    throw structured_exception(name.c_str(), code != STACK_OVERFLOW,
                               structured_exception::ProcessorException{code, address});
}
