/*
 * Tests the qzTypes conversions: rectangles between text and the TRect, TAdvRect and TRelRect
 * forms, numeric and boolean conversion of Variant values with overflow checks, variant type
 * tests, and objects and arrays stored in variants. The rectangle tests pin down the difference
 * between builders and text readers. Builders count both edges into Width and Height, while
 * readers store right minus left. Table-driven cases pass each input through every converter in
 * one loop.
 */
#include "foundation/qzTypes.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/Graphics.h"

#include <QStringList>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

TEST(qzTypesRect, BuildersCountBothEdgesReadersDoNot)
{
    const TRelRect built = TqzTypes::FloatRect(0, 0, 9, 4);
    // FloatRect(0,0,9,4) counts both edges: width 9 - 0 + 1 = 10 and height 4 - 0 + 1 = 5, whereas
    // StrToFloatRect of the same numbers stores 9 and 4.
    EXPECT_EQ(built.Width, 10);
    EXPECT_EQ(built.Height, 5);
    const TRelRect read = TqzTypes::StrToFloatRect("0,0,9,4");
    EXPECT_EQ(read, (TRelRect { 0, 0, 9, 4, 9, 4 }));
    // A part that is not a number and a missing part both read as 0, so 1.5,x,3 gives width 3 -
    // 1.5 = 1.5 and height 0.
    EXPECT_EQ(TqzTypes::StrToFloatRect("1.5,x,3"), (TRelRect { 1.5, 0, 3, 0, 1.5, 0 }));
    // From left, top, width and height: right is 10 + 5 - 1 = 14, while a height of 0 leaves
    // bottom at 20.
    EXPECT_EQ(TqzTypes::StrToFloatRectLTWH("10,20,5,0"), (TRelRect { 10, 20, 14, 20, 5, 0 }));
    EXPECT_EQ(
        TqzTypes::FloatRectToAdvRect(TRelRect { 0.5, 1.5, 99, 99, 2.5, 0 }), (TAdvRect { 0, 2, 1, 2, 2, 0 }));
    EXPECT_EQ(TqzTypes::AdvRectToStr(TqzTypes::AdvRect(-1, 2, 3, 4)), QByteArray("-1,2,3,4"));
    // Width counts both edges: 3 - (-1) + 1 = 5.
    EXPECT_EQ(TqzTypes::AdvRect(-1, 2, 3, 4).Width, 5);
    EXPECT_EQ(TqzTypes::RectToStr(Rect(1, 2, 3, 4)), QByteArray("1,2,3,4"));
    // NaN cannot be rounded to an integer and throws EVariantOverflowError.
    EXPECT_THROW(
        TqzTypes::FloatRectToAdvRect(TRelRect { std::nan(""), 0, 0, 0, 0, 0 }), EVariantOverflowError);
    // Extreme coordinates wrap instead of overflowing.
    EXPECT_EQ(TqzTypes::AdvRect(
                  std::numeric_limits<std::int32_t>::min(), 0, std::numeric_limits<std::int32_t>::max(), 0)
                  .Width,
        0);
}

