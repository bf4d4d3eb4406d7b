#pragma once
// Numbers and dates read from text: the one reader of the system, the same under every
// locale (the C library's readers follow LC_NUMERIC and read "6,5" where "6.5" was meant).
//
//  - Decimal: what an operator types and what the program's own cells hold. ASCII blanks,
//    an optional '-', digits with at most one '.', at least one digit, ASCII blanks
//    (" 32.00", "-3", ".5", "5."). Everything else is refused: "+5", "1-2", "1.2.3", ".",
//    "-.", "1e5", "NaN", "inf", "abc". An empty or all-blank text is Empty (the value 0).
//  - Stored: a number as a database engine writes it ("12.5", "-3", "1e+20", "NaN",
//    "Infinity"): the decimal form with an optional exponent, and the non-finite words.
//  - Leading: the leading decimal number of a text, 0 when there is none ("12.5kg" → 12.5).
//    Only for display rules that read a number that way; never for a value that is saved.
//  - Date: a real calendar date "yyyy-m-d" or "yyyy/m/d" (one or two digits for month and
//    day), optionally followed by a blank and a time h:m or h:m:s.

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

namespace ValueText {

enum class NumberStatus { Ok, Empty, Bad };

struct NumberReading {
    NumberStatus status = NumberStatus::Bad;
    double value = 0;
    bool Ok() const { return status != NumberStatus::Bad; }
};

// The decimal reading of a typed or cell text (see above).
NumberReading ReadDecimal(QStringView text);
// The same: nullopt when refused, 0 for an empty text.
std::optional<double> Decimal(QStringView text);
// True when text is a decimal or empty.
bool IsDecimal(QStringView text);

// A number as an engine writes it; nullopt when the text is none. Non-finite values are
// returned as they are: the caller decides whether it takes them.
std::optional<double> ReadStored(const char* text, qsizetype len);
std::optional<double> ReadStored(QStringView text); // ASCII blanks around are allowed
// A whole number as an engine writes it ("-12"); nullopt when the text is none.
std::optional<qlonglong> ReadStoredInteger(const char* text, qsizetype len);
std::optional<qlonglong> ReadStoredInteger(QStringView text); // ASCII blanks around allowed

// The leading decimal number (blanks, an optional sign, digits and one point): 0 when none.
double Leading(QStringView text);
// The leading whole number (blanks, an optional sign, digits), as atoi reads it: 0 when
// none; digits beyond what a 64-bit number holds give 0.
qlonglong LeadingInteger(QStringView text);

// True for an empty text or one of ASCII blanks only (" "): what an empty cell means, be it
// "unchanged", "missing" or 0 as its field has it. ReadDecimal reads such a text as Empty.
bool IsBlank(QStringView text);

// A text as a message quotes it: its first line, at most kQuotedChars characters, "…" after
// it when it was cut (a paste of thousands of characters is named, not shown).
constexpr int kQuotedChars = 40;
QString Quoted(QStringView text);

// A number as a workbook cell holds it, for the readers above: up to 15 significant digits
// and never the exponent form (1e-05 → "0.00001", 1.5e+20 → "150000000000000000000").
QString PlainText(double value);

// A number's text without the zeros after its last significant decimal, and without the point
// when nothing follows it ("12.500" → "12.5", "3.000" → "3"); a text without a point stays.
QString WithoutTrailingZeros(QString text);

// A number as "%f" prints it (six places, C locale) without trailing zeros and point:
// 3 → "3", 2.5 → "2.5", -0 → "0".
QString ShortText(double value);

// A calendar date with an optional time (see above); nullopt when it is no such date.
std::optional<QDateTime> ReadDate(QStringView text);
// True for the date shape without regard to the calendar ("2025-02-30" has the shape).
bool HasDateShape(QStringView text);

} // namespace ValueText
