#pragma once

#include "platform/rtl/Classes.h"

#include <QString>

// Tools over the platform's string lists: object and value look-ups, replacing and deleting by
// names, values or whole lines, and joining lines. The element a tool works on is "NAMES" (the
// text before the first "="), "VALUE" (the text after it) or anything else for the whole line.
class TqzStringLists final {
public:
    TqzStringLists() = delete;

    static void* GetObjectByNameFromStringList(const QString& Key, const TStrings& StringList);
    // Index of the first (with Inverse the last) line whose value equals SearchString; -1 for none.
    static int FindValueInStringList(const QString& SearchString, const TStrings& StringList, bool TrimBefore,
        bool IgnoreCase, bool Inverse);

    static TStrings& ReplaceInWideStringList(TStrings& StringList, const QString& SearchFlag,
        const QString& ReplaceFlag, bool IgnoreCase, bool WholeWord, const QString& StringListElement);
    static TStrings& ReplaceInStringList(TStrings& StringList, const QString& SearchFlag,
        const QString& ReplaceFlag, bool IgnoreCase, bool WholeWord, const QString& StringListElement);

    // Deletes the lines whose element matches SearchFlag (equal with WholeWord, containing it without).
    static TStrings& DeleteWhenEqualsInWideStringList(TStrings& StringList, const QString& SearchFlag,
        bool IgnoreCase, bool WholeWord, const QString& StringListElement);
    static TStrings& DeleteWhenEqualsInStringList(TStrings& StringList, const QString& SearchFlag,
        bool IgnoreCase, bool WholeWord, const QString& StringListElement);
    // Keeps only the lines whose element matches one entry of the comma list.
    static TStrings& DeleteWhenNotEqualsInStringList(TStrings& StringList,
        const QString& SearchFlagCommaSeparated, bool IgnoreCase, bool WholeWord,
        const QString& StringListElement);

    // Lines BeginIndex to EndIndex (both included), each followed by CR LF when WithCRLF.
    static QString AddValues(const TStrings& List, int BeginIndex, int EndIndex, bool WithCRLF);
    static QString GetCompleteContentWithoutCRLFAtEnd(const TStrings& StringList);
};
