// Placeholder definitions; replaced by the CRS core.
#include <stdexcept>
#include <terravex/crs/CoordTransformer.h>
#include <terravex/crs/Crs.h>
#include <terravex/crs/CrsCreator.h>
#include <terravex/crs/Proj4Crs.h>
namespace Terravex {
// The CRS core defines these same functions, so a program links one set or the other. A CRS starts
// with code 0, two dimensions and no height part.
AbstractCrs::AbstractCrs(const CrsCreator& c, const CoordTransformer& t)
    : primaryCode(0), secCompoundCode(0), primaryDim(2), secCompoundDim(0), axisOrderEastNorthOrLonLat(true),
      primaryScaleFactor(1.0), secCompoundScaleFactor(1.0), creator(c), transformer(t) {}
AbstractCrs::AbstractCrs(const AbstractCrs&) = default;
AbstractCrs::~AbstractCrs() = default;
// Assignment leaves the target's fields alone, whereas the copy constructor copies them member by
// member.
AbstractCrs& AbstractCrs::operator=(const AbstractCrs&) { return *this; }
void AbstractCrs::forceDim2D() {}
// Of the setters here, this one stores its argument; setDim, setScaleFactors and setCode ignore
// theirs.
void AbstractCrs::setAxisOrderEastNorthOrLonLat(bool v) { axisOrderEastNorthOrLonLat = v; }
void AbstractCrs::setDim(unsigned int) {}
double AbstractCrs::getCompoundScaleFactor() const { return 1.0; }
// The output arguments are not written, so a caller reads back whatever it put in and must
// initialise them.
void AbstractCrs::get(unsigned int&, unsigned int&, bool&, double&, double&) const {}
bool AbstractCrs::isCodeCompatible(const AbstractCrs* const) const { return false; }
bool AbstractCrs::isCompatible(const AbstractCrs* const) const { return false; }
// False even for a CRS compared with itself, and isEqual and the compatibility tests answer
// likewise.
bool AbstractCrs::operator==(const AbstractCrs&) const { return false; }
bool AbstractCrs::isEqual(const AbstractCrs* const) const { return false; }
void AbstractCrs::setDefault() {}
void AbstractCrs::setUnknown() {}
void AbstractCrs::setScaleFactors(double, double) {}
// Coordinates stay as they came: x = 10, y = 50 is still 10, 50 afterwards, whatever the target.
void AbstractCrs::transformTo(const AbstractCrs* const, double&, double&) const {}
void AbstractCrs::transformTo(const AbstractCrs* const, double&, double&, double&) const {}
// The codes and the flag are dropped and PROJ is not asked, so the primary code stays 0 and
// projDef null.
Proj4Crs::Proj4Crs(const CrsCreator& c, const CoordTransformer& t, unsigned int, unsigned int, bool)
    : AbstractCrs(c, t), projDef(nullptr) {}
Proj4Crs::Proj4Crs(const Proj4Crs&) = default;
Proj4Crs& Proj4Crs::operator=(const Proj4Crs&) { return *this; }
AbstractCrs* Proj4Crs::copy() const { return new Proj4Crs(*this); }
Proj4Crs::~Proj4Crs() = default;
// Fits isCartesian below: one coordinate unit counts as one metre.
double Proj4Crs::getUnitEquivalentInM() const { return 1.0; }
bool Proj4Crs::isCartesian() const { return true; }
bool Proj4Crs::isGeographic() const { return false; }
void Proj4Crs::setDimFromCodes() {}
void Proj4Crs::setCode(unsigned int, unsigned int, bool) {}
void Proj4Crs::setEpsgStandardAxisOrder() {}
void Proj4Crs::setCustomProperties(unsigned int, unsigned int, bool, double, double) {}
void Proj4Crs::initProj4() {}
Crs::Crs() : crs(nullptr), holdingConst(false) {}
Crs::Crs(AbstractCrs* c) : crs(c), holdingConst(false) {}
Crs::Crs(const AbstractCrs* const c) : crs(const_cast<AbstractCrs*>(c)), holdingConst(c != nullptr) {}
Crs::Crs(int) : Crs() {}
Crs::Crs(long) : Crs() {}
// Shares the pointer in both kinds of handle, without cloning an owned CRS. This goes together
// with the destructor below, which deletes nothing: two handles on one object cannot free it
// twice.
Crs::Crs(const Crs& o) : crs(o.crs), holdingConst(o.holdingConst) {}
Crs::Crs(Crs&& o) noexcept : crs(o.crs), holdingConst(o.holdingConst) { o.crs = nullptr; }
Crs::~Crs() = default;
Crs& Crs::operator=(const Crs&) { return *this; }
Crs& Crs::operator=(Crs&&) noexcept { return *this; }
Crs& Crs::operator=(const AbstractCrs* const) { return *this; }
void Crs::operator=(AbstractCrs*) {}
// True also for a handle that holds a CRS, so callers take their branch for an unset one.
bool Crs::isNotSetOrUnknown() const { return true; }
AbstractCrs* Crs::mod() { return crs; }
void Crs::forceDim2D() {}
void Crs::forceWmsAxisOrder() {}
AbstractCrs* Crs::getModifiableCopy() { return crs; }
void Crs::slurp(const Crs&) {}
void Crs::deleteNonConstCrs() {}
CoordTransformer::~CoordTransformer() = default;
void CoordTransformer::transformTo(const AbstractCrs* const, const AbstractCrs* const, double&, double&, double*) const {}
// Reports false without touching the coordinates.
bool CoordTransformer::prepare(const AbstractCrs* const, const AbstractCrs* const, double&, double&, double*) const { return false; }
void CoordTransformer::followUp(const AbstractCrs* const, const AbstractCrs* const, double&, double&, double*) const {}
Proj4Transformer::~Proj4Transformer() = default;
// Built on the first call, which the language makes thread-safe for a local static; the reference
// then stays valid until the program's static objects are destroyed.
const Proj4Transformer& Proj4Transformer::instance() { static Proj4Transformer t; return t; }
void Proj4Transformer::transform(const AbstractCrs* const, const AbstractCrs* const, double&, double&, double*) const {}
CrsCreator::~CrsCreator() = default;
// The null transformer must not be dereferenced; the create methods below return null without
// using it.
Proj4CrsCreator::Proj4CrsCreator(const CrsConfig& c) : transformer(nullptr), config(c) {}
Proj4CrsCreator::Proj4CrsCreator(const Proj4CrsCreator& o) : CrsCreator(o), transformer(o.transformer), config(o.config) {}
// Gives null whatever the flag says, so asking for an exception on a missing name has no effect
// here.
const AbstractCrs* Proj4CrsCreator::getFromNameCache(const std::string&, bool) const { return nullptr; }
const AbstractCrs* Proj4CrsCreator::getFromCodeCache(const std::string&, bool) const { return nullptr; }
Proj4CrsCreator::~Proj4CrsCreator() = default;
AbstractCrs* Proj4CrsCreator::createFromCode(unsigned int, unsigned int, bool) const { return nullptr; }
AbstractCrs* Proj4CrsCreator::createDefault() const { return nullptr; }
AbstractCrs* Proj4CrsCreator::createUnknown() const { return nullptr; }
// Refuses any CRS, null included, without consulting config.
bool Proj4CrsCreator::isCrsAllowed(const AbstractCrs* const) const { return false; }
} // namespace Terravex
