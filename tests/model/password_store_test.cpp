// Before any Qt header (it includes libsecret).
#include "support/planted_secret.h"

#include "model/password_store.h"
#include "support/throwaway_keyring.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace velmora;
using SaveOutcome = PasswordStore::SaveOutcome;

namespace {

struct ProcessRun {
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
};

ProcessRun run(const QString &program, const QStringList &arguments,
               const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(), const QByteArray &input = {})
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ProcessRun result;
    if (!process.waitForStarted(10000)) return result;
    process.write(input);
    process.closeWriteChannel();
    result.finished = process.waitForFinished(60000);
    if (!result.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    return result;
}

// Every item with the profile's service and account, whatever made it. Counted with
// secret-tool: libsecret's own search leaks the items it builds.
int itemCount(const Uuid &id)
{
    const ProcessRun search = run(QStringLiteral("secret-tool"), {"search", "--all", "service", "Velmora.MySQL", "account",
                                                                   QString::fromStdString(id.toString())});
    if (!search.finished) return -1;
    int count = 0;
    for (const QByteArray &line : search.out.split('\n'))
        if (line.startsWith('[')) ++count;
    return count;
}

class PasswordStoreTest : public ::testing::Test {
protected:
    void SetUp() override { VELMORA_REQUIRE_THROWAWAY_KEYRING(); }
    void TearDown() override
    {
        if (!IsSkipped()) PasswordStore::save("", id);
    }

    const Uuid id = Uuid::random();
};

} // namespace

TEST_F(PasswordStoreTest, SavedPasswordsReadBack)
{
    const std::string passwords[] = {"s3cret", "p\xc3\xa4ss w\xc3\xb6rd \xf0\x9f\x94\x91", std::string("nul\0inside", 10),
                                     std::string(4096, 'x')};
    for (const std::string &password : passwords) {
        SCOPED_TRACE(password.substr(0, 20));
        EXPECT_EQ(PasswordStore::save(password, id).outcome, SaveOutcome::stored);
        EXPECT_EQ(PasswordStore::read(id), password);
        EXPECT_EQ(itemCount(id), 1);
    }
}

TEST_F(PasswordStoreTest, SavingAgainReplacesTheOneItem)
{
    ASSERT_EQ(PasswordStore::save("first", id).outcome, SaveOutcome::stored);
    ASSERT_EQ(PasswordStore::save("second", id).outcome, SaveOutcome::stored);
    EXPECT_EQ(PasswordStore::read(id), "second");
    EXPECT_EQ(itemCount(id), 1);

    ASSERT_EQ(PasswordStore::save("second", id).outcome, SaveOutcome::stored);
    EXPECT_EQ(itemCount(id), 1);
}

TEST_F(PasswordStoreTest, AnEmptyPasswordRemovesTheItem)
{
    ASSERT_EQ(PasswordStore::save("pw", id).outcome, SaveOutcome::stored);
    EXPECT_EQ(PasswordStore::save("", id).outcome, SaveOutcome::removed);
    EXPECT_EQ(PasswordStore::read(id), "");
    EXPECT_EQ(itemCount(id), 0);
    EXPECT_EQ(PasswordStore::save("", id).outcome, SaveOutcome::removed); // nothing left to remove is fine
}

TEST_F(PasswordStoreTest, UnknownProfilesHaveNoPassword)
{
    EXPECT_EQ(PasswordStore::read(id), "");
    EXPECT_EQ(PasswordStore::read(Uuid()), "");
    EXPECT_EQ(PasswordStore::readKnown(id), std::string()); // known to be none, not unknown
}

TEST_F(PasswordStoreTest, ProfilesKeepTheirOwnPasswords)
{
    const Uuid other = Uuid::random();
    ASSERT_EQ(PasswordStore::save("mine", id).outcome, SaveOutcome::stored);
    ASSERT_EQ(PasswordStore::save("theirs", other).outcome, SaveOutcome::stored);
    EXPECT_EQ(PasswordStore::save("", other).outcome, SaveOutcome::removed);
    EXPECT_EQ(PasswordStore::read(id), "mine");
    EXPECT_EQ(PasswordStore::read(other), "");
}

// The item is the generic password of service Velmora.MySQL and account <id> for any other
// tool, and whatever another tool stored under those two attributes is the profile's password.
TEST_F(PasswordStoreTest, ItemsAreSharedWithOtherSecretServiceClients)
{
    const QString account = QString::fromStdString(id.toString());
    const auto storeWithSecretTool = [&](const QString &origin) {
        const ProcessRun store = run(QStringLiteral("secret-tool"),
                                     {"store", "--label=other tool", "service", "Velmora.MySQL", "account", account, "origin", origin},
                                     QProcessEnvironment::systemEnvironment(), "from secret-tool");
        ASSERT_TRUE(store.finished);
        ASSERT_EQ(store.exitCode, 0);
    };
    storeWithSecretTool(QStringLiteral("one"));
    EXPECT_EQ(PasswordStore::read(id), "from secret-tool");
    storeWithSecretTool(QStringLiteral("two"));
    ASSERT_EQ(itemCount(id), 2);

    // Saving replaces every matching item, whoever made it.
    ASSERT_EQ(PasswordStore::save("from velmora", id).outcome, SaveOutcome::stored);
    EXPECT_EQ(itemCount(id), 1);
    const ProcessRun lookup = run(QStringLiteral("secret-tool"), {"lookup", "service", "Velmora.MySQL", "account", account});
    ASSERT_TRUE(lookup.finished);
    EXPECT_EQ(lookup.out, "from velmora");
}

