#include <QApplication>
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// Undefined behaviour is compiled to trap: report the trap with its stack like any other fault.
// ASAN_OPTIONS given to a run add to these.
extern "C" const char* __asan_default_options()
{
    return "handle_sigill=1";
}
#endif

int main(int argc, char** argv)
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
