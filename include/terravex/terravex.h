/// @file
/// Terravex: CRS identifiers and coordinate transformation for feature
/// servers. Including this header gives every public part of the library.
#pragma once

#include <terravex/export.h>
#include <terravex/version.h>

#include <terravex/platform/parla.h>
#include <terravex/platform/seh.h>

#include <terravex/errors/BBoxType.h>
#include <terravex/errors/StructuredExceptionTranslator.h>
#include <terravex/errors/TransformationException.h>
#include <terravex/errors/structured_exception.h>

#include <terravex/obhelpers/Conversion.h>
#include <terravex/obhelpers/Exception.h>

#include <terravex/identifiers/CRSindicationFormatInfo.h>

#include <terravex/crs/AbstractCrs.h>
#include <terravex/crs/CoordTransformer.h>
#include <terravex/crs/Crs.h>
#include <terravex/crs/CrsCreator.h>
#include <terravex/crs/Proj4Crs.h>

#include <terravex/config/CrsConfig.h>
#include <terravex/config/CrsConfigData.h>

#include <terravex/projenv/AxisOrder.h>

/// @namespace Terravex
/// The library's own classes and functions: CRS objects and handles, the
/// transformers, the factories, the configuration, the axis-order file and
/// the exception family.

/// @namespace ObHelpers
/// The product's shared helpers: the strict conversions between numbers and
/// text, and their exceptions.
