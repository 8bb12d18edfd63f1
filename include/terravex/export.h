/// @file
/// Symbol export for the Terravex shared library.
///
/// The library is built with hidden visibility; everything a host calls or
/// catches is marked TERRAVEX_API so that it stays visible across the library
/// boundary (exception classes are exported whole, type information included).
#pragma once

#if defined(_WIN32)
#if defined(TERRAVEX_BUILDING_LIBRARY)
/// Marks a class or function of the library's interface: exported while the
/// library is built, imported by a host.
#define TERRAVEX_API __declspec(dllexport)
#else
#define TERRAVEX_API __declspec(dllimport)
#endif
#else
/// Marks a class or function of the library's interface: visible outside the
/// shared library, which hides everything else.
#define TERRAVEX_API __attribute__((visibility("default")))
#endif
