/*
 * Static helpers of the translation engine, with no state but one constant country table. They map
 * two- and three-letter codes through that table, classify connection strings and turn file stores
 * into ADO strings, build item keys and store paths, and parse paths back into kind and names.
 * They also find or create the XML element that holds one item's text in one language. GetItemPath
 * writes the plural kind names of GetItemTypeLongStr, and SplitPath reads them back through
 * GetItemType, so a path can round-trip.
 */
#include "translation/qzTranslationTools.h"

#include "translation/qzTranslation.h"

#include "foundation/qzStrings.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace {

// One row of the code table; the UTF-16 literals have static storage, so lookups compare through
// QStringView and only build a QString for the row that matches.
struct CountryCode {
    const char16_t* Name;
    const char16_t* Alpha2;
    const char16_t* Alpha3;
    const char16_t* Numeric;
};

// ISO 3166-1 as it stood from 2007 to 2010, plus South Sudan, in the order of the English names.
const CountryCode kCountryCodes[] = {
    { u"Afghanistan", u"AF", u"AFG", u"004" },
    { u"Åland Islands", u"AX", u"ALA", u"248" },
    { u"Albania", u"AL", u"ALB", u"008" },
    { u"Algeria", u"DZ", u"DZA", u"012" },
    { u"American Samoa", u"AS", u"ASM", u"016" },
    { u"Andorra", u"AD", u"AND", u"020" },
    { u"Angola", u"AO", u"AGO", u"024" },
    { u"Anguilla", u"AI", u"AIA", u"660" },
    { u"Antarctica", u"AQ", u"ATA", u"010" },
    { u"Antigua and Barbuda", u"AG", u"ATG", u"028" },
    { u"Argentina", u"AR", u"ARG", u"032" },
    { u"Armenia", u"AM", u"ARM", u"051" },
    { u"Aruba", u"AW", u"ABW", u"533" },
    { u"Australia", u"AU", u"AUS", u"036" },
    { u"Austria", u"AT", u"AUT", u"040" },
    { u"Azerbaijan", u"AZ", u"AZE", u"031" },
    { u"Bahamas", u"BS", u"BHS", u"044" },
    { u"Bahrain", u"BH", u"BHR", u"048" },
    { u"Bangladesh", u"BD", u"BGD", u"050" },
    { u"Barbados", u"BB", u"BRB", u"052" },
    { u"Belarus", u"BY", u"BLR", u"112" },
    { u"Belgium", u"BE", u"BEL", u"056" },
    { u"Belize", u"BZ", u"BLZ", u"084" },
    { u"Benin", u"BJ", u"BEN", u"204" },
    { u"Bermuda", u"BM", u"BMU", u"060" },
    { u"Bhutan", u"BT", u"BTN", u"064" },
    { u"Bolivia, Plurinational State of", u"BO", u"BOL", u"068" },
    { u"Bosnia and Herzegovina", u"BA", u"BIH", u"070" },
    { u"Botswana", u"BW", u"BWA", u"072" },
    { u"Bouvet Island", u"BV", u"BVT", u"074" },
    { u"Brazil", u"BR", u"BRA", u"076" },
    { u"British Indian Ocean Territory", u"IO", u"IOT", u"086" },
    { u"Brunei Darussalam", u"BN", u"BRN", u"096" },
    { u"Bulgaria", u"BG", u"BGR", u"100" },
    { u"Burkina Faso", u"BF", u"BFA", u"854" },
    { u"Burundi", u"BI", u"BDI", u"108" },
    { u"Cambodia", u"KH", u"KHM", u"116" },
    { u"Cameroon", u"CM", u"CMR", u"120" },
    { u"Canada", u"CA", u"CAN", u"124" },
    { u"Cape Verde", u"CV", u"CPV", u"132" },
    { u"Cayman Islands", u"KY", u"CYM", u"136" },
    { u"Central African Republic", u"CF", u"CAF", u"140" },
    { u"Chad", u"TD", u"TCD", u"148" },
    { u"Chile", u"CL", u"CHL", u"152" },
    { u"China", u"CN", u"CHN", u"156" },
    { u"Christmas Island", u"CX", u"CXR", u"162" },
    { u"Cocos (Keeling) Islands", u"CC", u"CCK", u"166" },
    { u"Colombia", u"CO", u"COL", u"170" },
    { u"Comoros", u"KM", u"COM", u"174" },
    { u"Congo", u"CG", u"COG", u"178" },
    { u"Congo, The Democratic Republic of the", u"CD", u"COD", u"180" },
    { u"Cook Islands", u"CK", u"COK", u"184" },
    { u"Costa Rica", u"CR", u"CRI", u"188" },
    { u"Côte d'Ivoire", u"CI", u"CIV", u"384" },
    { u"Croatia", u"HR", u"HRV", u"191" },
    { u"Cuba", u"CU", u"CUB", u"192" },
    { u"Cyprus", u"CY", u"CYP", u"196" },
    { u"Czech Republic", u"CZ", u"CZE", u"203" },
    { u"Denmark", u"DK", u"DNK", u"208" },
    { u"Djibouti", u"DJ", u"DJI", u"262" },
    { u"Dominica", u"DM", u"DMA", u"212" },
    { u"Dominican Republic", u"DO", u"DOM", u"214" },
    { u"Ecuador", u"EC", u"ECU", u"218" },
    { u"Egypt", u"EG", u"EGY", u"818" },
    { u"El Salvador", u"SV", u"SLV", u"222" },
    { u"Equatorial Guinea", u"GQ", u"GNQ", u"226" },
    { u"Eritrea", u"ER", u"ERI", u"232" },
    { u"Estonia", u"EE", u"EST", u"233" },
    { u"Ethiopia", u"ET", u"ETH", u"231" },
    { u"Falkland Islands (Malvinas)", u"FK", u"FLK", u"238" },
    { u"Faroe Islands", u"FO", u"FRO", u"234" },
    { u"Fiji", u"FJ", u"FJI", u"242" },
    { u"Finland", u"FI", u"FIN", u"246" },
    { u"France", u"FR", u"FRA", u"250" },
    { u"French Guiana", u"GF", u"GUF", u"254" },
    { u"French Polynesia", u"PF", u"PYF", u"258" },
    { u"French Southern Territories", u"TF", u"ATF", u"260" },
    { u"Gabon", u"GA", u"GAB", u"266" },
    { u"Gambia", u"GM", u"GMB", u"270" },
    { u"Georgia", u"GE", u"GEO", u"268" },
    { u"Germany", u"DE", u"DEU", u"276" },
    { u"Ghana", u"GH", u"GHA", u"288" },
    { u"Gibraltar", u"GI", u"GIB", u"292" },
    { u"Greece", u"GR", u"GRC", u"300" },
    { u"Greenland", u"GL", u"GRL", u"304" },
    { u"Grenada", u"GD", u"GRD", u"308" },
    { u"Guadeloupe", u"GP", u"GLP", u"312" },
    { u"Guam", u"GU", u"GUM", u"316" },
    { u"Guatemala", u"GT", u"GTM", u"320" },
    { u"Guernsey", u"GG", u"GGY", u"831" },
    { u"Guinea", u"GN", u"GIN", u"324" },
    { u"Guinea-Bissau", u"GW", u"GNB", u"624" },
    { u"Guyana", u"GY", u"GUY", u"328" },
    { u"Haiti", u"HT", u"HTI", u"332" },
    { u"Heard Island and McDonald Islands", u"HM", u"HMD", u"334" },
    { u"Holy See (Vatican City State)", u"VA", u"VAT", u"336" },
    { u"Honduras", u"HN", u"HND", u"340" },
    { u"Hong Kong", u"HK", u"HKG", u"344" },
    { u"Hungary", u"HU", u"HUN", u"348" },
    { u"Iceland", u"IS", u"ISL", u"352" },
    { u"India", u"IN", u"IND", u"356" },
    { u"Indonesia", u"ID", u"IDN", u"360" },
    { u"Iran, Islamic Republic of", u"IR", u"IRN", u"364" },
    { u"Iraq", u"IQ", u"IRQ", u"368" },
    { u"Ireland", u"IE", u"IRL", u"372" },
    { u"Isle of Man", u"IM", u"IMN", u"833" },
    { u"Israel", u"IL", u"ISR", u"376" },
    { u"Italy", u"IT", u"ITA", u"380" },
    { u"Jamaica", u"JM", u"JAM", u"388" },
    { u"Japan", u"JP", u"JPN", u"392" },
    { u"Jersey", u"JE", u"JEY", u"832" },
    { u"Jordan", u"JO", u"JOR", u"400" },
    { u"Kazakhstan", u"KZ", u"KAZ", u"398" },
    { u"Kenya", u"KE", u"KEN", u"404" },
    { u"Kiribati", u"KI", u"KIR", u"296" },
    { u"Korea, Democratic People's Republic of", u"KP", u"PRK", u"408" },
    { u"Korea, Republic of", u"KR", u"KOR", u"410" },
    { u"Kuwait", u"KW", u"KWT", u"414" },
    { u"Kyrgyzstan", u"KG", u"KGZ", u"417" },
    { u"Lao People's Democratic Republic", u"LA", u"LAO", u"418" },
    { u"Latvia", u"LV", u"LVA", u"428" },
    { u"Lebanon", u"LB", u"LBN", u"422" },
    { u"Lesotho", u"LS", u"LSO", u"426" },
    { u"Liberia", u"LR", u"LBR", u"430" },
    { u"Libya", u"LY", u"LBY", u"434" },
    { u"Liechtenstein", u"LI", u"LIE", u"438" },
    { u"Lithuania", u"LT", u"LTU", u"440" },
    { u"Luxembourg", u"LU", u"LUX", u"442" },
    { u"Macao", u"MO", u"MAC", u"446" },
    { u"Macedonia, the Former Yugoslav Republic of", u"MK", u"MKD", u"807" },
    { u"Madagascar", u"MG", u"MDG", u"450" },
    { u"Malawi", u"MW", u"MWI", u"454" },
    { u"Malaysia", u"MY", u"MYS", u"458" },
    { u"Maldives", u"MV", u"MDV", u"462" },
    { u"Mali", u"ML", u"MLI", u"466" },
    { u"Malta", u"MT", u"MLT", u"470" },
    { u"Marshall Islands", u"MH", u"MHL", u"584" },
    { u"Martinique", u"MQ", u"MTQ", u"474" },
    { u"Mauritania", u"MR", u"MRT", u"478" },
    { u"Mauritius", u"MU", u"MUS", u"480" },
    { u"Mayotte", u"YT", u"MYT", u"175" },
    { u"Mexico", u"MX", u"MEX", u"484" },
    { u"Micronesia, Federated States of", u"FM", u"FSM", u"583" },
    { u"Moldova, Republic of", u"MD", u"MDA", u"498" },
    { u"Monaco", u"MC", u"MCO", u"492" },
    { u"Mongolia", u"MN", u"MNG", u"496" },
    { u"Montenegro", u"ME", u"MNE", u"499" },
    { u"Montserrat", u"MS", u"MSR", u"500" },
    { u"Morocco", u"MA", u"MAR", u"504" },
    { u"Mozambique", u"MZ", u"MOZ", u"508" },
    { u"Myanmar", u"MM", u"MMR", u"104" },
    { u"Namibia", u"NA", u"NAM", u"516" },
    { u"Nauru", u"NR", u"NRU", u"520" },
    { u"Nepal", u"NP", u"NPL", u"524" },
    { u"Netherlands", u"NL", u"NLD", u"528" },
    { u"Netherlands Antilles", u"AN", u"ANT", u"530" },
    { u"New Caledonia", u"NC", u"NCL", u"540" },
    { u"New Zealand", u"NZ", u"NZL", u"554" },
    { u"Nicaragua", u"NI", u"NIC", u"558" },
    { u"Niger", u"NE", u"NER", u"562" },
    { u"Nigeria", u"NG", u"NGA", u"566" },
    { u"Niue", u"NU", u"NIU", u"570" },
    { u"Norfolk Island", u"NF", u"NFK", u"574" },
    { u"Northern Mariana Islands", u"MP", u"MNP", u"580" },
    { u"Norway", u"NO", u"NOR", u"578" },
    { u"Oman", u"OM", u"OMN", u"512" },
    { u"Pakistan", u"PK", u"PAK", u"586" },
    { u"Palau", u"PW", u"PLW", u"585" },
    { u"Palestinian Territory, Occupied", u"PS", u"PSE", u"275" },
    { u"Panama", u"PA", u"PAN", u"591" },
    { u"Papua New Guinea", u"PG", u"PNG", u"598" },
    { u"Paraguay", u"PY", u"PRY", u"600" },
    { u"Peru", u"PE", u"PER", u"604" },
    { u"Philippines", u"PH", u"PHL", u"608" },
    { u"Pitcairn", u"PN", u"PCN", u"612" },
    { u"Poland", u"PL", u"POL", u"616" },
    { u"Portugal", u"PT", u"PRT", u"620" },
    { u"Puerto Rico", u"PR", u"PRI", u"630" },
    { u"Qatar", u"QA", u"QAT", u"634" },
    { u"Réunion", u"RE", u"REU", u"638" },
    { u"Romania", u"RO", u"ROU", u"642" },
    { u"Russian Federation", u"RU", u"RUS", u"643" },
    { u"Rwanda", u"RW", u"RWA", u"646" },
    { u"Saint Barthélemy", u"BL", u"BLM", u"652" },
    { u"Saint Helena", u"SH", u"SHN", u"654" },
    { u"Saint Kitts and Nevis", u"KN", u"KNA", u"659" },
    { u"Saint Lucia", u"LC", u"LCA", u"662" },
    { u"Saint Martin (French part)", u"MF", u"MAF", u"663" },
    { u"Saint Pierre and Miquelon", u"PM", u"SPM", u"666" },
    { u"Saint Vincent and the Grenadines", u"VC", u"VCT", u"670" },
    { u"Samoa", u"WS", u"WSM", u"882" },
    { u"San Marino", u"SM", u"SMR", u"674" },
    { u"Sao Tome and Principe", u"ST", u"STP", u"678" },
    { u"Saudi Arabia", u"SA", u"SAU", u"682" },
    { u"Senegal", u"SN", u"SEN", u"686" },
    { u"Serbia", u"RS", u"SRB", u"688" },
    { u"Seychelles", u"SC", u"SYC", u"690" },
    { u"Sierra Leone", u"SL", u"SLE", u"694" },
    { u"Singapore", u"SG", u"SGP", u"702" },
    { u"Slovakia", u"SK", u"SVK", u"703" },
    { u"Slovenia", u"SI", u"SVN", u"705" },
    { u"Solomon Islands", u"SB", u"SLB", u"090" },
    { u"Somalia", u"SO", u"SOM", u"706" },
    { u"South Africa", u"ZA", u"ZAF", u"710" },
    { u"South Georgia and the South Sandwich Islands", u"GS", u"SGS", u"239" },
    { u"South Sudan", u"SS", u"SSD", u"728" },
    { u"Spain", u"ES", u"ESP", u"724" },
    { u"Sri Lanka", u"LK", u"LKA", u"144" },
    { u"Sudan", u"SD", u"SDN", u"736" },
    { u"Suriname", u"SR", u"SUR", u"740" },
    { u"Svalbard and Jan Mayen", u"SJ", u"SJM", u"744" },
    { u"Swaziland", u"SZ", u"SWZ", u"748" },
    { u"Sweden", u"SE", u"SWE", u"752" },
    { u"Switzerland", u"CH", u"CHE", u"756" },
    { u"Syrian Arab Republic", u"SY", u"SYR", u"760" },
    { u"Taiwan, Province of China", u"TW", u"TWN", u"158" },
    { u"Tajikistan", u"TJ", u"TJK", u"762" },
    { u"Tanzania, United Republic of", u"TZ", u"TZA", u"834" },
    { u"Thailand", u"TH", u"THA", u"764" },
    { u"Timor-Leste", u"TL", u"TLS", u"626" },
    { u"Togo", u"TG", u"TGO", u"768" },
    { u"Tokelau", u"TK", u"TKL", u"772" },
    { u"Tonga", u"TO", u"TON", u"776" },
    { u"Trinidad and Tobago", u"TT", u"TTO", u"780" },
    { u"Tunisia", u"TN", u"TUN", u"788" },
    { u"Turkey", u"TR", u"TUR", u"792" },
    { u"Turkmenistan", u"TM", u"TKM", u"795" },
    { u"Turks and Caicos Islands", u"TC", u"TCA", u"796" },
    { u"Tuvalu", u"TV", u"TUV", u"798" },
    { u"Uganda", u"UG", u"UGA", u"800" },
    { u"Ukraine", u"UA", u"UKR", u"804" },
    { u"United Arab Emirates", u"AE", u"ARE", u"784" },
    { u"United Kingdom", u"GB", u"GBR", u"826" },
    { u"United States", u"US", u"USA", u"840" },
    { u"United States Minor Outlying Islands", u"UM", u"UMI", u"581" },
    { u"Uruguay", u"UY", u"URY", u"858" },
    { u"Uzbekistan", u"UZ", u"UZB", u"860" },
    { u"Vanuatu", u"VU", u"VUT", u"548" },
    { u"Venezuela, Bolivarian Republic of", u"VE", u"VEN", u"862" },
    { u"Viet Nam", u"VN", u"VNM", u"704" },
    { u"Virgin Islands, British", u"VG", u"VGB", u"092" },
    { u"Virgin Islands, U.S.", u"VI", u"VIR", u"850" },
    { u"Wallis and Futuna", u"WF", u"WLF", u"876" },
    { u"Western Sahara", u"EH", u"ESH", u"732" },
    { u"Yemen", u"YE", u"YEM", u"887" },
    { u"Zambia", u"ZM", u"ZMB", u"894" },
    { u"Zimbabwe", u"ZW", u"ZWE", u"716" },
};

