/*
 * Saves and restores window placements and column widths as comma-separated texts, and works out
 * which monitor a point or form belongs to. ReadParts turns a stored text into integers for every
 * setter, and the getters write the same comma-joined form back. Monitors are addressed two ways:
 * by position in the screen's monitor list (GetPrimaryMonitorId, GetMonitorId, MonitorIndexAt) and
 * by their MonitorNum, which the placement strings store. GetMonitorId maps a MonitorNum to a list
 * position. SetWindowSizeString relies on IsFormOnMonitor, which in turn uses MonitorIndexAt, to
 * choose between the stored bounds and a default placement.
 */
#include "controls/qzGUI.h"

#include "foundation/qzConversion.h"
#include "foundation/qzStringsCore.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/DBGrids.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/TntControls.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <climits>
#include <vector>

namespace {

int ToInt(const QString& Part)
{
    // Gives -1 both where StrToInt falls back to the default passed to it and for a value outside
    // int's range, so an oversized number never wraps into an unrelated width.
    const Int64 v = TqzConversion::StrToInt(Part, -1);
    return (v > INT_MAX || v < INT_MIN) ? -1 : static_cast<int>(v);
}

// The parts of a comma list: a "," is appended when missing and every text before a "," is read.
std::vector<int> ReadParts(QString S)
{
    std::vector<int> parts;
    if (S.isEmpty())
        return parts;
    // For example, "5,,7" becomes "5,,7," and yields 5, the value of the empty text, then 7. "5,"
    // already ends in a comma and yields only 5.
    if (!S.endsWith(u','))
        S += u',';
    qsizetype pos;
    while ((pos = S.indexOf(u',')) >= 0) {
        parts.push_back(ToInt(S.left(pos)));
        // Dropping the part just read, with its comma, lets indexOf find the next separator from
        // the start each pass. The loop ends once the appended comma is consumed.
        S.remove(0, pos + 1);
    }
    return parts;
}

int MonitorCount()
{
    // Zero when there is no Screen object, which makes every monitor loop in this file do nothing.
    return Screen ? Screen->MonitorCount() : 0;
}

// Windows' "nearest monitor" rule: the monitor holding the point, else the closest one.
int MonitorIndexAt(int X, int Y)
{
    int best = -1;
    long long bestDistance = LLONG_MAX;
    for (int i = 0; i < MonitorCount(); ++i) {
        const TMonitorInfo m = Screen->Monitors(i);
        // dx and dy are the gaps to the monitor's nearest column and row, zero inside it. The last
        // column is Left + Width - 1 because Width counts columns. For example, Left 0, Width 1920
        // and X 2000 give dx 2000 - 1919 = 81.
        const long long dx
            = X < m.Left ? m.Left - X : (X >= m.Left + m.Width ? X - (m.Left + m.Width - 1) : 0);
        const long long dy = Y < m.Top ? m.Top - Y : (Y >= m.Top + m.Height ? Y - (m.Top + m.Height - 1) : 0);
        // The squared distance is enough for comparing, and it stays exact in long long.
        const long long d = dx * dx + dy * dy;
        // The strict comparison keeps the earlier monitor on a tie, so a point inside overlapping
        // monitors goes to the first one listed.
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    // best stays -1 only when there are no monitors, and then the primary lookup gives 0.
    return best < 0 ? TqzGUI::GetPrimaryMonitorId() : best;
}

int MonitorNumAt(int X, int Y)
{
    if (MonitorCount() == 0)
        return 0;
    // Returns the monitor's MonitorNum, not its position in the list.
    return Screen->Monitors(MonitorIndexAt(X, Y)).MonitorNum;
}

// Drops each single "&" accelerator marker and turns a doubled one into a literal "&". "Save &As"
// gives "Save As", "R&&D" gives "R&D", and a trailing lone "&" is dropped.
QString StripHotkey(const QString& Caption)
{
    QString out;
    for (qsizetype i = 0; i < Caption.size(); ++i) {
        if (Caption[i] == u'&') {
            if (i + 1 < Caption.size() && Caption[i + 1] == u'&') {
                out += u'&';
                ++i;
            }
            continue;
        }
        out += Caption[i];
    }
    return out;
}

QString ColumnString(TListView* ListView)
{
    QStringList widths;
    if (ListView)
        for (int i = 0; i < ListView->Columns()->Count(); ++i)
            widths << QString::number(ListView->Columns()->Items(i)->Width());
    // An absent list view gives the empty text, as does a list view with no columns.
    return widths.join(u',');
}

void ApplyColumnString(TListView* ListView, const QString& Size, int MinWidth)
{
    if (!ListView || Size.isEmpty())
        return;
    const std::vector<int> parts = ReadParts(Size);
    // Parts beyond the last column are ignored, and columns beyond the last part keep their width.
    for (size_t i = 0; i < parts.size(); ++i) {
        if (static_cast<int>(i) >= ListView->Columns()->Count())
            break;
        try {
            // MinWidth raises smaller parts. The INT_MIN passed by the VCL list view overload
            // leaves every value as read, -1 included.
            ListView->Columns()->Items(static_cast<int>(i))->SetWidth(std::max(parts[i], MinWidth));
        } catch (...) {
            // One column that refuses its width does not stop the others.
        }
    }
}

} // namespace

bool TqzGUI::CtrlPressed()
{
    // queryKeyboardModifiers asks the window system for the state at the time of the call, so this
    // also works outside the handling of a key event.
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

bool TqzGUI::ShiftPressed()
{
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

QString TqzGUI::GetWindowSizeString(TCustomForm* Form)
{
    if (!Form)
        return {};
    int num = 0;
    if (MonitorCount() > 0) {
        // The monitor is taken from the whole form rectangle, and it stays 0 when there are no
        // monitors. Example results are "10,20,800,600,1", or "MAX,1" when the form is maximised,
        // where only the monitor is kept.
        const TMonitorInfo m
            = Screen->MonitorFromRect(Form->Left(), Form->Top(), Form->Width(), Form->Height());
        num = m.MonitorNum;
    }
    if (Form->WindowState() == wsMaximized)
        return QStringLiteral("MAX,%1").arg(num);
    return QStringLiteral("%1,%2,%3,%4,%5")
        .arg(Form->Left())
        .arg(Form->Top())
        .arg(Form->Width())
        .arg(Form->Height())
        .arg(num);
}

bool TqzGUI::SetWindowSizeString(TCustomForm* Form, const QString& Size, int Monitor)
{
    Q_UNUSED(Monitor);
    if (!Form)
        return true;
    try {
        TqzFormRect r;
        // Trimming and upper-casing let " max,1" match the MAX prefix.
        const QString s = Trim(UpperCaseW(Size));
        const std::vector<int> parts = ReadParts(s);
        // Missing parts read as 0, so "MAX" alone means monitor 0 and a bare "10,20" has zero
        // size.
        auto part = [&parts](size_t i) { return i < parts.size() ? parts[i] : 0; };
        if (s.startsWith(QStringLiteral("MAX"))) {
            r.Maximize = true;
            // The first part is the text "MAX" itself, so the monitor is the second part.
            r.Monitor = part(1);
        } else {
            r.Left = part(0);
            r.Top = part(1);
            r.Width = part(2);
            r.Height = part(3);
            r.Monitor = part(4);
        }
        // r.Monitor is compared with the monitor count and, when it is in range, used as a list
        // position just below.
        const bool inRange = r.Monitor >= 0 && r.Monitor <= MonitorCount() - 1;
        // Giving a maximised placement the whole monitor rectangle lets it pass the size check,
        // which its zero width and height would otherwise fail.
        if (r.Maximize && inRange) {
            const TMonitorInfo m = Screen->Monitors(r.Monitor);
            r.Left = m.Left;
            r.Top = m.Top;
            r.Width = m.Width;
            r.Height = m.Height;
        }
        // An out-of-range monitor falls back to the primary monitor's number, and IsFormOnMonitor
        // then checks the bounds against that monitor.
        if (!inRange && MonitorCount() > 0)
            r.Monitor = Screen->Monitors(GetPrimaryMonitorId()).MonitorNum;

        // A width or height below 1 counts as missing: such a window could not be used.
        if (r.Width >= 1 && r.Height >= 1 && IsFormOnMonitor(Form, r)) {
            // The bounds are applied in the normal state, and maximising follows them.
            if (Form->WindowState() != wsNormal)
                Form->SetWindowState(wsNormal);
            Form->SetBounds(r.Left, r.Top, r.Width, r.Height);
            if (r.Maximize)
                Form->SetWindowState(wsMaximized);
        } else {
            // GetMonitorId turns the stored number into a list position, or the primary one when
            // no monitor has that number.
            const int m = GetMonitorId(r.Monitor);
            if (r.Maximize) {
                if (MonitorCount() > 0) {
                    const TMonitorInfo info = Screen->Monitors(m);
                    Form->SetBounds(info.Left, info.Top, info.Width, info.Height);
                }
                Form->SetWindowState(wsMaximized);
            } else {
                Form->SetWindowState(wsNormal);
                // poDefault hands the position to the window system instead of reusing bounds that
                // failed the check.
                Form->SetPosition(poDefault);
            }
        }
    } catch (...) {
        // The form keeps what was applied so far.
    }
    return true;
}

QString TqzGUI::GetListviewColumnString(TListView* ListView)
{
    return ColumnString(ListView);
}

QString TqzGUI::GetListviewColumnString(TTntListView* ListView)
{
    return ColumnString(ListView);
}

bool TqzGUI::SetListviewColumnString(TListView* ListView, const QString& Size)
{
    // INT_MIN as the minimum applies every part unchanged.
    ApplyColumnString(ListView, Size, INT_MIN);
    return true;
}

bool TqzGUI::SetListviewColumnString(TTntListView* ListView, const QString& Size)
{
    ApplyColumnString(ListView, Size, 1);
    return true;
}

QString TqzGUI::GetStringgridColumnString(TStringGrid* StringGrid)
{
    QStringList widths;
    if (StringGrid)
        for (int i = 0; i < StringGrid->ColCount(); ++i)
            widths << QString::number(StringGrid->ColWidths(i));
    return widths.join(u',');
}

bool TqzGUI::SetStringgridColumnString(TStringGrid* StringGrid, const QString& Size)
{
    if (!StringGrid || Size.isEmpty())
        return true;
    const std::vector<int> parts = ReadParts(Size);
    for (size_t i = 0; i < parts.size() && static_cast<int>(i) < StringGrid->ColCount(); ++i)
        StringGrid->SetColWidths(static_cast<int>(i), parts[i]);
    return true;
}

QString TqzGUI::GetDbGridColumnString(TDBGrid* DbGrid)
{
    QStringList widths;
    if (DbGrid)
        for (int i = 0; i < DbGrid->Columns()->Count(); ++i)
            widths << QString::number(DbGrid->Columns()->Items(i)->Width());
    return widths.join(u',');
}

bool TqzGUI::SetDbGridColumnString(TDBGrid* DbGrid, const QString& Size)
{
    if (!DbGrid || Size.isEmpty())
        return true;
    const std::vector<int> parts = ReadParts(Size);
    for (size_t i = 0; i < parts.size() && static_cast<int>(i) < DbGrid->Columns()->Count(); ++i)
        DbGrid->Columns()->Items(static_cast<int>(i))->SetWidth(parts[i]);
    return true;
}

int TqzGUI::GetPrimaryMonitorId()
{
    // Returns the first monitor flagged primary, or 0 when none is flagged or there are no
    // monitors.
    for (int i = 0; i < MonitorCount(); ++i)
        if (Screen->Monitors(i).Primary)
            return i;
    return 0;
}

int TqzGUI::GetMonitorId(int MonitorNum)
{
    // MonitorNum and list position can differ, so this scans for the monitor that carries the
    // number.
    for (int i = 0; i < MonitorCount(); ++i)
        if (Screen->Monitors(i).MonitorNum == MonitorNum)
            return i;
    return GetPrimaryMonitorId();
}

TRect TqzGUI::GetMonitorRect(int MonitorNum)
{
    // No monitors give the empty rectangle. Bounds turns left, top, width and height into a
    // rectangle whose Right and Bottom lie Width and Height past Left and Top.
    if (MonitorCount() == 0)
        return {};
    const TMonitorInfo m = Screen->Monitors(GetMonitorId(MonitorNum));
    return Bounds(m.Left, m.Top, m.Width, m.Height);
}

bool TqzGUI::GetFormVisibleStatus(TCustomForm* Form, TqzVisibleStatus& VisibleStatus)
{
    try {
        QWidget* w = Form ? Form->Widget() : nullptr;
        // No form or no widget gives False and leaves VisibleStatus untouched. Hidden or minimised
        // windows count as vsHidden.
        if (!w)
            return false;
        if (!w->isVisible() || w->isMinimized()) {
            VisibleStatus = vsHidden;
            return true;
        }
        // The client area against the screens: what lies off every screen is covered.
        const QRect client(w->mapToGlobal(QPoint(0, 0)), w->size());
        // For example, a 100 by 100 client area with 40 columns past the only screen's right edge
        // shows 60 by 100 = 6000 of 10000 pixels, which gives vsPartVisible. Other windows lying
        // on top are not considered.
        long long shown = 0;
        for (QScreen* s : QGuiApplication::screens())
            shown += 1LL * client.intersected(s->geometry()).width()
                * client.intersected(s->geometry()).height();
        const long long all = 1LL * client.width() * client.height();
        VisibleStatus = shown == 0 ? vsHidden : (shown >= all ? vsVisible : vsPartVisible);
        return true;
    } catch (...) {
        return false;
    }
}

bool TqzGUI::IsFormOnMonitor(TCustomForm* Form, const TqzFormRect& Size)
{
    Q_UNUSED(Form);
    // An out-of-range monitor fails at once, which also covers having no monitors at all.
    if (Size.Monitor < 0 || Size.Monitor > MonitorCount() - 1)
        return false;
    // Only the centre point decides. For example, Left 100 and Width 800 give x 500.
    const int x = Size.Left + Size.Width / 2;
    const int y = Size.Top + Size.Height / 2;
    const TMonitorInfo m = Screen->Monitors(MonitorIndexAt(x, y));
    // The centre must lie on the monitor itself: the nearest one alone would let a window recorded
    // on a monitor that is gone open off every screen.
    return m.MonitorNum == Size.Monitor && PtInRect(Bounds(m.Left, m.Top, m.Width, m.Height), Point(x, y));
}

int TqzGUI::GetFormMonitor(TCustomForm* Form)
{
    if (!Form)
        return 0;
    // The form's centre decides the monitor. A null form or no monitors give 0.
    return MonitorNumAt(Form->Left() + Form->Width() / 2, Form->Top() + Form->Height() / 2);
}

int TqzGUI::SortMenuItems(TMenuItem* MenuItem, int StartIndex)
{
    if (!MenuItem)
        return 0;
    int exchanges = 0;
    const int count = MenuItem->Count();
    // Each pass compares entry i with every later entry and swaps whenever the later one sorts
    // first, so after pass i the smallest remaining caption sits at i. A negative StartIndex
    // starts at 0.
    for (int i = std::max(0, StartIndex); i <= count - 2; ++i) {
        for (int j = i + 1; j <= count - 1; ++j) {
            TMenuItem* a = MenuItem->Items(i);
            TMenuItem* b = MenuItem->Items(j);
            // Captions compare as upper-cased QStrings, so the order is by UTF-16 code unit after
            // case folding.
            if (UpperCaseW(StripHotkey(b->Caption())) < UpperCaseW(StripHotkey(a->Caption()))) {
                // B takes A's place, then A takes B's former place; the entries between stay.
                MenuItem->Delete(j);
                MenuItem->Insert(i, b);
                MenuItem->Delete(i + 1);
                MenuItem->Insert(j, a);
                // For example, [A, X, B] with i 0 and j 2 passes through [A, X], [B, A, X], [B, X]
                // and [B, X, A]. The number of entries never changes, so count, read before the
                // loops, stays valid.
                ++exchanges;
            }
        }
    }
    return exchanges;
}
