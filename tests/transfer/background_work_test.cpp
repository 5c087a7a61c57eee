// Work on the thread pool, as the process ends.
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

// A worker thread outlives its job, and the process may end while the thread is still ending:
// by then its job has left nothing of libcrypto on it, so nothing the library holds is lost.
TEST(BackgroundWorkTest, AWorkerStillEndingAtExitHoldsNothingOfLibcrypto)
{
#ifndef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "only the sanitised build checks for leaks at exit";
#endif
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=1"));
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(VELMORA_BACKGROUND_EXIT_PROBE), {});
    ASSERT_TRUE(probe.waitForFinished(120000));
    const std::string errors = probe.readAllStandardError().toStdString();
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << errors;
    EXPECT_EQ(probe.exitCode(), 0) << errors;
    EXPECT_EQ(probe.readAllStandardOutput(), "sidecar=written\n");
}

} // namespace
