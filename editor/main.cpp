#include "controls/qzStyler.h"
#include "editor/MainForm.h"
#include "editor/NewItemForm.h"
#include "foundation/qzMD5.h"
#include "foundation/qzMath.h"
#include "foundation/qzRegistry.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/SessionEnd.h"

#include <QApplication>
#include <QStringList>
#include <QTimer>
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
        { "qzStyler",
            [](QString&) {
                TqzStyler::Initialize();
                return true;
            },
            TqzStyler::Finalize },
        // Further units (network objects, form styler) join here in link order.
    };
}

// The value of a start option of our own, given as "--name VALUE" or "--name=VALUE"; empty when
// not given.
QString OptionValue(const QStringList& Arguments, const QString& Name)
{
    for (qsizetype i = 1; i < Arguments.size(); ++i) {
        if (Arguments[i] == Name && i + 1 < Arguments.size())
            return Arguments[i + 1];
        if (Arguments[i].startsWith(Name + u'='))
            return Arguments[i].mid(Name.size() + 1);
    }
    return {};
}

bool StoreRecorded()
{
    const Variant last
        = TqzRegistry::GetValue(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\tevra\\TranslationManager"),
            QStringLiteral("LastConnectionString"), Variant(QString()), false);
    return !VarToStr(last).isEmpty();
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
    // "--store CONNECTION" opens any store after the window has shown itself (the file dialog
    // offers files only); "--first-store CONNECTION" does so only when no store has been recorded
    // yet, so that a first start shows a store.
    const QStringList arguments = QCoreApplication::arguments();
    QString store = OptionValue(arguments, QStringLiteral("--store"));
    if (store.isEmpty() && !StoreRecorded())
        store = OptionValue(arguments, QStringLiteral("--first-store"));
    if (!store.isEmpty())
        QTimer::singleShot(0, [store] {
            if (MainForm)
                MainForm->OpenTranslation(store);
        });
    // A termination request closes the window normally, so its settings are written.
    const TSessionEndHandler sessionEnd;
    Application->Run();
    Application->DestroyComponents();

    for (size_t i = started; i-- > 0;)
        if (units[i].Finalization)
            units[i].Finalization();
    return 0;
}
