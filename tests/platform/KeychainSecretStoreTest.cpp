// The API key in a real Secret Service (gnome-keyring under scripts/headless.sh), the preferences in a
// real INI file, and the same again with no secret service reachable at all.
#include "platform/KeychainSecretStore.h"

#include "SecretStoreTestSupport.h"
#include "app/settings/SettingsWindowController.h"
#include "core/settings/ApiKeyKeeper.h"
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

// Does two jobs: a non-empty value marks this process as the child, and the value itself is the
// path of the parent's temporary folder, where the child keeps its preferences file.
constexpr char childEnvironment[] = "TARNEL_TEST_NO_SECRET_SERVICE";
// Only ASCII letters, digits and hyphens, which an INI file stores unescaped, so a plain byte
// search finds the key wherever it was written in the clear.
const QString apiKey = QStringLiteral("sk-tarnel-test-2f8c1e");

// A service name of its own per test, so runs never meet each other's items or a real user's key.
QString uniqueService() {
    return QStringLiteral("TarnelTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A file that cannot be opened reads as empty. A test that the key is absent therefore needs a
// second check that the file has content, as the callers below make.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Blocks on a local event loop until the job finishes or two seconds pass, so a silent keyring
// cannot hang the cleanup. The result is ignored because some tests never store an item.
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
    void withoutSecretService();
    void noSecretServiceChild();

private:
    QString m_service;
};

// Runs before each test function. Stores created within one test share this name and so see the
// same item, while the next test starts with none.
void KeychainSecretStoreTest::init() {
    m_service = uniqueService();
}

// QtTest calls this even after a failed or skipped test, so an early return still removes the
// item. The child has no reachable keyring to clean.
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
    QCOMPARE(test::readKeyAndWait(first), std::nullopt);
    QVERIFY2(first.isPersistent(), "no secret service: run the app tests through scripts/headless.sh");
    QVERIFY(test::writeKeyAndWait(first, apiKey));
    QVERIFY(first.isPersistent());

    // A separate object with the same service name, so the key has to come from the keyring and
    // not from anything the first store holds in memory.
    KeychainSecretStore second(m_service);
    QCOMPARE(test::readKeyAndWait(second), std::optional<QString>(apiKey));
    // The empty key is stored too and reads back as empty, not as missing.
    QVERIFY(test::writeKeyAndWait(second, QString()));
    QVERIFY(second.isPersistent());
    KeychainSecretStore third(m_service);
    QCOMPARE(test::readKeyAndWait(third), std::optional<QString>(QString()));

    // A store that is gone when the keyring answers calls nothing.
    bool called = false;
    {
        // The store is destroyed with its read still pending. The read through the next store then
        // runs the event loop, which gives a late answer time to arrive before the flag is
        // checked; the flag outlives both stores.
        KeychainSecretStore gone(m_service);
        gone.readKey([&called](const std::optional<QString>&) { called = true; });
    }
    KeychainSecretStore after(m_service);
    QCOMPARE(test::readKeyAndWait(after), std::optional<QString>(QString()));
    QVERIFY(!called);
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
    // Proves the key really was in the clear beforehand; otherwise the later check that it is gone
    // would prove nothing.
    QVERIFY(fileBytes(path).contains(apiKey.toUtf8()));

    QSettingsPreferencesStore preferences(path);
    KeychainSecretStore secrets(m_service);
    AppSettings settings = test::loadAndWait(preferences, secrets);
    QCOMPARE(settings.deepseekApiKey, apiKey);
    ApiKeyKeeper keys(preferences, secrets);
    settings.save(preferences, keys);
    // The next read is answered after the write.
    QCOMPARE(test::readKeyAndWait(secrets), std::optional<QString>(apiKey));

    QVERIFY(secrets.isPersistent());
    const QByteArray file = fileBytes(path);
    QVERIFY(!file.contains(apiKey.toUtf8()));
    // The equals sign matters: the marker deepseekApiKeyStored begins with the same letters, so a
    // search for the bare name would match it.
    QVERIFY(!file.contains("deepseekApiKey="));
    QVERIFY(file.contains("deepseekModel"));

    QVERIFY(file.contains("deepseekApiKeyStored=true"));
    // With the clear entry gone from the file, new objects can get the key only from the keyring.
    QSettingsPreferencesStore reopened(path);
    KeychainSecretStore fresh(m_service);
    QCOMPARE(test::loadAndWait(reopened, fresh).deepseekApiKey, apiKey);
}

