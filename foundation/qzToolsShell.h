#pragma once

#include "platform/rtl/Variant.h"

#include <QString>

// TqzTools: message box and shell open.
class TqzToolsShell {
public:
    TqzToolsShell() = delete;

    // The standard information box (application title as caption, one OK button) showing the
    // value as text; always True.
    static bool ShowMessage(const Variant& MessageText);
    // Opens a document or URL with the desktop's opener. An empty (or all-blank) command gives
    // False; with IsUrl the command is cut at its first blank and must begin with "http://" or
    // "https://" (any case), else Exception "invalid url" is raised. ShowCmd is the window-show
    // hint of the caller; the desktop decides how the opened program shows itself.
    static bool ShellExecute(const QString& ShellCommand, unsigned short ShowCmd, bool IsUrl);
};
