#pragma once

#include <QString>
#include <QStringView>

// Floating point to text and back, independent of the process locale.
enum TFloatFormat { ffGeneral, ffExponent, ffFixed };

// The platform's float formatting:
// - ffGeneral: the shortest of fixed and scientific with Precision significant digits, no trailing
//   zeros ("0.1", "1E20", "1.5E-7");
// - ffExponent: d.ddd (Precision digits) "E", sign and at least Digits exponent digits;
// - ffFixed: Digits decimals; falls back to ffGeneral when the integer part has more than Precision digits.
QString FloatToStrF(
    double Value, TFloatFormat Format, int Precision, int Digits, QChar DecimalSeparator = u'.');

// Digits of Value rounded to Precision significant digits (1 to 19): Digits holds exactly Precision
// decimal digits, Exponent is the power of ten of the first one. Zero gives "0..." and exponent 0.
struct TFloatDigits {
    bool Negative = false;
    QString Digits;
    int Exponent = 0;
};
TFloatDigits FloatToDigits(double Value, int Precision);

// The platform's float reader: optional leading blanks, an optional sign, digits with an optional
// decimal separator and fraction, an optional exponent "E"/"e" with an optional sign and digits.
// Nothing may follow. Infinite results count as unreadable.
bool TryTextToFloat(QStringView Text, double& Value, QChar DecimalSeparator = u'.');
