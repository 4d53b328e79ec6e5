#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

// Program files: the headers of Windows (PE) and Linux (ELF) executables and the version block of
// Windows program files. Every read is checked against the file's size.

// True for a 64-bit program: a PE file whose machine is not i386, or an ELF file of class 64.
// Raises Exception "Invalid executable" for anything else and EInOutError when the file cannot be
// read far enough.
bool ExecutableIs64Bit(const QString& FileName);

// A version block: the fixed numbers, the language and code page pairs and the string tables
// (keyed by the eight hexadecimal digits of language and code page, upper case).
struct TVersionResource {
    std::uint32_t FileVersionMS = 0;
    std::uint32_t FileVersionLS = 0;
    std::uint32_t ProductVersionMS = 0;
    std::uint32_t ProductVersionLS = 0;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> Translations;
    std::map<QString, std::map<QString, QString>> StringTables;
};

// The string Name of the string table of the block's first language and code page, trimmed; "" when
// the block has no such string.
QString VersionResourceString(const TVersionResource& Resource, const QString& Name);

// Reads the version block of a PE file; False when the file has none or it is damaged.
bool ReadPEVersionResource(const QString& FileName, TVersionResource& Resource);

// Parses a version block as it stands in a resource; False when it is damaged.
bool ParseVersionBlock(const QByteArray& Block, TVersionResource& Resource);

// Changes to a version block that keep its size: the fixed numbers, and named strings of the string
// tables listed under its translations, each written into the slot of its old value (cut to the old
// value's length; strings that do not exist are not added).
struct TVersionBlockChange {
    bool SetFileVersion = false;
    std::uint32_t FileVersionMS = 0;
    std::uint32_t FileVersionLS = 0;
    bool SetProductVersion = false;
    std::uint32_t ProductVersionMS = 0;
    std::uint32_t ProductVersionLS = 0;
    std::vector<std::pair<QString, QString>> Strings;
};

// False, with Block unchanged, when it is damaged or has no fixed part to change.
bool ChangeVersionBlock(QByteArray& Block, const TVersionBlockChange& Change);

// Changes the version block of a PE file in place; the file is replaced through a temporary file and
// stays as it was when anything fails.
bool ChangePEVersionResource(const QString& FileName, const TVersionBlockChange& Change);

// The version information compiled into our own programs.
const TVersionResource& OwnVersionResource();

// The version block of a file: our own program answers with the compiled-in one, a Windows program
// file with its resource. False when there is none.
bool ReadVersionResource(const QString& FileName, TVersionResource& Resource);
