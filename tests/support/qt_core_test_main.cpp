// main() for test binaries that need a QCoreApplication (the model and the services under it).
//
// Before anything can touch QSettings, XDG_CONFIG_HOME points at a folder that lives as long
// as the binary, so no test reads or writes a real user's settings; tests that need an empty
// store of their own use ScratchSettings (support/scratch_settings.h) on top.
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char **argv)
{
    QTemporaryDir configHome;
    if (!configHome.isValid()) {
        std::fprintf(stderr, "cannot create a scratch XDG_CONFIG_HOME: %s\n", qPrintable(configHome.errorString()));
        return 1;
    }
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));

    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