TEST(qzTypesRect, IntegerReadersByParts)
{
    struct Case {
        const char* text;
        TAdvRect adv;
        TRect rect;
    };
    // StrToAdvRect reads an unreadable or out-of-range part as 0, while StrToRect reads it as -1;
    // an absent part is 0 in both. A $ prefix reads hex ($10 = 16), parts after the fourth are
    // ignored, and the AdvRect size is right - left and bottom - top, for example 0 - 16 = -16.
    const Case cases[] = {
        { "1,x,3", { 1, 0, 3, 0, 2, 0 }, { 1, -1, 3, 0 } },
        { "10,20,110,220", { 10, 20, 110, 220, 100, 200 }, { 10, 20, 110, 220 } },
        { "1,2,3,4,5", { 1, 2, 3, 4, 2, 2 }, { 1, 2, 3, 4 } },
        { "1,,3", { 1, 0, 3, 0, 2, 0 }, { 1, -1, 3, 0 } },
        { "$10,-5", { 16, -5, 0, 0, -16, 5 }, { 16, -5, 0, 0 } },
        { "9999999999,1", { 0, 1, 0, 0, 0, -1 }, { -1, 1, 0, 0 } },
        { "", {}, { -1, 0, 0, 0 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TqzTypes::StrToAdvRect(c.text), c.adv);
        EXPECT_EQ(TqzTypes::StrToRect(c.text), c.rect);
    }
    // A single non-zero field, even just Width or a height of 0.5, makes a rectangle non-empty.
    EXPECT_TRUE(TqzTypes::IsRectEmpty(TRect {}));
    EXPECT_FALSE(TqzTypes::IsRectEmpty(Rect(0, 0, 0, 1)));
    EXPECT_TRUE(TqzTypes::IsRectEmpty(TAdvRect {}));
    EXPECT_FALSE(TqzTypes::IsRectEmpty(TAdvRect { 0, 0, 0, 0, 1, 0 }));
    EXPECT_FALSE(TqzTypes::IsRectEmpty(TRelRect { 0, 0, 0, 0, 0, 0.5 }));
}

TEST(qzTypesVariant, NumericConversions)
{
    struct Case {
        const char* name;
        Variant value;
        std::int32_t integer;
        double real;
    };
    // Text accepts a comma as the decimal point, only the first comma counts, leading blanks are
    // skipped and trailing letters end the number. Integer results round half to even: 2.5 to 2,
    // 3.5 to 4, -3.5 to -4. Text True, Null, Empty and a null interface read as 0.
    const Case cases[] = {
        { "text 2,5", Variant("2,5"), 2, 2.5 },
        { "text 3,5", Variant("3,5"), 4, 3.5 },
        { "text with blanks", Variant(" 1,25"), 1, 1.25 },
        { "8-bit text", Variant(QByteArray("-7.5e1")), -75, -75 },
        { "only the first comma", Variant("1,5,5"), 2, 1.5 },
        { "trailing letters", Variant("12a"), 12, 12 },
        { "no digits", Variant("abc"), 0, 0 },
        { "empty text", Variant(""), 0, 0 },
        { "True as text", Variant("True"), 0, 0 },
        { "double 2.5", Variant(2.5), 2, 2.5 },
        { "double -3.5", Variant(-3.5), -4, -3.5 },
        { "currency", Variant(Currency::FromDouble(1.5)), 2, 1.5 },
        { "date", Variant::FromDate(1.5), 2, 1.5 },
        { "true", Variant(true), 1, 1 },
        { "false", Variant(false), 0, 0 },
        { "null", Variant::Null(), 0, 0 },
        { "empty", Variant(), 0, 0 },
        { "byte", Variant(std::uint8_t(200)), 200, 200 },
        { "int64 small", Variant(42LL), 42, 42 },
        { "interface", Variant::FromInterface(varUnknown, nullptr), 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TqzTypes::VarToInteger(c.value), c.integer);
        EXPECT_EQ(TqzTypes::VarToInt64(c.value), c.integer);
        EXPECT_DOUBLE_EQ(TqzTypes::VarToFloat(c.value), c.real);
        EXPECT_EQ(TqzTypes::VarToBoolean(c.value), c.integer != 0);
    }
    // Booleans follow the integer rounding, so 0,4 rounds to 0 and is false, while 0,6 rounds to 1
    // and is true.
    EXPECT_FALSE(TqzTypes::VarToBoolean(Variant("0,4")));
    EXPECT_TRUE(TqzTypes::VarToBoolean(Variant("0,6")));
}

TEST(qzTypesVariant, ValuesBeyondTheResultRaiseOverflow)
{
    struct Case {
        const char* name;
        Variant value;
        bool int32Overflows;
        bool int64Overflows;
    };
    // A value throws once it rounds past the result range. 2147483647.5 rounds to 2^31, one past
    // the int32 maximum, and 2^63 and the unsigned maximum lie past the int64 maximum. NaN,
    // infinity and the text 1e400 throw for both.
    const Case cases[] = {
        { "NaN", Variant(std::nan("")), true, true },
        { "infinity", Variant(std::numeric_limits<double>::infinity()), true, true },
        { "above 32 bits", Variant(3e9), true, false },
        { "2^31 - 0.5 rounds to 2^31", Variant(2147483647.5), true, false },
        { "2^63", Variant(9223372036854775808.0), true, true },
        { "huge text", Variant("1e400"), true, true },
        { "large int64", Variant(5000000000LL), true, false },
        { "unsigned above 2^63 - 1", Variant(std::numeric_limits<unsigned long long>::max()), true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.int32Overflows)
            EXPECT_THROW(TqzTypes::VarToInteger(c.value), EVariantOverflowError);
        else
            EXPECT_NO_THROW(TqzTypes::VarToInteger(c.value));
        if (c.int64Overflows)
            EXPECT_THROW(TqzTypes::VarToInt64(c.value), EVariantOverflowError);
        else
            EXPECT_NO_THROW(TqzTypes::VarToInt64(c.value));
    }
    // -2^63 is exactly the int64 minimum and converts without overflow.
    EXPECT_EQ(TqzTypes::VarToInt64(Variant(-9223372036854775808.0)), std::numeric_limits<Int64>::min());
    EXPECT_EQ(TqzTypes::VarToInt64(Variant(5000000000LL)), 5000000000LL);
}

TEST(qzTypesVariant, TypeTests)
{
    // IsNumericVariant is false for a double but true for an unsigned 64-bit integer, while
    // IsMathVariant accepts a double and a date but not text or a boolean.
    EXPECT_FALSE(TqzTypes::IsNumericVariant(Variant(1.0)));
    EXPECT_TRUE(TqzTypes::IsMathVariant(Variant(1.0)));
    EXPECT_FALSE(TqzTypes::IsMathVariant(Variant("1")));
    EXPECT_TRUE(TqzTypes::IsNumericVariant(Variant(std::uint64_t(1))));
    EXPECT_TRUE(TqzTypes::IsMathVariant(Variant::FromDate(1)));
    EXPECT_FALSE(TqzTypes::IsMathVariant(Variant(true)));

    Variant target(7);
    Variant inner = Variant::ByRef(&target);
    Variant outer = Variant::ByRef(&inner);
    // GetVarType reports the outer reference's own type, while VarIsType and VarToStr follow both
    // references down to the integer 7. An empty type list matches nothing.
    EXPECT_EQ(TqzTypes::GetVarType(outer), varByRef | varVariant);
    EXPECT_TRUE(TqzTypes::VarIsType(outer, { varDouble, varInteger }));
    EXPECT_FALSE(TqzTypes::VarIsType(outer, {}));
    EXPECT_FALSE(TqzTypes::VarIsType(Variant(1), { varDouble }));
    EXPECT_EQ(TqzTypes::VarToStr(outer), "7");
    EXPECT_EQ(TqzTypes::VarToStr(Variant::Null()), "");

    // Empty and Null count as initial, but an empty string does not.
    EXPECT_TRUE(TqzTypes::VarIsInitial(Variant()));
    EXPECT_TRUE(TqzTypes::VarIsInitial(Variant::Null()));
    EXPECT_FALSE(TqzTypes::VarIsInitial(Variant("")));

    EXPECT_EQ(TqzTypes::GetVarTypeFromFieldDataType(qzFDT_Date), 7);
    EXPECT_EQ(TqzTypes::GetVarTypeFromFieldDataType(qzFDT_Float), 5);
    EXPECT_EQ(TqzTypes::GetVarTypeFromFieldDataType(qzFDT_Currency), 6);
    EXPECT_EQ(TqzTypes::GetVarTypeFromFieldDataType(qzFDT_Boolean), 11);
    for (TqzFieldDataType t : { qzFDT_Text, qzFDT_VarChar, qzFDT_Numeric })
        EXPECT_EQ(TqzTypes::GetVarTypeFromFieldDataType(t), 8);
}

TEST(qzTypesVariant, ObjectsAndArrays)
{
    auto obj = std::make_unique<TPersistent>();
    const Variant v = TqzTypes::ObjectToVar(obj.get());
    EXPECT_EQ(v.VarType(), varInt64); // the whole address survives
    EXPECT_EQ(TqzTypes::VarToObject(v), obj.get());
    // A null object survives the round trip as null.
    EXPECT_EQ(TqzTypes::VarToObject(TqzTypes::ObjectToVar(nullptr)), nullptr);

    // One dimension with bounds 1 to 3. VarArrayAsStringArray turns the Null element into an empty
    // string.
    Variant array = VarArrayCreate({ { 1, 3 } }, varVariant);
    array.PutElement({ 1 }, Variant(1));
    array.PutElement({ 2 }, Variant("a"));
    array.PutElement({ 3 }, Variant::Null());
    EXPECT_TRUE(TqzTypes::IsArrayVariant(array));
    EXPECT_EQ(TqzTypes::VarArrayAsStringArray(array), (TWideStringArray { "1", "a", "" }));
    EXPECT_FALSE(TqzTypes::IsArrayVariant(Variant(1)));
    // Both a value that is not an array and a two-dimensional array throw with the message
    // "invalid array dimension".
    for (const Variant& bad : { Variant(1), VarArrayCreate({ { 0, 1 }, { 0, 1 } }, varVariant) }) {
        try {
            TqzTypes::VarArrayAsStringArray(bad);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "invalid array dimension");
        }
    }
}