// Derived from the array, so the count follows the table; the static_assert makes any added or
// removed row a compile error until 247 is changed too.
constexpr int kCountryCount = sizeof(kCountryCodes) / sizeof(kCountryCodes[0]);
static_assert(kCountryCount == 247);

// Whether the program file is a 32-bit executable, read from its ELF or PE header. Anything that
// cannot be read counts as not 32-bit.
bool ProgramIs32Bit()
{
    // The running program's own file, so the check looks at the executable and not at a configured
    // path.
    QFile file(QStringLiteral("/proc/self/exe"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Only the first 4096 bytes are read, so both headers must lie inside them; a PE signature
    // further in makes the result false.
    const QByteArray head = file.read(4096);
    if (head.size() >= 5
        && head.startsWith("\x7F"
                           "ELF"))
        return head[4] == 1; // ELFCLASS32
    // The four bytes at 0x3C are put together little-endian as the offset of the "PE\0\0"
    // signature. The machine field is the two bytes right after that signature, also
    // little-endian. pe + 6 keeps both the signature and that field inside the bytes read.
    if (head.size() >= 0x40 && head.startsWith("MZ")) {
        const auto u8 = [&](int i) { return quint32(static_cast<unsigned char>(head[i])); };
        const quint32 pe = u8(0x3C) | (u8(0x3D) << 8) | (u8(0x3E) << 16) | (u8(0x3F) << 24);
        if (pe + 6 <= quint32(head.size()) && std::memcmp(head.constData() + pe, "PE\0\0", 4) == 0)
            return (u8(int(pe) + 4) | (u8(int(pe) + 5) << 8)) == 0x014C; // IMAGE_FILE_MACHINE_I386
    }
    return false;
}

// The extension of the file name, from its last dot, or empty.
QString FileExtension(const QString& path)
{
    // Scans backwards so that the last dot wins: "lang.v2.xml" gives ".xml". Meeting a separator
    // first stops the scan, so "C:\dir.v2\file" gives an empty string rather than ".v2\file". The
    // dot is part of the result.
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        const QChar c = path[i];
        if (c == u'.')
            return path.mid(i);
        if (c == u'\\' || c == u'/' || c == u':')
            break;
    }
    return QString();
}

} // namespace

