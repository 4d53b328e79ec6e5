#include "editor/MainForm.h"
#include "editor/NewItemForm.h"
#include "foundation/qzMD5.h"
#include "foundation/qzMath.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

#include <QApplication>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// One unit's start-up: false with the message that stops the program.
struct TUnitStart {
    const char* Unit;
    std::function<bool(QString& Message)> Initialization;
    std::function<void()> Finalization;
};

// The units' start-up in link order; their clean-up runs in reverse order at exit.
std::vector<TUnitStart> Units()
{
    return {
        { "qzMD5", qzMD5Initialization, nullptr },
        { "qzMath", qzMathInitialization, nullptr },
        // Further units (network objects, form styler) join here in link order.
    };
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const std::vector<TUnitStart> units = Units();
    size_t started = 0;
    for (; started < units.size(); ++started) {
        QString message;
        if (!units[started].Initialization(message)) {
            std::fprintf(stderr, "%s\n", qPrintable(message));
            MessageDlg(message, mtError, { mbOK }, 0);
            return 1;
        }
    }

    Application->Initialize();
    Application->SetTitle(MainCaption);
    Application->CreateForm(MainForm);
    Application->CreateForm(NewItemForm);
    Application->Run();
    Application->DestroyComponents();

    for (size_t i = started; i-- > 0;)
        if (units[i].Finalization)
            units[i].Finalization();
    return 0;
}
