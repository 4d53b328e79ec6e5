/*
 * Tests that a termination signal closes the main form through its OnClose handler while a
 * TSessionEndHandler exists, and that the signal's default disposition is back once the handler is
 * destroyed. SIGTERM, SIGINT and SIGHUP are run in turn, each with a new main form, and the
 * application is initialised again between them.
 */
#include "platform/vcl/SessionEnd.h"

#include "platform/vcl/Forms.h"

#include "qzTestWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A null new action makes sigaction only report the current disposition without changing it.
bool SignalIsDefault(int Signal)
{
    struct sigaction current { };
    ::sigaction(Signal, nullptr, &current);
    return current.sa_handler == SIG_DFL;
}

} // namespace

TEST(SessionEnd, TerminationSignalClosesTheMainFormThroughItsCloseHandlers)
{
    struct Case {
        const char* Name;
        int Signal;
    };
    for (const Case& c :
        { Case { "SIGTERM", SIGTERM }, Case { "SIGINT", SIGINT }, Case { "SIGHUP", SIGHUP } }) {
        SCOPED_TRACE(c.Name);
        TForm* form = nullptr;
        Application->CreateForm(form);
        std::unique_ptr<TForm> owner(form);
        ASSERT_EQ(Application->MainForm(), form) << "the test needs the application without a main form";
        form->Show();
        int closes = 0;
        form->OnClose = [&](TObject*, TCloseAction&) { ++closes; };
        {
            const TSessionEndHandler handler;
            ::raise(c.Signal);
            QElapsedTimer waited;
            waited.start();
            // Events are processed until OnClose has run or qztest::LongWaitMs has passed, so the
            // test ends even if the close never comes.
            while (closes == 0 && waited.elapsed() < qztest::LongWaitMs)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        EXPECT_EQ(closes, 1);
        EXPECT_FALSE(form->Visible());
        EXPECT_TRUE(Application->Terminated());
        EXPECT_TRUE(SignalIsDefault(c.Signal)) << "the previous handler is back";
        owner.reset();
        // Initialize is called before the next signal's case, which expects an application without
        // a main form.
        Application->Initialize();
    }
}