// "de" gives "DE"; "deu" is looked up and gives "DE"; "german" has another length and gives "EN";
// a three-letter code that is in no row gives an empty string. The table is searched linearly and
// the first matching row wins.
QString TqzTranslationTools::GetLanguageISO2Code(const QString& Code)
{
    const QString code = UpperCaseW(Code);
    if (code.size() == 2)
        return code;
    if (code.size() != 3)
        return QStringLiteral("EN");
    for (const CountryCode& row : kCountryCodes)
        if (code == QStringView(row.Alpha3))
            return QStringView(row.Alpha2).toString();
    return QString();
}

// The mirror of GetLanguageISO2Code: "DE" gives "DEU", "ENG" comes back as it is, any length other
// than two or three gives "ENG", and an unlisted pair gives an empty string.
QString TqzTranslationTools::GetLanguageISO3Code(const QString& Code)
{
    const QString code = UpperCaseW(Code);
    if (code.size() == 3)
        return code;
    if (code.size() != 2)
        return QStringLiteral("ENG");
    for (const CountryCode& row : kCountryCodes)
        if (code == QStringView(row.Alpha2))
            return QStringView(row.Alpha3).toString();
    return QString();
}

TqzTranslationConnectionType TqzTranslationTools::GetConnectionType(const QString& ConnectionString)
{
    // Upper-casing first makes every test below ignore case, so "t4" is a T4 store and ".MDB"
    // matches like ".mdb".
    const QString s = UpperCaseW(ConnectionString);
    // On this platform an absolute path begins with "/" as well.
    const bool isPath
        = s.startsWith(QStringLiteral("\\\\")) || s.startsWith(u'/') || s.indexOf(QStringLiteral(":\\")) == 1;
    // Only path-like strings are judged by extension, e.g. "C:\DATA\LANG.TVDX" has ":\" at index 1
    // and gives ".tvdx", so XML. A path with any other extension, or with none, is Unknown and is
    // not tried as a database string.
    if (isPath) {
        const QString ext = LowerCaseW(FileExtension(s));
        if (ext == u".tvd" || ext == u".mdb")
            return qzTCT_MDB;
        if (ext == u".tvdx" || ext == u".xml")
            return qzTCT_XML;
        return qzTCT_Unknown;
    }
    if (s.startsWith(QStringLiteral("PROVIDER=")) || s.startsWith(QStringLiteral("FILE NAME=")))
        return qzTCT_Database;
    if (s == u"T4")
        return qzTCT_T4;
    return qzTCT_Unknown;
}

