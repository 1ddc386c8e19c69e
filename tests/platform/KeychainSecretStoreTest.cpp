// The API key in a real Secret Service (gnome-keyring under scripts/headless.sh), the preferences in a
// real INI file, and the same again with no secret service reachable at all.
#include "platform/KeychainSecretStore.h"

#include "app/settings/SettingsWindowController.h"
#include "core/settings/AppSettings.h"
#include "platform/QSettingsPreferencesStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>
#include <qt6keychain/keychain.h>

using namespace tarnel;

namespace {

constexpr char childEnvironment[] = "TARNEL_TEST_NO_SECRET_SERVICE";
const QString apiKey = QStringLiteral("sk-tarnel-test-2f8c1e");

// A service name of its own per test, so runs never meet each other's items or a real user's key.
QString uniqueService() {
    return QStringLiteral("TarnelTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void deleteItem(const QString& service) {
    auto* job = new QKeychain::DeletePasswordJob(service);
    job->setKey(QStringLiteral("deepseekApiKey"));
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    job->start();
    loop.exec();
}

} // namespace

class KeychainSecretStoreTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void keyRoundTripsThroughTheKeyring();
    void legacyKeyMovesIntoTheKeyringOnSave();
    void preferencesFileKeepsValuesAndKinds();
    void withoutSecretService_data();
    void withoutSecretService();
    void noSecretServiceChild();

private:
    QString m_service;
};

void KeychainSecretStoreTest::init() {
    m_service = uniqueService();
}

void KeychainSecretStoreTest::cleanup() {
    if (qEnvironmentVariableIsEmpty(childEnvironment)) {
        deleteItem(m_service);
    }
}

void KeychainSecretStoreTest::keyRoundTripsThroughTheKeyring() {
    if (!qEnvironmentVariableIsEmpty(childEnvironment)) {
        QSKIP("runs in the parent process only");
    }
    KeychainSecretStore first(m_service);
    QCOMPARE(first.readKey(), std::nullopt);
    QVERIFY2(first.isPersistent(), "no secret service: run the app tests through scripts/headless.sh");
    first.writeKey(apiKey);
    QVERIFY(first.isPersistent());

    KeychainSecretStore second(m_service);
    QCOMPARE(second.readKey(), std::optional<QString>(apiKey));
    // The empty key is stored too and reads back as empty, not as missing.
    second.writeKey(QString());
    QVERIFY(second.isPersistent());
    KeychainSecretStore third(m_service);
    QCOMPARE(third.readKey(), std::optional<QString>(QString()));
}

void KeychainSecretStoreTest::legacyKeyMovesIntoTheKeyringOnSave() {
    if (!qEnvironmentVariableIsEmpty(childEnvironment)) {
        QSKIP("runs in the parent process only");
    }
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Tarnel.conf"));
    {
        QSettingsPreferencesStore preferences(path);
        preferences.setString(QStringLiteral("deepseekApiKey"), apiKey);
        preferences.sync();
    }
    QVERIFY(fileBytes(path).contains(apiKey.toUtf8()));

    QSettingsPreferencesStore preferences(path);
    KeychainSecretStore secrets(m_service);
    AppSettings settings = AppSettings::load(preferences, secrets);
    QCOMPARE(settings.deepseekApiKey, apiKey);
    settings.save(preferences, secrets);

    QVERIFY(secrets.isPersistent());
    const QByteArray file = fileBytes(path);
    QVERIFY(!file.contains(apiKey.toUtf8()));
    QVERIFY(!file.contains("deepseekApiKey"));
    QVERIFY(file.contains("deepseekModel"));

    QSettingsPreferencesStore reopened(path);
    KeychainSecretStore fresh(m_service);
    QCOMPARE(AppSettings::load(reopened, fresh).deepseekApiKey, apiKey);
}

