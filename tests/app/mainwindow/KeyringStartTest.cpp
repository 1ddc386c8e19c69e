// Starting the window against a real gnome-keyring on a bus of its own: with no key stored the secret
// service is never called (dbus-monitor watches the bus), and with a key in a locked keyring the window
// comes up at once and says "DeepSeek 已配置" once the user has typed the keyring's password, 5 s later.
#include "MainWindowTestSupport.h"
#include "SecretStoreTestSupport.h"
#include "app/settings/SettingsWindowController.h"
#include "core/settings/ApiKeyKeeper.h"
#include "platform/KeychainSecretStore.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QUuid>

using namespace tarnel;

namespace {

constexpr char folderVariable[] = "TARNEL_TEST_KEYRING_FOLDER";
constexpr char serviceVariable[] = "TARNEL_TEST_KEYRING_SERVICE";
const QString apiKey = QStringLiteral("sk-tarnel-keyring-7d41");
const QString keyringPassword = QStringLiteral("tarnel-test");

// A private session bus with a gnome-keyring whose login keyring (password `keyringPassword`) lives in
// the test's folder; then the script's own steps.
QString sessionScript(const QString& steps) {
    return QStringLiteral(
               "set -e; export XDG_RUNTIME_DIR=\"$TARNEL_TEST_KEYRING_FOLDER/run\" "
               "XDG_DATA_HOME=\"$TARNEL_TEST_KEYRING_FOLDER/data\"; mkdir -m 700 \"$XDG_RUNTIME_DIR\" "
               "\"$XDG_DATA_HOME\"; printf '%1' | gnome-keyring-daemon --unlock --components=secrets "
               ">/dev/null; "
               "for i in $(seq 100); do dbus-send --session --print-reply --dest=org.freedesktop.DBus "
               "/org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets "
               "2>/dev/null "
               "| grep -q 'boolean true' && break; sleep 0.05; done; %2")
        .arg(keyringPassword, steps);
}

QString childFolder() {
    return qEnvironmentVariable(folderVariable);
}

// What dbus-monitor saw of the secret service so far: its method calls, one line each.
QStringList secretServiceCalls() {
    QFile log(childFolder() + QStringLiteral("/monitor.log"));
    QStringList calls;
    if (log.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : log.readAll().split('\n')) {
            if (line.startsWith("method call")) {
                calls << QString::fromUtf8(line);
            }
        }
    }
    return calls;
}

struct RealStores {
    QSettingsPreferencesStore preferences{childFolder() + QStringLiteral("/Tarnel.conf")};
    KeychainSecretStore secrets{qEnvironmentVariable(serviceVariable)};

    MainWindowServices services() {
        MainWindowServices services;
        services.preferences = &preferences;
        services.secrets = &secrets;
        services.clipboardImagesDirectory = childFolder() + QStringLiteral("/images");
        return services;
    }
};

bool statusSays(MainWindowController& controller, const QString& text) {
    return controller.metaLabel()->text().endsWith(text);
}

} // namespace

class KeyringStartTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void noStoredKeyMeansNoSecretServiceCall();
    void storedKeyArrivesAfterASlowUnlock();
    // Run by the tests above in their own session only.
    void noKeyChild();
    void storeKeyChild();
    void lockedStartChild();

private:
    // Runs `steps` in a fresh session; the child test functions named there must pass.
    void runSession(const QString& steps, const QStringList& children);
};

void KeyringStartTest::runSession(const QString& steps, const QStringList& children) {
    QTemporaryDir folder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(folderVariable), folder.path());
    environment.insert(QString::fromLatin1(serviceVariable),
                       QStringLiteral("TarnelTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    QProcess session;
    session.setProcessEnvironment(environment);
    session.setProcessChannelMode(QProcess::MergedChannels);
    session.setProgram(QStringLiteral("dbus-run-session"));
    session.setArguments({QStringLiteral("--"), QStringLiteral("bash"), QStringLiteral("-c"),
                          sessionScript(steps), QCoreApplication::applicationFilePath()});
    session.start();
    QVERIFY(session.waitForFinished(120000));
    const QByteArray output = session.readAll();
    // The child's verdicts, without the web engine's chatter.
    QByteArray verdicts;
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("FAIL!") || line.trimmed().startsWith("Loc:") || line.startsWith("PASS")) {
            verdicts += line + '\n';
        }
    }
    QVERIFY2(session.exitStatus() == QProcess::NormalExit && session.exitCode() == 0, verdicts.constData());
    for (const QString& child : children) {
        QVERIFY2(output.contains("PASS   : KeyringStartTest::" + child.toLatin1()), verdicts.constData());
    }
    QVERIFY2(!output.contains(apiKey.toUtf8()), "the key must never reach any output");
}

