// Every test of the editor runs against a registry of its own: a window that records its layout
// and last store at close must not reopen that store in a later test. A message box that a test
// does not answer itself is answered at once (No, Cancel or OK) instead of waiting for a user, and
// addresses are opened by a program that does nothing.

#include "platform/os/Shell.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>

namespace {

class EditorIsolation : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        FOldRoot = qgetenv("TEVRA_REGISTRY_ROOT");
        // A child process started by a test shares its parent's registry.
        if (qEnvironmentVariableIsEmpty("QZ_LAYOUT_CHILD")) {
            FRoot = std::make_unique<QTemporaryDir>();
            qputenv("TEVRA_REGISTRY_ROOT", QFile::encodeName(FRoot->path()));
        }
        FOldOpener = SetShellOpener(QStringLiteral("true"));
        FOldHook = SetMessageDlgHook([](const QString& Msg, TMsgDlgType, TMsgDlgButtons Buttons) {
            std::cerr << "message box answered without a user: " << Msg.toStdString() << '\n';
            if (Buttons.Contains(mbNo))
                return int(mrNo);
            if (Buttons.Contains(mbCancel))
                return int(mrCancel);
            return int(mrOk);
        });
    }

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        SetMessageDlgHook(FOldHook);
        SetShellOpener(FOldOpener);
        if (FOldRoot.isNull())
            qunsetenv("TEVRA_REGISTRY_ROOT");
        else
            qputenv("TEVRA_REGISTRY_ROOT", FOldRoot);
        FRoot.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> FRoot;
    QByteArray FOldRoot;
    QString FOldOpener;
    TMessageDlgHook FOldHook;
};

const bool gIsolated = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new EditorIsolation);
    return true;
}();

} // namespace
