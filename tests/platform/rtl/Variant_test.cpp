/*
 * Checks Variant: the type code each constructor sets, conversion to text, and numeric casts with
 * ties to even and the errors they raise. It also covers arrays with explicit bounds and
 * copy-on-write, and references followed through chains but refused when they form a cycle. Each
 * table loops under SCOPED_TRACE with the case name or the value's text.
 */
#include "platform/rtl/Variant.h"

#include <gtest/gtest.h>

TEST(Variant, TypeCodesOfTheConstructors)
{
    struct Case {
        const char* name;
        Variant value;
        TVarType type;
    };
    // The type code follows the C++ argument type: an int16 gives smallint, an int8 shortint, a
    // QByteArray varString and a QString varUString. Date and OLE string values use named
    // factories because they share C++ types with double and QString.
    const Case cases[] = {
        { "empty", Variant(), varEmpty },
        { "null", Variant::Null(), varNull },
        { "smallint", Variant(std::int16_t(-3)), varSmallint },
        { "integer", Variant(7), varInteger },
        { "single", Variant(1.5f), varSingle },
        { "double", Variant(1.5), varDouble },
        { "currency", Variant(Currency::FromDouble(12.34)), varCurrency },
        { "date", Variant::FromDate(1.5), varDate },
        { "olestr", Variant::FromOleStr(QStringLiteral("a")), varOleStr },
        { "boolean", Variant(true), varBoolean },
        { "shortint", Variant(std::int8_t(-1)), varShortInt },
        { "byte", Variant(std::uint8_t(255)), varByte },
        { "word", Variant(std::uint16_t(65535)), varWord },
        { "longword", Variant(4000000000u), varLongWord },
        { "int64", Variant(9999999999LL), varInt64 },
        { "uint64", Variant(18446744073709551615ULL), varUInt64 },
        { "string", Variant(QByteArray("abc")), varString },
        { "ustring", Variant(QStringLiteral("abc")), varUString },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VarType(c.value), c.type);
    }
}

TEST(Variant, ConvertsToTextByThePlatformRules)
{
    struct Case {
        const char* name;
        Variant value;
        const char* text;
    };
    // Currency holds a scaled count, so Currency{50000} prints as 5, which makes one unit 1/10000.
    // Integral doubles print without a decimal point, and large or small ones switch to the E
    // form. A whole day number prints without a time, while a half day adds 12:00:00.
    const Case cases[] = {
        { "empty", Variant(), "" },
        { "null", Variant::Null(), "" },
        { "negative integer", Variant(-7), "-7" },
        { "uint64 max", Variant(18446744073709551615ULL), "18446744073709551615" },
        { "double", Variant(0.1), "0.1" },
        { "double integral", Variant(2.0), "2" },
        { "double large", Variant(1e20), "1E20" },
        { "double small", Variant(1.5e-7), "1.5E-7" },
        { "single", Variant(0.1f), "0.1" },
        { "currency", Variant(Currency::FromDouble(-12.3400)), "-12.34" },
        { "currency whole", Variant(Currency { 50000 }), "5" },
        { "boolean", Variant(true), "True" },
        { "date only", Variant::FromDate(42988.0), "2017-09-10" },
        { "date and time", Variant::FromDate(42988.5), "2017-09-10 12:00:00" },
        { "ansi", Variant(QByteArray("\x80uro")), "\u20ACuro" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VarToStr(c.value), QString::fromUtf8(c.text));
    }
}