TEST_F(PasswordStoreTest, BytesThatAreNotUtf8ReadAsNoPassword)
{
    ASSERT_TRUE(test::plantSecret(id, "\xff\xfe", "bad bytes"));
    EXPECT_EQ(PasswordStore::read(id), "");
    EXPECT_EQ(PasswordStore::lookup(id).outcome, PasswordStore::Lookup::Outcome::unreadable);
    EXPECT_EQ(PasswordStore::readKnown(id), std::nullopt); // not a change to no password
}

// A bus that can activate nothing: org.freedesktop.secrets has no provider on it.
constexpr const char bareBusConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Without a usable keyring both calls give up at once and say why, and so does the model when
// it saves a profile: the profile is kept and the status names the keyring's reason. Each case
// runs the probe in a child process with an environment, a bus and a home of its own (a locked
// keyring cannot be produced on the bus the other tests share), under a deadline, so that a
// hang, or a keyring prompt waiting for a display, fails the test instead of stalling the suite.
TEST(PasswordStoreWithoutKeyring, ReportsWhyWithoutHanging)
{
    const QString probe = QStringLiteral(VELMORA_PASSWORD_STORE_PROBE);
    const QString account = QString::fromStdString(Uuid::random().toString());
    const QString unlockThenProbe = QStringLiteral(
        "printf %s \"$1\" | gnome-keyring-daemon --unlock --components=secrets >/dev/null && shift && exec \"$@\"");
    const QStringList probeInKeyring = {"dbus-run-session", "--", "bash", "-c", unlockThenProbe, "bash"};
    // As a user locks the keyring while the program runs: unlocked at first, then locked through
    // the Secret Service itself.
    const QString unlockLockThenProbe = QStringLiteral(
        "printf %s \"$1\" | gnome-keyring-daemon --unlock --components=secrets >/dev/null && shift && "
        "gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets "
        "--method org.freedesktop.Secret.Service.Lock \"['/org/freedesktop/secrets/collection/login']\" >/dev/null && "
        "exec \"$@\"");
    const QStringList probeInLockedKeyring = {"dbus-run-session", "--", "bash", "-c", unlockLockThenProbe, "bash"};
    const QStringList storeFirst = probeInKeyring + QStringList{"right-pw", probe, account};

    struct Case {
        const char *name;
        QStringList setup; // run first in the same home, when not empty
        QStringList command;
        const char *display;
        QByteArray expected;
    };
    // A read that failed is told apart from a password that is not stored: a session that logged
    // in with one keeps it. A keyring without a collection holds no password at all.
    const QByteArray unavailable =
        "save=keyringUnavailable (no system keyring is available) read= lookup=unavailable\n";
    const QByteArray noCollection = "save=keyringUnavailable (no system keyring is available) read= lookup=absent\n";
    const QByteArray locked = "save=failed (Cannot create an item in a locked collection) read= lookup=unreadable\n";
    const QByteArray modelLocked =
        "status=Password not saved: Cannot create an item in a locked collection profiles=kept selected=yes\n";
    const Case cases[] = {
        {"no session bus", {}, {probe, account}, nullptr, unavailable},
        // An autolaunched bus would put a keyring prompt on a display nobody watches.
        {"no session bus, a display set", {}, {probe, account}, ":97", unavailable},
        {"a bus without a Secret Service", {}, {"dbus-run-session", "--config-file=@BARE@", "--", probe, account}, nullptr,
         unavailable},
        // gnome-keyring is activated on demand but has no login collection until one is unlocked.
        {"a keyring daemon without a collection", {}, {"dbus-run-session", "--", probe, account}, nullptr,
         noCollection},
        {"a keyring that stays locked", storeFirst, probeInKeyring + QStringList{"wrong-pw", probe, account}, nullptr,
         locked},
        {"a keyring locked while in use", storeFirst, probeInLockedKeyring + QStringList{"right-pw", probe, account},
         nullptr, locked},
        {"the model, a keyring that stays locked", storeFirst,
         probeInKeyring + QStringList{"wrong-pw", probe, "--model", account}, nullptr, modelLocked},
        {"the model, a keyring locked while in use", storeFirst,
         probeInLockedKeyring + QStringList{"right-pw", probe, "--model", account}, nullptr, modelLocked},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const QString runtimeDir = home.filePath(QStringLiteral("run"));
        ASSERT_TRUE(QDir().mkdir(runtimeDir));
        QFile::setPermissions(runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString bareBus = home.filePath(QStringLiteral("bare-bus.conf"));
        {
            QFile config(bareBus);
            ASSERT_TRUE(config.open(QIODevice::WriteOnly));
            config.write(bareBusConfig);
        }

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment.remove(QStringLiteral("XDG_DATA_HOME"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
        if (c.display) environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(c.display));

        const auto deadline = [&](QStringList command) {
            command.replaceInStrings(QStringLiteral("@BARE@"), bareBus);
            return run(QStringLiteral("timeout"), QStringList{"-k", "5", "45"} + command, environment);
        };
        if (!c.setup.isEmpty()) {
            const ProcessRun setup = deadline(c.setup);
            ASSERT_TRUE(setup.finished);
            ASSERT_EQ(setup.out, "save=stored () read=probe-pw lookup=found\n");
        }
        const ProcessRun result = deadline(c.command);
        ASSERT_TRUE(result.finished) << "the probe hung";
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, c.expected);
    }
}
