#pragma once

#include <QString>

// Placeholders of folder and file-name templates.
class TqzStringsPlaceholders {
public:
    TqzStringsPlaceholders() = delete;

    // Text with every placeholder replaced: the date and time in many forms ("%timestamp", "%date",
    // "%yyyy", "%dd", ...) from the clock and the user's locale, "%id" and "%guid", the user
    // ("%username", "%user", "%userprincipal") and the computer ("%computername", "%computer",
    // "%host", "%hostdnsfullqualified"). A placeholder is written all in lower or all in upper case;
    // an upper-case one followed directly by a lower-case letter is left alone ("%Dayname"). Empty
    // UserName and HostName stand for the logon user and the computer.
    static QString CheckDefaultPlaceHolders(
        const QString& Text, const QString& UserName, const QString& HostName);
};
