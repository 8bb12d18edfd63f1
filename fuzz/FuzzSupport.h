// Set-up shared by the fuzz targets: configurations initialised once per
// process against the PROJ directory fixture, and the check that an exception
// leaving the library is one its callers are promised.
#pragma once

#include <string>

#include <terravex/config/CrsConfig.h>

namespace Terravex {
namespace fuzz {

// The PROJ directory fixture of the tests (files "epsg" and
// "epsg-axisorder.csv").
std::string projFixtureDir();

// A configuration offering 4326 (also as CRS:84 and an east-north alias),
// 4979, 3857, 25832 (given as a bare code), 31467 (also under the alias GK3) and
// the compound 31467*5783, initialised against the fixture with their OGC
// HTTP URIs in the name cache. The fixture codes 4258, 2056, 27700, 28992 and
// 3035 are not configured.
const CrsConfig& configured();

// A configuration without records, initialised against the fixture.
const CrsConfig& unconfigured();

// The same two with the property AcceptClientVariants on as well (both
// properties on for the configured one): the lenient client forms are read.
const CrsConfig& configuredLenient();
const CrsConfig& unconfiguredLenient();

// Aborts with a description unless the exception in flight (rethrown inside)
// is a TransformationException or an ObHelpers::Exception with a
// service-exception code from the library's list; also composes its report
// text, as a host's error report would.
void checkLibraryException();

// text as the library's messages quote it: control bytes but tabs written
// as "\x" and two hexadecimal digits.
std::string quotedInMessage(const std::string& text);

// Aborts, naming what failed, with the text that caused it.
[[noreturn]] void fail(const std::string& what, const std::string& input);

} // namespace fuzz
} // namespace Terravex
