/*
 * Makes Proj4Crs objects that work with this creator and the process-wide transformer, and answers
 * cache and permission questions from the configuration. The cached CRSs come back as const
 * pointers, while the create methods return new objects the caller must delete.
 */
#include <terravex/crs/CrsCreator.h>

#include <terravex/config/CrsConfig.h>
#include <terravex/crs/CoordTransformer.h>
#include <terravex/crs/Proj4Crs.h>

#include "process/ProcessState.h"

namespace Terravex {

CrsCreator::~CrsCreator() = default;

Proj4CrsCreator::Proj4CrsCreator(const CrsConfig& config)
    : transformer(process::proj4TransformerInstance), config(config) {}

Proj4CrsCreator::Proj4CrsCreator(const Proj4CrsCreator& other)
    : CrsCreator(other), transformer(other.transformer), config(other.config) {}

const AbstractCrs* Proj4CrsCreator::getFromNameCache(const std::string& name,
                                                     bool throwIfMissing) const {
    return config.getFromNameCache(name, throwIfMissing);
}

const AbstractCrs* Proj4CrsCreator::getFromCodeCache(const std::string& code,
                                                     bool throwIfMissing) const {
    return config.getFromCodeCache(code, throwIfMissing);
}

Proj4CrsCreator::~Proj4CrsCreator() = default;

AbstractCrs* Proj4CrsCreator::createFromCode(unsigned int primary, unsigned int secondary,
                                             bool epsgDefaults) const {
    // The constructor asks PROJ for the code and throws Misconfigured when it is refused, so null
    // is not returned.
    return new Proj4Crs(*this, *transformer, primary, secondary, epsgDefaults);
}

AbstractCrs* Proj4CrsCreator::createDefault() const {
    // Secondary code 1 tells the default from the unknown CRS, which has 0 and 0.
    return new Proj4Crs(*this, *transformer, 0, 1, false);
}

AbstractCrs* Proj4CrsCreator::createUnknown() const {
    return new Proj4Crs(*this, *transformer, 0, 0, false);
}

bool Proj4CrsCreator::isCrsAllowed(const AbstractCrs* const crs) const {
    // A compound CRS is judged by its primary code alone.
    return crs != nullptr && config.isCrsConfigured(crs->getPrimaryCode());
}

} // namespace Terravex
