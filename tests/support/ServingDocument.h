// The configuration document of a typical feature server: plain EPSG codes,
// aliases with their own axis order, a bare code, a CRS with its own number
// of decimal places and a compound CRS. The stress tests and the fuzz targets
// serve from it.
#pragma once

namespace Terravex {
namespace test {

inline constexpr const char servingConfigurationDocument[] = R"(<?xml version="1.0"?>
<CrsConfiguration>
  <CRS>EPSG:4326</CRS>
  <CRS>CRS:84</CRS>
  <CRS mapToEpsgCode="4326" axisOrder="EN">WGS84-EN</CRS>
  <CRS>EPSG:4979</CRS>
  <CRS>EPSG:3857</CRS>
  <CRS>25832</CRS>
  <CRS numberOfDecimalPlaces="2">EPSG:31467</CRS>
  <CRS mapToEpsgCode="31467" axisOrder="EN">GK3</CRS>
  <CRS>EPSG:31467*EPSG:5783</CRS>
</CrsConfiguration>
)";

} // namespace test
} // namespace Terravex