QString TqzTranslationTools::GetConnectionString(const QString& ConnectionString)
{
    // MDB and XML files are both path-like, but only MDB needs a provider; XML and database
    // strings pass through unchanged. T4 and Unknown raise, so callers must route the T4 store
    // elsewhere before calling.
    switch (GetConnectionType(ConnectionString)) {
    case qzTCT_MDB:
        // The caller's string is wrapped as it was given, not upper-cased. The provider is chosen
        // by the bitness of the running program, e.g. "/data/lang.mdb" becomes "Provider=…;Data
        // Source=/data/lang.mdb;Persist Security Info=False".
        return (ProgramIs32Bit() ? QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=")
                                 : QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source="))
            + ConnectionString + QStringLiteral(";Persist Security Info=False");
    case qzTCT_Database:
    case qzTCT_XML:
        return ConnectionString;
    default:
        throw Exception(QStringLiteral("unknwon connection type"));
    }
}

QString TqzTranslationTools::GetDefaultConnectionString()
{
    // section(u'/', 0, -2) keeps everything before the last "/", e.g. "/opt/app/bin/prog" gives
    // "/opt/app/bin". canonicalFilePath resolves the link and gives an empty string when the
    // target does not exist; the folder is then empty and the result is "/qzlanguage.xml".
    const QString folder
        = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
    return folder + QStringLiteral("/qzlanguage.xml");
}

QString TqzTranslationTools::GetRootControlName(const QString& Name)
{
    // p is read as a 1-based position of the last underscore, with 0 meaning none. mid(p) is the
    // text after it and left(p - 1) the text before it. "Button_12" gives p = 7, "12" is numeric,
    // so the result is "BUTTON"; "Edit_A" keeps its suffix and gives "EDIT_A".
    const int p = TqzStrings::RightPosWL(QStringLiteral("_"), Name);
    if (p > 0 && TqzStrings::IsNumeric(Name.mid(p), false, false))
        return UpperCaseW(Name.left(p - 1));
    return UpperCaseW(Name);
}

TqzTranslationItemType TqzTranslationTools::GetItemType(const QString& ItemType)
{
    // The one-letter kinds as stored, without upper-casing a copy.
    if (ItemType.size() == 1)
        switch (ItemType.front().unicode()) {
        case u'C':
        case u'c':
            return qzLIT_Component;
        case u'I':
        case u'i':
            return qzLIT_Item;
        case u'M':
        case u'm':
            return qzLIT_Message;
        default:
            break;
        }
    // Long forms are compared after upper-casing, so "components", "Controls" and "ITEM" are
    // accepted. The plural forms are what GetItemTypeLongStr writes into store paths.
    const QString s = UpperCaseW(ItemType);
    if (s == u"C" || s == u"COMPONENT" || s == u"COMPONENTS" || s == u"CONTROLS")
        return qzLIT_Component;
    if (s == u"I" || s == u"ITEM" || s == u"ITEMS")
        return qzLIT_Item;
    if (s == u"M" || s == u"MESSAGE" || s == u"MESSAGES")
        return qzLIT_Message;
    return qzLIT_Unknown;
}

QString TqzTranslationTools::GetItemTypeStr(TqzTranslationItemType ItemType)
{
    // The one-letter form read back by GetItemType; Unknown gives an empty string, which
    // GetItemType maps back to Unknown.
    switch (ItemType) {
    case qzLIT_Component:
        return QStringLiteral("C");
    case qzLIT_Item:
        return QStringLiteral("I");
    case qzLIT_Message:
        return QStringLiteral("M");
    default:
        return QString();
    }
}

QString TqzTranslationTools::GetItemTypeLongStr(TqzTranslationItemType ItemType, bool PluralStr)
{
    // Unknown returns empty at once, without the plural "s". Paths built from it then carry an
    // empty kind segment, which GetItemType reads back as Unknown.
    QString word;
    switch (ItemType) {
    case qzLIT_Component:
        word = QStringLiteral("Component");
        break;
    case qzLIT_Item:
        word = QStringLiteral("Item");
        break;
    case qzLIT_Message:
        word = QStringLiteral("Message");
        break;
    default:
        return QString();
    }
    return PluralStr ? word + u's' : word;
}

QString TqzTranslationTools::PrepareItemName(const QString& ItemName)
{
    // The same trim, blank-replacement and upper-casing that GetItemKey applies to the joined key,
    // so a single name prepared here compares like the last part of a key.
    return UpperCaseW(TqzStrings::BlanksToUnderScore(Trim(ItemName)));
}

QString TqzTranslationTools::GetItemKey(const QString& Form, const QString& ClassName, const QString& Control)
{
    // Only the form and class are trimmed before the emptiness tests, so a blank form adds no dot.
    // Form "frmMain", class "TButton" and control "btnOk" give "FRMMAIN.TBUTTON.BTNOK". An empty
    // form and class leave only "BTNOK".
    const QString form = Trim(Form);
    const QString className = Trim(ClassName);
    QString key = form;
    if (!form.isEmpty())
        key += u'.';
    key += className;
    if (!className.isEmpty())
        key += u'.';
    key += Trim(Control);
    return UpperCaseW(TqzStrings::BlanksToUnderScore(key));
}

QString TqzTranslationTools::GetItemKey(const TqzTranslationItem& Item)
{
    return GetItemKey(Item.Form, Item.ClassName, Item.Control);
}

QString TqzTranslationTools::GetItemPath(const TqzTranslationItem& Item)
{
    // Unlike the keys, the names are neither trimmed, upper-cased nor encoded. A component gives
    // "/Components/frmMain/TButton/btnOk" and a message "Msg1" gives "/Messages/Msg1". A "/"
    // inside a name here adds a path segment, so SplitPath would not read that path back.
    QString path = u'/' + GetItemTypeLongStr(Item.ItemType, true);
    if (Item.ItemType == qzLIT_Component)
        path += u'/' + Item.Form + u'/' + Item.ClassName;
    return path + u'/' + Item.Control;
}

TqzTranslationItem TqzTranslationTools::GetNewTranslationItem()
{
    return TqzTranslationItem {};
}

bool TqzTranslationTools::SplitPath(const QString& Path, TqzTranslationItemType& ItemType, QString& Form,
    QString& ClassName, QString& Control)
{
    // The outputs are cleared first, so on a false result or a partly matching path the caller
    // never sees values from an earlier call.
    ItemType = qzLIT_Unknown;
    Form.clear();
    ClassName.clear();
    Control.clear();
    // The leading "/" is optional, so "/Items/x" and "Items/x" split alike into two parts.
    const QString rest = Path.startsWith(u'/') ? Path.mid(1) : Path;
    TStringList parts;
    TqzStrings::SplitStringW(rest, QStringLiteral("/"), &parts);
    // Fewer than two parts is the only false result. An unknown kind, or a component without
    // exactly four parts, still returns true with empty names. A trailing "/" would add a fifth
    // part, which is why the T4 load strips it first.
    if (parts.Count() < 2)
        return false;
    ItemType = GetItemType(parts[0]);
    if (ItemType == qzLIT_Component) {
        if (parts.Count() == 4) {
            Form = parts[1];
            ClassName = parts[2];
            Control = parts[3];
        }
    } else if (ItemType == qzLIT_Item || ItemType == qzLIT_Message) {
        // Items and messages take only their second part as the control; further parts are
        // ignored.
        Control = parts[1];
    }
    return true;
}

IXMLNode TqzTranslationTools::GetXMLNode(const IXMLDocument& XMLDoc, const TqzTranslation& Translation,
    const TqzTranslationItem& Item, bool& NewNode)
{
    NewNode = false;
    // Every name is trimmed and upper-cased, so elements match regardless of the case stored in
    // the item. The last element is the translation's two-letter language, so each language of an
    // item has its own leaf.
    QStringList path { QStringLiteral("qzTranslation"), QStringLiteral("Applications"),
        UpperCaseW(Trim(Translation.Application())), GetItemTypeLongStr(Item.ItemType, true) };
    if (Item.ItemType == qzLIT_Component)
        path << UpperCaseW(Trim(Item.Form)) << UpperCaseW(Trim(Item.ClassName));
    path << UpperCaseW(Trim(Item.Control)) << UpperCaseW(Trim(Translation.LanguageCodeISO2()));

    IXMLNode node = XMLDoc.Node();
    // Walks down from the document node one name at a time and appends a missing element in place.
    // Once one element is created, every deeper one is new too, so NewNode is true whenever the
    // leaf did not already exist.
    for (const QString& name : path) {
        IXMLNode child = node.ChildNodes().FindNode(name);
        if (!child) {
            child = node.AddChild(name);
            NewNode = true;
        }
        node = child;
    }
    return node;
}
