// The built program, started the way a user starts it, against the scratch server: with a stored
// profile and no input at all it shows its window and opens that profile's session. It also
// reports how long the first frame and the session took.
#include "model/database_model.h"
#include "model/profile_list_codec.h"
#include "model/settings_store.h"
#include "support/scratch_settings.h"
#include "support/test_server.h"
#include "wire/mysql_wire_connection.h"
#include "wire/wire_error.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <set>

using namespace velmora;

namespace {

constexpr int launchTimeoutMs = 60000; // a sanitizer build on a busy machine is slow to start

// The socket inodes a process holds open.
std::set<QString> socketInodes(qint64 pid)
{
    std::set<QString> inodes;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    static const QRegularExpression socketLink(QStringLiteral("^socket:\\[(\\d+)\\]$"));
    // The link text names the socket; resolving it as a path would not.
    for (const QString &fd : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files | QDir::Dirs)) {
        const QByteArray path = QFile::encodeName(fds.filePath(fd));
        char target[128] = {};
        const ssize_t length = ::readlink(path.constData(), target, sizeof target - 1);
        if (length <= 0) continue;
        const auto match = socketLink.match(QString::fromLatin1(target, int(length)));
        if (match.hasMatch()) inodes.insert(match.captured(1));
    }
    return inodes;
}

// The local ports of the process's TCP connections to `serverPort` on 127.0.0.1.
std::set<int> clientPorts(qint64 pid, int serverPort)
{
    std::set<int> ports;
    const std::set<QString> inodes = socketInodes(pid);
    if (inodes.empty()) return ports;
    QFile table(QStringLiteral("/proc/%1/net/tcp").arg(pid));
    if (!table.open(QIODevice::ReadOnly)) return ports;
    const QString loopbackServer = QStringLiteral("0100007F:%1").arg(serverPort, 4, 16, QLatin1Char('0')).toUpper();
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QStringList fields = QString::fromLatin1(line).simplified().split(QLatin1Char(' '));
        if (fields.size() < 10 || fields[2] != loopbackServer || !inodes.count(fields[9])) continue;
        bool ok = false;
        const int port = fields[1].section(QLatin1Char(':'), 1).toInt(&ok, 16);
        if (ok) ports.insert(port);
    }
    return ports;
}

// The client ports of the server's sessions for `user`, from the server's own process list.
std::set<int> sessionPorts(MySQLWireConnection &admin, const std::string &user)
{
    std::set<int> ports;
    const QueryResult result =
        admin.query("SELECT HOST FROM information_schema.PROCESSLIST WHERE USER = '" + user + "'");
    for (const ResultRow row : result.rows) {
        const std::string host(row[0]);
        const auto colon = host.rfind(':');
        if (colon != std::string::npos) ports.insert(std::atoi(host.c_str() + colon + 1));
    }
    return ports;
}

// Kills the program whatever way the test ends.
struct ChildGuard {
    QProcess &process;
    ~ChildGuard()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
};

} // namespace

TEST(AppLaunch, ConnectsToTheStoredProfileWithoutInput)
{
    const test::TestServer &server = test::mariadb();

    // A scratch home for the program: its settings hold one profile for the server's account
    // without a password, so no keyring is needed; no session bus is offered at all.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString configHome = home.filePath(QStringLiteral("config"));
    const QString runtimeDir = home.filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(configHome));
    ASSERT_TRUE(QDir().mkpath(runtimeDir));
    ASSERT_TRUE(QFile::setPermissions(runtimeDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner));
    {
        const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome));
        ConnectionProfile profile;
        profile.name = "Fixture";
        profile.host = server.host;
        profile.port = server.port;
        profile.username = server.noPasswordUser;
        const auto bytes = encodeProfileList({profile});
        ASSERT_TRUE(bytes.has_value());
        ASSERT_TRUE(SettingsStore::writeData(QString::fromLatin1(DatabaseModel::storageKey), *bytes));
        qputenv("XDG_CONFIG_HOME", previous);
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "XDG_DATA_HOME"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("VELMORA_REPORT_STARTUP"), QStringLiteral("1"));

    MySQLWireConnection admin(server.host, server.port);
    admin.markHost(server.host);
    admin.authenticate(server.user, server.password, "");

    QProcess program;
    ChildGuard guard{program};
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer sinceLaunch;
    sinceLaunch.start();
    program.start(QStringLiteral(VELMORA_EXECUTABLE), {});
    ASSERT_TRUE(program.waitForStarted(10000)) << program.errorString().toStdString();

    QByteArray errors;
    qint64 firstFrameReported = -1;
    qint64 firstFrameSeen = -1;
    qint64 sessionSeen = -1;
    static const QRegularExpression firstFrame(QStringLiteral("velmora: first frame after (\\d+) ms"));
    while (sinceLaunch.elapsed() < launchTimeoutMs && (sessionSeen < 0 || firstFrameReported < 0)) {
        program.waitForReadyRead(25);
        errors += program.readAllStandardError();
        if (firstFrameReported < 0) {
            const auto match = firstFrame.match(QString::fromUtf8(errors));
            if (match.hasMatch()) {
                firstFrameReported = match.captured(1).toLongLong();
                firstFrameSeen = sinceLaunch.elapsed();
            }
        }
        if (program.state() == QProcess::NotRunning) break;
        if (sessionSeen >= 0) continue;
        const std::set<int> mine = clientPorts(program.processId(), int(server.port));
        const std::set<int> sessions = sessionPorts(admin, server.noPasswordUser);
        for (int port : mine)
            if (sessions.count(port)) sessionSeen = sinceLaunch.elapsed();
    }
    errors += program.readAllStandardError();

    ASSERT_EQ(program.state(), QProcess::Running)
        << "the program ended (exit code " << program.exitCode() << "); its errors:\n" << errors.toStdString();
    ASSERT_GE(sessionSeen, 0) << "no session of " << server.noPasswordUser << " from the program within "
                              << launchTimeoutMs << " ms; its errors:\n" << errors.toStdString();
    ASSERT_GE(firstFrameReported, 0) << "no first-frame report; the program's errors:\n" << errors.toStdString();

    std::cout << "[ startup  ] first frame " << firstFrameReported << " ms after main() (seen "
              << firstFrameSeen << " ms after launch); session open " << sessionSeen << " ms after launch\n";
    ::testing::Test::RecordProperty("first_frame_ms", int(firstFrameReported));
    ::testing::Test::RecordProperty("session_ms", int(sessionSeen));

    // Still up and answering after the listing: nothing went wrong behind the splash.
    QTest::qWait(200);
    EXPECT_EQ(program.state(), QProcess::Running) << errors.toStdString();
}
