/*
 * Checks the GUID helpers. Two hundred fresh GUIDs must all differ and carry the version-4 and
 * variant marks. Both the braced text form and the 16-byte form must convert back to the same
 * value, and bad text or too few bytes raise EConvertError.
 */
#include "platform/rtl/Guid.h"
#include "platform/rtl/SysUtils.h"

#include <QSet>
#include <gtest/gtest.h>

TEST(Guid, NewGuidsAreRandomVersion4AndRoundTrip)
{
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const TGUID g = CreateGUID();
        const QString text = GUIDToString(g);
        ASSERT_EQ(text.size(), 38);
        // Index 15 of the 38-character braced text is the first digit of the third group, which
        // holds the version.
        EXPECT_EQ(text[15], QChar('4'));
        // Index 20 is the first digit of the fourth group. The RFC 4122 variant requires it to be
        // 8, 9, A or B.
        EXPECT_TRUE(QStringLiteral("89AB").contains(text[20]));
        EXPECT_EQ(StringToGUID(text), g);
        EXPECT_EQ(BytesToGUID(GUIDToBytes(g)), g);
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 200);
}

TEST(Guid, TextAndByteLayout)
{
    const TGUID g = StringToGUID("{00112233-4455-6677-8899-aabbccddeeff}");
    EXPECT_EQ(GUIDToString(g), "{00112233-4455-6677-8899-AABBCCDDEEFF}");
    // The first three groups are stored little-endian in the byte form, so 00112233 comes out as
    // 33221100, while the last eight bytes keep their order.
    EXPECT_EQ(GUIDToBytes(g).toHex(), QByteArray("33221100554477668899aabbccddeeff"));
    for (const char* bad :
        { "", "00112233-4455-6677-8899-aabbccddeeff", "{00112233-4455-6677-8899-aabbccddeefg}",
            "{0011223-44556-6677-8899-aabbccddeeff}", "{+0112233-4455-6677-8899-aabbccddeeff}" }) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(StringToGUID(bad), EConvertError);
    }
    EXPECT_THROW(BytesToGUID("short"), EConvertError);
}
