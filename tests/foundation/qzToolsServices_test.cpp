/*
 * Drives the service and shutdown helpers of TqzTools against FakeServiceManager. The fake holds
 * unit states, answers the helpers' requests and records each request as fields joined by "|",
 * which TakeCalls returns and clears. The tests check the status codes and that start and stop
 * poll until the state changes or fail. They also check that names which are no unit names, or
 * services on other machines, produce no request, and that the shutdown flags choose exactly one
 * request.
 */
#include "FakeServiceManager.h"
#include "foundation/qzToolsEvo2.h"

#include <gtest/gtest.h>

namespace {

class qzToolsServices : public ::testing::Test {
protected:
    // SetUp sets the poll values for every test, and TearDown sets 120 and 500 back, since the
    // setting is not part of the fixture.
    void SetUp() override { SetServicePolling(5, 1); }
    void TearDown() override { SetServicePolling(120, 500); }
    FakeServiceManager Fake;
};

} // namespace

TEST_F(qzToolsServices, StatusOfLocalServicesOnly)
{
    Fake.SetUnit(QStringLiteral("web"), "active");
    // An active unit reports 4, an inactive one 1 and an unknown one 0; an empty machine name and
    // "localhost" both mean this machine.
    EXPECT_EQ(TqzTools::GetServiceStatus(QString(), QStringLiteral("web")), 4u);
    EXPECT_EQ(TqzTools::GetServiceStatus(QStringLiteral("localhost"), QStringLiteral("web")), 4u);
    EXPECT_EQ(TqzTools::GetServiceStatus(QString(), QStringLiteral("nothere")), 0u);
    // Clears the calls so the check below sees only those made for the rejected names.
    Fake.TakeCalls();
    // Another machine, or a name that is no unit name, never reaches the manager.
    for (const QString& name : { QStringLiteral("-H"), QStringLiteral("web --host=x"), QString(),
             QStringLiteral("web\nreboot"), QStringLiteral("\"web\"") })
        EXPECT_EQ(TqzTools::GetServiceStatus(QString(), name), 0u);
    // A machine name in UNC form for another host gives 0 without a request.
    EXPECT_EQ(TqzTools::GetServiceStatus(QStringLiteral("\\\\otherhost.example"), QStringLiteral("web")), 0u);
    EXPECT_FALSE(TqzTools::StartService(QStringLiteral("-H")));
    EXPECT_FALSE(TqzTools::StopService(QStringLiteral("a b")));
    EXPECT_TRUE(Fake.TakeCalls().isEmpty());
}

TEST_F(qzToolsServices, StartWaitsUntilTheServiceRuns)
{
    Fake.SetUnit(QStringLiteral("web"), "inactive", "activating");
    Fake.SetAfterStartThen(QStringLiteral("web"), "active");
    EXPECT_TRUE(TqzTools::StartService(QStringLiteral("web")));
    const QStringList calls = Fake.TakeCalls();
    // A successful start makes four requests, with the show first and the start second.
    ASSERT_EQ(calls.size(), 4);
    EXPECT_TRUE(calls.at(0).startsWith(QStringLiteral("show|")));
    // The "--" keeps the unit name from being read as an option.
    EXPECT_EQ(calls.at(1), QStringLiteral("start|--|web|"));
    EXPECT_EQ(TqzTools::GetServiceStatus(QString(), QStringLiteral("web")), 4u);

    // A service that never gets past starting: False after the polls.
    Fake.SetUnit(QStringLiteral("slow"), "inactive", "activating");
    EXPECT_FALSE(TqzTools::StartService(QStringLiteral("slow")));
    // A missing service: False, and nothing is started.
    Fake.TakeCalls();
    EXPECT_FALSE(TqzTools::StartService(QStringLiteral("missing")));
    // A missing service stops after its one show request, without a start.
    EXPECT_EQ(Fake.TakeCalls().size(), 1);
}

TEST_F(qzToolsServices, StopWaitsUntilTheServiceStopped)
{
    Fake.SetUnit(QStringLiteral("db"), "active", {}, "deactivating");
    Fake.SetNext(QStringLiteral("db"), "deactivating");
    // A unit still deactivating after the polls makes the stop fail.
    EXPECT_FALSE(TqzTools::StopService(QStringLiteral("db")));
    Fake.SetUnit(QStringLiteral("db"), "active", {}, "inactive");
    EXPECT_TRUE(TqzTools::StopService(QStringLiteral("db")));
    EXPECT_EQ(TqzTools::GetServiceStatus(QString(), QStringLiteral("db")), 1u);
    Fake.TakeCalls();
    EXPECT_FALSE(TqzTools::StopService(QStringLiteral("missing")));
    // The show request asks for the load, active and freezer states of the unit.
    EXPECT_EQ(Fake.TakeCalls(),
        QStringList(
            { "show|--property=LoadState|--property=ActiveState|--property=FreezerState|--|missing|" }));
}

TEST_F(qzToolsServices, ShutDownFlagsChooseTheRequest)
{
    struct Case {
        bool quick, reboot, powerOff, logOff;
        const char* call;
    };
    // Log-off wins over reboot and power-off, and reboot wins over power-off. Neither reboot nor
    // power-off gives halt, and quick adds --force to power-off and reboot.
    const Case cases[] = {
        { false, false, false, false, "halt|" },
        { false, false, true, false, "poweroff|" },
        { true, false, true, false, "poweroff|--force|" },
        { false, true, false, false, "reboot|" },
        { true, true, true, false, "reboot|--force|" },
        { false, true, false, true, "terminate-" },
        { true, false, true, true, "terminate-" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_TRUE(TqzTools::SystemShutDown(c.quick, c.reboot, c.powerOff, c.logOff));
        const QStringList calls = Fake.TakeCalls();
        ASSERT_EQ(calls.size(), 1);
        EXPECT_TRUE(calls.at(0).startsWith(QLatin1String(c.call))) << calls.at(0).toStdString();
        EXPECT_FALSE(calls.at(0).contains(QLatin1String("--force|--force")));
    }
    // The manager's refusal is the result.
    Fake.SetFailing(true);
    EXPECT_FALSE(TqzTools::SystemShutDown(false, true, false, false));
}
