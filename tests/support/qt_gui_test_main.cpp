// main() for widget tests: real widgets on the offscreen platform (unless QT_QPA_PLATFORM names
// another, e.g. xcb under Xvfb for a screenshot), with a scratch XDG_CONFIG_HOME so no test
// reads or writes a real user's settings.
#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char **argv)
{
    // gtest_discover_tests lists the tests without the test's environment, so the default
    // must come from here.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir configHome;
    if (!configHome.isValid()) {
        std::fprintf(stderr, "cannot create a scratch XDG_CONFIG_HOME: %s\n", qPrintable(configHome.errorString()));
        return 1;
    }
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));

    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
