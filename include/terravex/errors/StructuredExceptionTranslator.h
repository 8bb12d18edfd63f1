/// @file
/// Translation of structured (processor) exceptions into thrown
/// structured_exception objects, so that a host's ordinary handlers catch them
/// with a readable name. Installed for the thread that loads the library.
#pragma once

#include <string>

#include <terravex/errors/structured_exception.h>
#include <terravex/export.h>
#include <terravex/platform/seh.h>

/// The translator the library installs: throws a structured_exception for
/// code (named from the Win32 code table) with the faulting address from
/// pointers; returns without throwing for breakpoints (0x80000003) and single
/// steps (0x80000004).
/// @throws structured_exception for every other code.
TERRAVEX_API void translateStructuredException(unsigned int code, seh::ExceptionPointers* pointers);

namespace Terravex {
/// The name a translated exception with this code gets.
/// @throws std::bad_alloc
TERRAVEX_API std::string structuredExceptionName(unsigned int code);
} // namespace Terravex
