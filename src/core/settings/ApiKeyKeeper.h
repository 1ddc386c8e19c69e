#pragma once

#include <QObject>
#include <QString>

namespace tarnel {

class PreferencesStore;
class SecretStore;

// The API key's way between the settings and the secret store. The secret store is touched only when
// there is something to read or to keep: a plain marker in the preferences says whether a key was
// stored, so a start without a key never wakes the keyring, and one with a key reads it in the
// background while the window is already up.
class ApiKeyKeeper : public QObject {
    Q_OBJECT
public:
    // The preferences' boolean marker; never the key itself.
    static constexpr QLatin1String storedMarker{"deepseekApiKeyStored"};

    // Both stores must outlive the keeper.
    ApiKeyKeeper(PreferencesStore& preferences, SecretStore& secrets, QObject* parent = nullptr);

    // Whether the secret store may hold a key: the marker, or, for preferences saved before the marker
    // existed, any sign that settings were saved at all.
    static bool keyMayBeStored(const PreferencesStore& preferences);

    // Starts reading the stored key when there may be one; otherwise does nothing at all.
    void start();
    // True from start() until the read answers or store() takes over.
    bool isLoading() const { return m_loading; }
    // Keeps the key the user saved; a read still under way is then dropped. An empty key where none
    // was stored leaves the secret store alone.
    void store(const QString& key);
    bool isPersistent() const;
    // True while a stored key has not reached the secret store yet.
    bool isWriting() const { return m_pendingWrites > 0; }

Q_SIGNALS:
    // The read found a key (it wins over one in the old plain preference).
    void keyArrived(const QString& key);
    // The read has answered, with or without a key.
    void loadFinished();
    // Every key stored so far has been answered by the secret store.
    void writesFinished();

private:
    void readFinished(const std::optional<QString>& key);
    void setMarker(bool stored);

    PreferencesStore& m_preferences;
    SecretStore& m_secrets;
    bool m_loading = false;
    int m_pendingWrites = 0;
    // Moves on with every read and store, so only the answer to the latest request counts.
    quint64 m_generation = 0;
};

} // namespace tarnel
