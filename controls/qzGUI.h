#pragma once

#include "platform/vcl/Graphics.h"

#include <QString>

class TForm;
class TCustomForm;
class TListView;
class TTntListView;
class TMenuItem;
class TStringGrid;
class TDBGrid;

// A parsed window placement.
struct TqzFormRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    int Monitor = 0;
    bool Maximize = false;
};

enum TqzVisibleStatus { vsHidden, vsVisible, vsPartVisible };

// GUI helpers: window placement and column-width strings, monitors, menu sorting, key state.
class TqzGUI final {
public:
    TqzGUI() = delete;

    static bool CtrlPressed();
    static bool ShiftPressed();

    // "MAX," and the monitor number for a maximised form, else left, top, width, height and
    // monitor number joined by ",".
    static QString GetWindowSizeString(TCustomForm* Form);
    // Applies a placement string; a string that does not fit the monitors gives the default
    // placement. Always True; Monitor is not used.
    static bool SetWindowSizeString(TCustomForm* Form, const QString& Size, int Monitor = 0);

    // Column widths joined by ",".
    static QString GetListviewColumnString(TListView* ListView);
    static QString GetListviewColumnString(TTntListView* ListView);
    // Part i sets the width of column i; unreadable parts are -1, empty ones 0 (the Unicode list
    // view raises widths below 1 to 1). Always True.
    static bool SetListviewColumnString(TListView* ListView, const QString& Size);
    static bool SetListviewColumnString(TTntListView* ListView, const QString& Size);
    // The same for a string grid's columns and a database grid's columns.
    static QString GetStringgridColumnString(TStringGrid* StringGrid);
    static bool SetStringgridColumnString(TStringGrid* StringGrid, const QString& Size);
    static QString GetDbGridColumnString(TDBGrid* DbGrid);
    static bool SetDbGridColumnString(TDBGrid* DbGrid, const QString& Size);

    // Positions in the screen's monitor list; the primary monitor when none fits.
    static int GetPrimaryMonitorId();
    static int GetMonitorId(int MonitorNum);
    static TRect GetMonitorRect(int MonitorNum);

    static bool GetFormVisibleStatus(TCustomForm* Form, TqzVisibleStatus& VisibleStatus);
    static bool IsFormOnMonitor(TCustomForm* Form, const TqzFormRect& Size);
    static int GetFormMonitor(TCustomForm* Form);

    // Exchange sort of the sub-entries from StartIndex on by caption (accelerator markers
    // dropped, case folded); returns the number of exchanges.
    static int SortMenuItems(TMenuItem* MenuItem, int StartIndex);
};