void KeyringStartTest::noStoredKeyMeansNoSecretServiceCall() {
    if (!childFolder().isEmpty()) {
        QSKIP("runs in the parent process only");
    }
    runSession(
        QStringLiteral(
            "dbus-monitor --session \"destination='org.freedesktop.secrets'\" "
            "\"interface='org.freedesktop.Secret.Service'\" > \"$TARNEL_TEST_KEYRING_FOLDER/monitor.log\" "
            "2>&1 & monitor=$!; until [ -s \"$TARNEL_TEST_KEYRING_FOLDER/monitor.log\" ]; do sleep 0.05; "
            "done; status=0; \"$0\" noKeyChild || status=$?; kill $monitor; exit $status"),
        {QStringLiteral("noKeyChild")});
}

void KeyringStartTest::storedKeyArrivesAfterASlowUnlock() {
    if (!childFolder().isEmpty()) {
        QSKIP("runs in the parent process only");
    }
    runSession(QStringLiteral(
                   "\"$0\" storeKeyChild; dbus-send --session --print-reply --dest=org.freedesktop.secrets "
                   "/org/freedesktop/secrets org.freedesktop.Secret.Service.Lock "
                   "array:objpath:/org/freedesktop/secrets/collection/login >/dev/null; \"$0\" "
                   "lockedStartChild"),
               {QStringLiteral("storeKeyChild"), QStringLiteral("lockedStartChild")});
}

void KeyringStartTest::noKeyChild() {
    if (childFolder().isEmpty()) {
        QSKIP("started by noStoredKeyMeansNoSecretServiceCall only");
    }
    RealStores stores;
    MainWindowController controller(stores.services());
    controller.window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(controller.window()));
    QVERIFY(!controller.apiKeys().isLoading());
    QVERIFY(statusSays(controller, QStringLiteral("DeepSeek 未配置")));
    // Watched for a while after start: nothing asks the secret service.
    QSignalSpy finished(&controller.apiKeys(), &ApiKeyKeeper::loadFinished);
    QVERIFY(!finished.wait(3000));
    QVERIFY2(secretServiceCalls().isEmpty(), qPrintable(secretServiceCalls().join(u'\n')));

    // Once the user saves a key, the keyring is used, and the monitor sees it.
    controller.openSettings();
    SettingsWindowController* settings = controller.settingsWindowController();
    QVERIFY(QTest::qWaitForWindowExposed(settings->window()));
    QTest::keyClicks(settings->apiKeyField(), apiKey);
    QTest::mouseClick(settings->saveButton(), Qt::LeftButton);
    QVERIFY(statusSays(controller, QStringLiteral("DeepSeek 已配置")));
    QTRY_VERIFY_WITH_TIMEOUT(!secretServiceCalls().isEmpty(), 10000);
    QVERIFY(stores.preferences.boolValue(ApiKeyKeeper::storedMarker));
    QCOMPARE(test::readKeyAndWait(stores.secrets), std::optional<QString>(apiKey));
}

void KeyringStartTest::storeKeyChild() {
    if (childFolder().isEmpty()) {
        QSKIP("started by storedKeyArrivesAfterASlowUnlock only");
    }
    RealStores stores;
    ApiKeyKeeper keys(stores.preferences, stores.secrets);
    keys.store(apiKey);
    // Read back once the write has gone through.
    QCOMPARE(test::readKeyAndWait(stores.secrets), std::optional<QString>(apiKey));
    QVERIFY(stores.secrets.isPersistent());
    QVERIFY(stores.preferences.boolValue(ApiKeyKeeper::storedMarker));
}

void KeyringStartTest::lockedStartChild() {
    if (childFolder().isEmpty()) {
        QSKIP("started by storedKeyArrivesAfterASlowUnlock only");
    }
    RealStores stores;
    MainWindowController controller(stores.services());
    controller.window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(controller.window()));
    // The window is up while the keyring still waits for its password.
    QVERIFY(controller.apiKeys().isLoading());
    QVERIFY(statusSays(controller, QStringLiteral("DeepSeek 未配置")));

    // The user takes 5 s to type the password into the keyring's prompt.
    bool typing = false;
    QTimer::singleShot(5000, [&typing] {
        typing = true;
        QProcess::startDetached(
            QStringLiteral("bash"),
            {QStringLiteral("-c"),
             QStringLiteral("xdotool search --sync --class gcr-prompter >/dev/null; xdotool type "
                            "--delay 20 \"$0\"; xdotool key Return"),
             keyringPassword});
    });
    QSignalSpy arrived(&controller.apiKeys(), &ApiKeyKeeper::keyArrived);
    QVERIFY(arrived.wait(60000));
    // Not before the password was typed.
    QVERIFY(typing);
    QVERIFY(statusSays(controller, QStringLiteral("DeepSeek 已配置")));
    QVERIFY(controller.settings().deepseekApiKey == apiKey);
    QVERIFY(stores.secrets.isPersistent());
}

TARNEL_APP_TEST_MAIN(KeyringStartTest)
#include "KeyringStartTest.moc"