void KeychainSecretStoreTest::preferencesFileKeepsValuesAndKinds() {
    if (!qEnvironmentVariableIsEmpty(childEnvironment)) {
        QSKIP("runs in the parent process only");
    }
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Tarnel.conf"));
    const AppSettings saved(apiKey, QStringLiteral("https://proxy.example/v1, \"quoted\""),
                            QStringLiteral("model,with;odd=chars"), 15.37, false);
    {
        QSettingsPreferencesStore preferences(path);
        KeychainSecretStore secrets(m_service);
        saved.save(preferences, secrets);
    }
    QSettingsPreferencesStore preferences(path);
    KeychainSecretStore secrets(m_service);
    QCOMPARE(AppSettings::load(preferences, secrets), saved);
    QCOMPARE(preferences.doubleValue(QStringLiteral("fontSize")), 15.37);
    QCOMPARE(preferences.boolValue(QStringLiteral("previewEnabled")), false);
    QVERIFY(preferences.contains(QStringLiteral("previewEnabled")));
    QVERIFY(!preferences.contains(QStringLiteral("deepseekApiKey")));
    QCOMPARE(preferences.doubleValue(QStringLiteral("missing")), 0.0);
    QCOMPARE(preferences.string(QStringLiteral("missing")), std::nullopt);
}

// The child runs where the key cannot be stored: with a session bus address that leads nowhere, or on a
// private bus whose keyring daemon has no unlocked keyring and would have to ask the user.
void KeychainSecretStoreTest::withoutSecretService_data() {
    QTest::addColumn<bool>("lockedKeyring");
    QTest::newRow("no session bus") << false;
    QTest::newRow("keyring that asks to be unlocked") << true;
}

void KeychainSecretStoreTest::withoutSecretService() {
    if (!qEnvironmentVariableIsEmpty(childEnvironment)) {
        QSKIP("runs in the parent process only");
    }
    QFETCH(bool, lockedKeyring);
    QTemporaryDir folder;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childEnvironment), folder.path());
    const QStringList testArguments{QStringLiteral("noSecretServiceChild")};
    if (lockedKeyring) {
        const QString script = QStringLiteral(
            "export XDG_RUNTIME_DIR=\"$1/run\" XDG_DATA_HOME=\"$1/data\"; mkdir -m 700 \"$XDG_RUNTIME_DIR\" "
            "\"$XDG_DATA_HOME\"; gnome-keyring-daemon --start --components=secrets >/dev/null 2>&1; exec "
            "\"$0\" \"$2\"");
        child.setProgram(QStringLiteral("dbus-run-session"));
        child.setArguments({QStringLiteral("--"), QStringLiteral("bash"), QStringLiteral("-c"), script,
                            QCoreApplication::applicationFilePath(), folder.path(), testArguments.first()});
    } else {
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=") + folder.filePath(QStringLiteral("no-bus")));
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments(testArguments);
    }
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start();
    QVERIFY(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    QVERIFY2(output.contains("PASS   : KeychainSecretStoreTest::noSecretServiceChild"), output.constData());
    QVERIFY2(!output.contains(apiKey.toUtf8()), "the key must never reach any output");
}

void KeychainSecretStoreTest::noSecretServiceChild() {
    const QString folder = qEnvironmentVariable(childEnvironment);
    if (folder.isEmpty()) {
        QSKIP("started by withoutSecretService only");
    }
    const QString path = folder + QStringLiteral("/Tarnel.conf");
    QSettingsPreferencesStore preferences(path);
    KeychainSecretStore secrets(m_service);

    QElapsedTimer clock;
    clock.start();
    AppSettings settings = AppSettings::load(preferences, secrets);
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(settings.deepseekApiKey, QString());

    settings.deepseekApiKey = apiKey;
    clock.restart();
    settings.save(preferences, secrets);
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!secrets.isPersistent());

    // Kept for this run, never in the clear.
    QCOMPARE(AppSettings::load(preferences, secrets).deepseekApiKey, apiKey);
    QVERIFY(!fileBytes(path).contains(apiKey.toUtf8()));
    QVERIFY(!fileBytes(path).isEmpty());

    SettingsWindowController window(settings, preferences, secrets);
    window.show(settings);
    QVERIFY(QTest::qWaitForWindowExposed(window.window()));
    QVERIFY(window.keyringWarningLabel()->isVisible());
    QCOMPARE(window.keyringWarningLabel()->text(), SettingsWindowController::keyringWarningText());
    const QFontMetrics metrics(window.keyringWarningLabel()->font());
    QVERIFY(metrics.horizontalAdvance(window.keyringWarningLabel()->text()) <=
            window.keyringWarningLabel()->width());
}

QTEST_MAIN(KeychainSecretStoreTest)
#include "KeychainSecretStoreTest.moc"
