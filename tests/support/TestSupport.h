// Shared helpers for the unit tests.
#pragma once

#include <string>

namespace Terravex {
namespace test {

// tests/data in the source tree.
std::string dataDir();
// The PROJ directory fixture: tests/data/proj with "epsg" and "epsg-axisorder.csv".
std::string projFixtureDir();

} // namespace test
} // namespace Terravex
