/*
 * Tests the unit-name check, the mapping of unit states to service states, and shutdown requests.
 * All of these run against FakeServiceManager, which records each call as a "|"-separated string
 * and can be told to fail. TakeCalls returns the calls recorded so far and clears them, so each
 * check sees only the calls made since the last one. The last test switches to a missing program
 * to show that the calls then fail.
 */
#include "FakeServiceManager.h"
#include "platform/os/Services.h"

#include <gtest/gtest.h>

TEST(Services, ValidatesUnitNames)
{
    struct Case {
        const char* name;
        QString unit;
        bool valid;
    };
    // Letters, digits, '@', '.', ':', '_', '-' inside a name and escapes with a backslash are
    // accepted. A leading '-' that could read as an option is rejected, as are blanks, ';', '/',
    // line breaks, non-ASCII characters and a name of 256 characters.
    const Case cases[] = {
        { "plain", QStringLiteral("apache2"), true },
        { "with suffix", QStringLiteral("getty@tty1.service"), true },
        { "escaped", QStringLiteral("dev-disk-by\\x2duuid:x_y.mount"), true },
        { "empty", QString(), false },
        { "option", QStringLiteral("-H"), false },
        { "blank", QStringLiteral("a b"), false },
        { "separator", QStringLiteral("a;reboot"), false },
        { "slash", QStringLiteral("../x"), false },
        { "newline", QStringLiteral("a\nb"), false },
        { "non-ASCII", QStringLiteral("d\u00E9mon"), false },
        { "too long", QString(256, u'a'), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OsValidUnitName(c.unit), c.valid);
    }
}

TEST(Services, MapsUnitStatesToServiceStates)
{
    FakeServiceManager fake;
    struct Case {
        QByteArray active;
        QByteArray freezer;
        int state;
    };
    // The active state alone decides while the freezer reports "running": inactive and failed give
    // 1, activating 2, deactivating 3, active and reloading 4. Otherwise the freezer state wins:
    // thawing 5, freezing 6, frozen 7. An unknown active state gives 0.
    const Case cases[] = {
        { "inactive", "running", 1 },
        { "failed", "running", 1 },
        { "activating", "running", 2 },
        { "deactivating", "running", 3 },
        { "active", "running", 4 },
        { "reloading", "running", 4 },
        { "active", "thawing", 5 },
        { "active", "freezing", 6 },
        { "active", "frozen", 7 },
        { "strange", "running", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.active.constData() + std::string("/") + c.freezer.constData());
        fake.SetUnit(QStringLiteral("unit1"), c.active, {}, {}, c.freezer);
        EXPECT_EQ(OsServiceState(QStringLiteral("unit1")), c.state);
    }
    // An unknown unit gives 0, the same as an unknown state.
    EXPECT_EQ(OsServiceState(QStringLiteral("missing")), 0);
    fake.TakeCalls();
    // A rejected name never reaches the manager.
    EXPECT_EQ(OsServiceState(QStringLiteral("-H")), 0);
    EXPECT_FALSE(OsServiceStart(QStringLiteral("x;reboot")));
    EXPECT_TRUE(fake.TakeCalls().isEmpty());
    EXPECT_TRUE(OsServiceStart(QStringLiteral("unit1")));
    // "--" comes before the unit name, so the name can never be read as an option.
    EXPECT_EQ(fake.TakeCalls(), QStringList({ "start|--|unit1|" }));
}

TEST(Services, ShutdownRequestsAndTheirAnswers)
{
    FakeServiceManager fake;
    struct Case {
        TOsShutdownAction action;
        bool force;
        const char* call;
    };
    // Setting force adds "--force" to the call.
    const Case cases[] = {
        { TOsShutdownAction::Halt, false, "halt|" },
        { TOsShutdownAction::PowerOff, false, "poweroff|" },
        { TOsShutdownAction::Reboot, true, "reboot|--force|" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_TRUE(OsShutdown(c.action, c.force));
        EXPECT_EQ(fake.TakeCalls(), QStringList({ c.call }));
    }
    EXPECT_TRUE(OsShutdown(TOsShutdownAction::LogOff, false));
    // Logging off issues a call whose verb begins with "terminate-".
    EXPECT_TRUE(fake.TakeCalls().at(0).startsWith(QStringLiteral("terminate-")));
    fake.SetFailing(true);
    // A failing manager makes the request return false. A program that cannot run does the same,
    // and the state then reads 0.
    EXPECT_FALSE(OsShutdown(TOsShutdownAction::Reboot, false));
    SetOsServiceManagerProgram(QStringLiteral("/nonexistent/systemctl"));
    EXPECT_FALSE(OsShutdown(TOsShutdownAction::Reboot, false));
    EXPECT_EQ(OsServiceState(QStringLiteral("unit1")), 0);
}