TEST(Variant, NumericCastsRoundHalvesToEvenAndRaiseOnBadInput)
{
    struct Case {
        Variant value;
        Int64 expected;
    };
    // Ties go to the even neighbour for doubles, singles, Currency{25000} (2.5) and the text
    // "2.5". Text may carry blanks or a $ hex prefix, so "$1F" gives 31. True converts to -1 and
    // an empty Variant to 0.
    const Case cases[] = {
        { Variant(2.5), 2 },
        { Variant(3.5), 4 },
        { Variant(-2.5), -2 },
        { Variant(-3.5), -4 },
        { Variant(0.5), 0 },
        { Variant(1.5f), 2 },
        { Variant(Currency { 25000 }), 2 },
        { Variant(QStringLiteral(" 42 ")), 42 },
        { Variant(QStringLiteral("$1F")), 31 },
        { Variant(QStringLiteral("2.5")), 2 },
        { Variant(true), -1 },
        { Variant(), 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(VarToStr(c.value).toStdString());
        EXPECT_EQ(c.value.ToInt64(), c.expected);
    }
    // Null cannot be cast to a number, although an empty Variant converts to 0 above.
    EXPECT_THROW(Variant::Null().ToInt32(), EVariantTypeCastError);
    EXPECT_THROW(Variant(QStringLiteral("abc")).ToDouble(), EVariantTypeCastError);
    EXPECT_THROW(Variant(1e30).ToInt64(), EVariantOverflowError);
    EXPECT_THROW(Variant(9999999999LL).ToInt32(), EVariantOverflowError);
    // VarAsType checks the target range, and 300 does not fit in a byte.
    EXPECT_THROW(VarAsType(Variant(300), varByte), EVariantOverflowError);
    // An array has no text form.
    EXPECT_THROW(VarArrayOf({ Variant(1) }).ToString(), EVariantTypeCastError);
    EXPECT_DOUBLE_EQ(Variant(QStringLiteral("1.25")).ToDouble(), 1.25);
    EXPECT_TRUE(Variant(QStringLiteral("true")).ToBool());
    EXPECT_FALSE(Variant(QStringLiteral("0")).ToBool());
    EXPECT_EQ(VarAsType(Variant(QStringLiteral("12")), varWord), Variant(std::uint16_t(12)));
}

TEST(Variant, ArraysKeepBoundsAndCopyOnWrite)
{
    // Bounds are inclusive pairs, so {1, 3} gives three elements indexed 1 to 3.
    Variant a = VarArrayCreate({ { 1, 3 } }, varVariant);
    EXPECT_EQ(VarType(a), varArray | varVariant);
    EXPECT_EQ(VarArrayDimCount(a), 1);
    EXPECT_EQ(VarArrayLowBound(a, 1), 1);
    EXPECT_EQ(VarArrayHighBound(a, 1), 3);
    a.PutElement({ 1 }, Variant(1));
    a.PutElement({ 2 }, Variant("a"));
    a.PutElement({ 3 }, Variant::Null());
    // The copy shares the array until a write, so after the PutElement below only a sees 9.
    const Variant copy = a;
    a.PutElement({ 1 }, Variant(9));
    EXPECT_EQ(copy.GetElement({ 1 }), Variant(1));
    EXPECT_EQ(a.GetElement({ 1 }), Variant(9));
    EXPECT_THROW(a.GetElement({ 0 }), EVariantBadIndexError);
    EXPECT_THROW(a.GetElement({ 4 }), EVariantBadIndexError);
    // The number of indices must match the dimension count, so two indices into a one-dimensional
    // array raise as well.
    EXPECT_THROW(a.GetElement({ 1, 1 }), EVariantBadIndexError);

    Variant typed = VarArrayCreate({ { 0, 1 }, { 5, 6 } }, varInteger);
    EXPECT_EQ(VarArrayDimCount(typed), 2);
    // A typed array converts on store: the text "12" is held as the integer 12, and an element
    // never set reads as 0.
    typed.PutElement({ 1, 6 }, Variant(QStringLiteral("12")));
    EXPECT_EQ(typed.GetElement({ 1, 6 }), Variant(12));
    EXPECT_EQ(typed.GetElement({ 0, 5 }), Variant(0));

    // {0, -1} is a valid empty dimension, but a high bound further below the low one raises.
    const Variant empty = VarArrayCreate({ { 0, -1 } }, varVariant);
    EXPECT_EQ(VarArrayHighBound(empty, 1), -1);
    EXPECT_THROW(VarArrayCreate({ { 0, -5 } }, varVariant), EVariantArrayCreateError);
}

TEST(Variant, ReferencesAreFollowed)
{
    Variant target(QStringLiteral("x"));
    const Variant ref = Variant::ByRef(&target);
    EXPECT_EQ(VarType(ref), varByRef | varVariant);
    // ByRef takes a non-const pointer, hence the const_cast; reading through both levels must
    // reach the string.
    const Variant refRef = Variant::ByRef(const_cast<Variant*>(&ref));
    EXPECT_EQ(VarToStr(refRef), QStringLiteral("x"));
    target = Variant(5);
    // With the true flag the reference carries the target's own type code, varInteger here,
    // instead of varVariant.
    const Variant typed = Variant::ByRef(&target, true);
    EXPECT_EQ(VarType(typed), varByRef | varInteger);
    EXPECT_EQ(typed.ToInt32(), 5);
    EXPECT_FALSE(VarIsNull(ref));

    // A cycle of references is refused, not followed for ever.
    Variant loop;
    // loop now refers to itself.
    loop = Variant::ByRef(&loop);
    EXPECT_THROW(VarToStr(loop), EVariantInvalidArgError);
}
