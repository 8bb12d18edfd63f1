/// @file
/// Strict conversions between numbers and text, shared by the identifier
/// parsers and writers and the axis-order reader.
#pragma once

#include <string>

#include <terravex/export.h>

namespace ObHelpers {

/// Reads one plain decimal number, optionally surrounded by spaces (only the
/// space character counts as a blank), with an optional sign. T is double
/// (decimal point or comma and exponent allowed) or unsigned int (digits and a
/// plus sign only, at most 4294967295). A value too small for a double reads as
/// 0; an infinite value, and one whose digits taken as one integer exceed the
/// double range, are rejected.
///
/// The value is computed as mantissa × 10^p: every digit, before and after
/// the point, forms one integer mantissa (accumulated as a double), and p is
/// the exponent less the number of digits after the point. Each of the two
/// steps rounds, so the result is not always the double nearest to the text:
/// "0.3" reads as 3 × 0.1 = 0.30000000000000004, not 0.29999999999999999.
/// @throws ConversionError with "convertTextToNumeric: Value '" + text + "'"
///         for every other text.
template <typename T> T convertTextToNumeric(const std::string& text);

/// @copydoc convertTextToNumeric
extern template TERRAVEX_API double convertTextToNumeric<double>(const std::string& text);
/// @copydoc convertTextToNumeric
extern template TERRAVEX_API unsigned int
convertTextToNumeric<unsigned int>(const std::string& text);

/// Writes value as text. With precision >= 0 as printf's `%.*f` (or `%.*e`
/// when scientific); with a negative precision as `%%e` when scientific, else
/// in the short decimal form (at most 15 significant digits, no exponent, no trailing
/// zeros). The printf forms are written whole, however long. Positive infinity
/// gives a one-character text holding the byte 0 (infinityText()); NaN gives
/// "nan" and negative infinity "-inf", whatever the form.
/// @throws UnexpectedException when the short form does not fit into 50
///         characters.
TERRAVEX_API std::string convertNumericToText(double value, int precision, bool scientific);

/// Writes value in the short decimal form into buffer (capacity bytes, the
/// terminating NUL included) and returns its length; NaN and the infinities
/// are written "nan", "inf" and "-inf". The capacity must be at least
/// sign + 16 + zeros after the point for values below 1, and sign + integer
/// digits + 2 otherwise. Never writes beyond capacity and writes nothing when
/// it throws.
/// @throws UnexpectedException for a null buffer, or a capacity that fails
///         the limits or does not hold the text.
TERRAVEX_API int convertDoubleToString(double value, char* buffer, unsigned int capacity);

/// Decimal digits of value, as printf's `%%u`.
TERRAVEX_API std::string convertNumericToText(unsigned int value);
/// Decimal digits of value with a leading "-" when negative, as printf's `%%i`.
TERRAVEX_API std::string convertNumericToText(int value);

/// Removes carriage returns, line feeds, tabs and spaces from the start
/// (side 0), the end (side 1) or both ends (side 2) of text.
TERRAVEX_API std::string trimWhitespace(std::string text, int side);

/// The one-character text (the byte 0) written for positive infinity.
TERRAVEX_API const std::string& infinityText();

} // namespace ObHelpers
