/*
 * Reads the cipher settings from the local machine's registry and falls back to a built-in default
 * for each value that cannot be read. ReadSetting gives one text value. Read gathers all of them,
 * turns the keys into bytes of the system code page and splits the two table settings into lists.
 * Get calls Read once, on first use, and keeps that result for the rest of the process.
 */
#include "infrastructure/cipher/qzCipherKeys.h"

#include "foundation/qzRegistry.h"
#include "platform/rtl/CodePages.h"

namespace {

const QString kKey = QStringLiteral("SOFTWARE\\tevra\\System\\Cipher\\");

// Keys are 8-bit texts of the system code page.
QByteArray ReadKey(const QString& Name, const char* Default)
{
    // The registry value and the default go through the same conversion, so a key comes out as
    // code-page bytes whichever of the two supplied it.
    return UnicodeToAnsi(TqzCipherKeys::ReadSetting(Name, QString::fromLatin1(Default)));
}

} // namespace

QString TqzCipherKeys::ReadSetting(const QString& Name, const QString& Default)
{
    try {
        const Variant value = TqzRegistry::GetValue(HKEY_LOCAL_MACHINE, kKey, Name, Variant(Default), false);
        const QString text = VarToStr(value);
        // An existing but empty registry string counts as missing, so no key can be set to the
        // empty text through the registry.
        return text.isEmpty() ? Default : text;
    } catch (const Exception&) {
        // Any failure of the registry read falls back to the default and is not passed on to the
        // caller.
        return Default;
    }
}

TqzCipherKeys TqzCipherKeys::Read()
{
    TqzCipherKeys k;
    k.AccessId = ReadKey(
        QStringLiteral("AccessId"), "qmvtlwpe3k7rxs0fyzgao4u8nhciej5bq2dlw9tvxk6mpr1zoys4fheu8gnakc3jdtw");
    k.LogonKey = ReadKey(QStringLiteral("LogonKey"), "58392017436028797");
    k.PrivateKey = ReadKey(QStringLiteral("PrivateKey"), "71934056122879163501");
    k.MegaKey = ReadKey(QStringLiteral("MegaKey"), "409611827377190352");
    k.ServiceKey = ReadKey(QStringLiteral("ServiceKey"), "62014839952170436");
    k.InternalKey = ReadKey(QStringLiteral("InternalKey"), "31547700289164325");
    k.CommonEncryptionKey = ReadKey(QStringLiteral("CommonEncryptionKey"), "bDhJlNpRtVxZ1a3c");
    k.CommonSecurityKey = ReadKey(QStringLiteral("CommonSecurityKey"),
        "EOo8OmoLwrgj3JL5qv2XgQ5cd6OGyuqx6rOWBhABC8RWLCplL99VxH2i1DOqqro9ATh");
    k.ScriptKey = ReadKey(QStringLiteral("ScriptKey"), "1579449284000385");
    k.RVQEncodingAlphabet = ReadKey(QStringLiteral("RVQEncodingAlphabet"),
        "Krm9U!56=Sj?$EoW3a(;dLy8kMqDC0c:HQG4-BgziXYAPxbJfh*.OZlweT/n)tRpsVFv7uI");
    // Unlike the keys, this table is read as Unicode and each entry is stored as UTF-8, so the
    // four umlaut entries become two bytes each while the rest stay one byte.
    const QString plain = TqzCipherKeys::ReadSetting(QStringLiteral("RVQPlainAlphabet"),
        QStringLiteral(
            "a|b|c|d|e|f|g|h|i|j|k|l|m|n|o|p|q|r|s|t|u|v|w|x|y|z|A|B|C|D|E|F|G|H|I|J|K|L|M|N|O|P|Q|"
            "R|S|T|U|V|W|X|Y|Z|0|1|2|3|4|5|6|7|8|9| |.|,|-|@|\u00e4|\u00f6|\u00fc|\u00df"));
    // The entries keep their order, and QString::split keeps empty parts, so a doubled "|" adds an
    // empty entry rather than being dropped.
    for (const QString& entry : plain.split(u'|'))
        k.RVQPlainAlphabet << entry.toUtf8();
    const QString rows = TqzCipherKeys::ReadSetting(QStringLiteral("RVQShiftRows"),
        QStringLiteral("37462196,14738231,98137395,41651289,45537319,54712992,98751757,88634726,53144523,"
                       "26178197"));
    // Blanks around each row are trimmed, and the rows stay digit texts; they are not turned into
    // numbers.
    for (const QString& row : rows.split(u','))
        k.RVQShiftRows << row.trimmed().toLatin1();
    return k;
}

const TqzCipherKeys& TqzCipherKeys::Get()
{
    // The static is initialised on the first call only, so later registry changes are not seen
    // while the process runs.
    static const TqzCipherKeys keys = Read();
    return keys;
}
