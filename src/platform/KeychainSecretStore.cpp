#include "platform/KeychainSecretStore.h"

#include "core/diagnostics/LogCategories.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace tarnel {

KeychainSecretStore::KeychainSecretStore(const QString& service, const QString& key,
                                         std::chrono::milliseconds patience)
    : m_service(service), m_key(key), m_patience(patience) {}

KeychainSecretStore::~KeychainSecretStore() = default;

KeychainSecretStore::Answer KeychainSecretStore::run(QKeychain::Job* job) {
    // The job deletes itself once finished, also when it finishes after we stopped waiting.
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(m_key);

    // Everything the job reports is taken inside this connection, which ends with the loop: a job that
    // answers too late reaches nothing.
    QEventLoop loop;
    std::optional<Outcome> outcome;
    QString text;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* finished) {
        switch (finished->error()) {
        case QKeychain::NoError:
            outcome = Outcome::done;
            if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finished)) {
                text = read->textData();
            }
            break;
        case QKeychain::EntryNotFound:
            outcome = Outcome::notFound;
            break;
        default:
            outcome = Outcome::failed;
            break;
        }
        // The error code and the keyring's own words; the secret is never part of them.
        qCDebug(logKeyring) << finished->metaObject()->className() << "answered" << finished->error()
                            << finished->errorString();
        loop.quit();
    });
    QTimer::singleShot(m_patience, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    job->start();
    if (!outcome) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!outcome) {
        qCDebug(logKeyring) << "no answer within" << m_patience.count() << "ms; the key stays in memory";
    }
    return {outcome.value_or(Outcome::failed), text};
}

std::optional<QString> KeychainSecretStore::readKey() {
    if (!m_persistent) {
        return m_memory;
    }
    const Answer answer = run(new QKeychain::ReadPasswordJob(m_service));
    switch (answer.outcome) {
    case Outcome::done:
        m_memory = answer.text;
        m_stored = answer.text;
        break;
    case Outcome::notFound:
        m_memory.reset();
        m_stored.reset();
        break;
    case Outcome::failed:
        m_persistent = false;
        break;
    }
    return m_memory;
}

void KeychainSecretStore::writeKey(const QString& key) {
    m_memory = key;
    if (!m_persistent || m_stored == key) {
        return;
    }
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setTextData(key);
    if (run(job).outcome == Outcome::done) {
        m_stored = key;
    } else {
        m_persistent = false;
        m_stored.reset();
    }
}

} // namespace tarnel