void KeychainSecretStoreTest::preferencesFileKeepsValuesAndKinds() {
    if (!qEnvironmentVariableIsEmpty(childEnvironment)) {
        QSKIP("runs in the parent process only");
    }
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Tarnel.conf"));
    // The comma, semicolon, equals sign and quotes all mean something in an INI file; an unquoted
    // comma, for one, would make QSettings read a list. 15.37 has no exact binary form, so it also
    // tests that the number survives being written as text.
    const AppSettings saved(apiKey, QStringLiteral("https://proxy.example/v1, \"quoted\""),
                            QStringLiteral("model,with;odd=chars"), 15.37, false);
    {
        QSettingsPreferencesStore preferences(path);
        KeychainSecretStore secrets(m_service);
        ApiKeyKeeper keys(preferences, secrets);
        saved.save(preferences, keys);
        // Waiting for this read lets the queued key write finish before the stores go out of
        // scope.
        QCOMPARE(test::readKeyAndWait(secrets), std::optional<QString>(apiKey));
    }
    QSettingsPreferencesStore preferences(path);
    KeychainSecretStore secrets(m_service);
    QCOMPARE(test::loadAndWait(preferences, secrets), saved);
    QCOMPARE(preferences.doubleValue(QStringLiteral("fontSize")), 15.37);
    QCOMPARE(preferences.boolValue(QStringLiteral("previewEnabled")), false);
    QVERIFY(preferences.contains(QStringLiteral("previewEnabled")));
    QVERIFY(!preferences.contains(QStringLiteral("deepseekApiKey")));
    // A missing number reads as 0.0 but a missing string as no value, so only contains() can tell
    // a stored zero from an absent entry.
    QCOMPARE(preferences.doubleValue(QStringLiteral("missing")), 0.0);
    QCOMPARE(preferences.string(QStringLiteral("missing")), std::nullopt);
}

// The child runs where the key cannot be stored: with a session bus address that leads nowhere. (A
// keyring that waits for its password is not a failure: see the start-up tests with a locked keyring.)
void KeychainSecretStoreTest::withoutSecretService() {
    if (!qEnvironmentVariableIsEmpty(childEnvironment)) {
        QSKIP("runs in the parent process only");
    }
    QTemporaryDir folder;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childEnvironment), folder.path());
    // Nothing creates this socket, so connecting to the bus fails.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + folder.filePath(QStringLiteral("no-bus")));
    child.setProgram(QCoreApplication::applicationFilePath());
    // QtTest takes the function name as an argument and runs that test alone, so the child does
    // not start further children.
    child.setArguments({QStringLiteral("noSecretServiceChild")});
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start();
    QVERIFY(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    // A skipped test also exits with code 0, so the PASS line is needed to show that the child's
    // checks ran.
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

    ApiKeyKeeper keys(preferences, secrets);
    // Saved settings without the marker: the keyring is asked once, and answers that it cannot help.
    preferences.setDouble(QStringLiteral("fontSize"), 16);
    AppSettings settings = test::loadAndWait(preferences, secrets, 60000);
    QCOMPARE(settings.deepseekApiKey, QString());
    QVERIFY(!secrets.isPersistent());

    settings.deepseekApiKey = apiKey;
    settings.save(preferences, keys);
    QVERIFY(!keys.isPersistent());

    // Kept for this run, never in the clear.
    QCOMPARE(test::loadAndWait(preferences, secrets).deepseekApiKey, apiKey);
    QVERIFY(!fileBytes(path).contains(apiKey.toUtf8()));
    // Rules out that the key was absent merely because the file was missing or empty.
    QVERIFY(!fileBytes(path).isEmpty());

    SettingsWindowController window(settings, preferences, keys);
    window.show(settings);
    // The label's visibility and width mean something only once the window is shown and laid out.
    QVERIFY(QTest::qWaitForWindowExposed(window.window()));
    QVERIFY(window.keyringWarningLabel()->isVisible());
    QCOMPARE(window.keyringWarningLabel()->text(), SettingsWindowController::keyringWarningText());
    // Measures the text as a single line: if it were wider than the label, the warning would be
    // cut off.
    const QFontMetrics metrics(window.keyringWarningLabel()->font());
    QVERIFY(metrics.horizontalAdvance(window.keyringWarningLabel()->text()) <=
            window.keyringWarningLabel()->width());
}

// Creates a QApplication, which the settings window needs. The same executable serves as parent
// and child.
QTEST_MAIN(KeychainSecretStoreTest)
#include "KeychainSecretStoreTest.moc"
