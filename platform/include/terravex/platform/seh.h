/// @file
/// Stand-in for the Windows runtime's structured-exception translation on
/// platforms that have none.
///
/// Each thread has one translator slot, as _set_se_translator gives on Windows.
/// A processor fault is not turned into a call here (signals are left alone);
/// raise() delivers a code and an address to the calling thread's translator
/// the way the Windows runtime would, so the translation path can be exercised.
#pragma once

#include <cstdint>

#if defined(_WIN32)
/// Marks a class or function of the companion library's interface.
#define TERRAVEX_PLATFORM_API __declspec(dllexport)
#else
/// Marks a class or function of the companion library's interface: visible
/// outside the shared library, which hides everything else.
#define TERRAVEX_PLATFORM_API __attribute__((visibility("default")))
#endif

/// The per-thread structured-exception translator slot.
namespace seh {

/// The parts of the Windows exception record that translators read.
struct ExceptionRecord {
    std::uint32_t exceptionCode = 0;   ///< Win32 exception code
    std::uint32_t exceptionFlags = 0;  ///< Win32 exception flags
    ExceptionRecord* nested = nullptr; ///< the record of a nested exception, or null
    void* exceptionAddress = nullptr;  ///< faulting address
};

/// The record handed to a translator: the exception record and the (here
/// absent) processor context.
struct ExceptionPointers {
    ExceptionRecord* exceptionRecord = nullptr; ///< the exception record
    void* contextRecord = nullptr;              ///< the processor context; null here
};

/// A translator: called with the exception code and the records; it throws
/// the exception it makes of them, or returns to leave the fault untranslated.
using Translator = void (*)(unsigned int code, ExceptionPointers* pointers);

/// Installs translator for the calling thread and returns the one it replaces
/// (null when there was none). Other threads are not affected.
TERRAVEX_PLATFORM_API Translator setTranslator(Translator translator);

/// The calling thread's translator, or null.
TERRAVEX_PLATFORM_API Translator currentTranslator();

/// Delivers a structured exception with code and faulting address to the
/// calling thread's translator. When the translator returns (or none is
/// installed), raise returns false: the exception was not translated. A
/// translator that throws makes raise throw that exception.
TERRAVEX_PLATFORM_API bool raise(unsigned int code, void* address);

} // namespace seh
