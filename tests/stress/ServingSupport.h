// What the reliability tests share: a configuration as a serving feature
// server holds it, and digests of results (a CRS in all its output forms, an
// exception with its texts) that compare equal when two calls behaved alike.
#pragma once

#include <memory>
#include <string>

#include <terravex/config/CrsConfig.h>
#include <terravex/crs/AbstractCrs.h>

namespace Terravex {
namespace test {

// A configuration offering 4326 (also as CRS:84 and under an east-north
// alias), 4979, 3857, 25832 (given as a bare code), 31467 (also under the alias
// GK3) and the compound 31467*5783, initialised against the PROJ directory
// projDir. Throws what init throws.
std::unique_ptr<CrsConfig> makeServingConfiguration(const std::string& projDir);

// A configuration without records, initialised against projDir.
std::unique_ptr<CrsConfig> makeEmptyConfiguration(const std::string& projDir);

// Codes, dimensions, axis order, scale factors and every output form of crs.
std::string describe(const AbstractCrs* crs);

// Class, service-exception code, message and report text of the exception in
// flight; call it inside a catch block. Exceptions of other families are
// rethrown.
std::string describeCurrentException();

// The point (x, y[, z]) written with every bit of its doubles.
std::string describePoint(double x, double y, const double* z);

} // namespace test
} // namespace Terravex
