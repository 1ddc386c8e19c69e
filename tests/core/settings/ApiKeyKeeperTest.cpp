/*
 * Exercises the keeper that passes an API key between a secret store and its users, with a boolean
 * preference, the marker, recording whether the store holds a key. start() consults the
 * preferences to decide whether to read, and announces the outcome through keyArrived and
 * loadFinished; store() writes the key and updates the marker. The in-memory stores count reads
 * and writes and can hold back their answers, which lets the tests place other calls between a
 * request and its reply.
 */
#include "core/settings/ApiKeyKeeper.h"

#include "MemorySettingsStores.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

using namespace tarnel;

namespace {

const QString kMarker = QStringLiteral("deepseekApiKeyStored");

class ApiKeyKeeperTest : public ::testing::Test {
protected:
    ApiKeyKeeperTest() {
        // Both connections record what the keeper announces, so a test can tell a finished read
        // without a key (finished goes up, arrived stays empty) from one that was dropped (neither
        // changes).
        QObject::connect(&keys, &ApiKeyKeeper::keyArrived,
                         [this](const QString& key) { arrived.push_back(key); });
        QObject::connect(&keys, &ApiKeyKeeper::loadFinished, [this] { ++finished; });
    }

    // Keeps three states apart: no marker yet, marker false and marker true. A plain boolValue()
    // could not show whether the marker was written at all.
    std::optional<bool> marker() const {
        return preferences.contains(kMarker) ? std::optional<bool>(preferences.boolValue(kMarker))
                                             : std::nullopt;
    }

    // The keeper is built from the two stores, so they must be declared before it; they are then
    // also destroyed after it.
    test::MemoryPreferences preferences;
    test::MemorySecrets secrets;
    ApiKeyKeeper keys{preferences, secrets};
    std::vector<QString> arrived;
    int finished = 0;
};

// What start() reads, by what the preferences hold; the secret store always has a key ready.
TEST_F(ApiKeyKeeperTest, ReadsTheSecretStoreOnlyWhenAKeyMayBeThere) {
    // An absent marker is not enough to cause a read: with empty preferences the store is left
    // alone, while any other saved value hints at an earlier run that may have stored a key.
    struct Case {
        const char* name;
        std::vector<std::pair<QString, QVariant>> stored;
        bool reads;
    };
    const std::vector<Case> cases{
        {"nothing ever saved", {}, false},
        {"marker: a key was stored", {{kMarker, true}}, true},
        {"marker: no key", {{kMarker, false}, {QStringLiteral("fontSize"), 16.0}}, false},
        {"saved before the marker existed", {{QStringLiteral("fontSize"), 16.0}}, true},
        {"old plain-text key", {{QStringLiteral("deepseekApiKey"), QStringLiteral("sk-old")}}, true},
    };
    for (const Case& c : cases) {
        // Each case gets its own stores and keeper, so the read count starts at zero and no marker
        // carries over from the case before.
        test::MemoryPreferences prefs;
        for (const auto& [key, value] : c.stored) {
            prefs.values[key] = value;
        }
        test::MemorySecrets store;
        store.key = QStringLiteral("sk-stored");
        ApiKeyKeeper keeper(prefs, store);
        std::vector<QString> got;
        QObject::connect(&keeper, &ApiKeyKeeper::keyArrived,
                         [&got](const QString& key) { got.push_back(key); });
        keeper.start();
        EXPECT_EQ(store.reads, c.reads ? 1 : 0) << c.name;
        EXPECT_EQ(got, c.reads ? std::vector<QString>{QStringLiteral("sk-stored")} : std::vector<QString>{})
            << c.name;
        EXPECT_FALSE(keeper.isLoading()) << c.name;
    }
}

TEST_F(ApiKeyKeeperTest, KeyArrivesWhenTheStoreAnswersHoweverLate) {
    preferences.values[kMarker] = true;
    secrets.key = QStringLiteral("sk-late");
    // The read now stays pending until answerReads(), which is what makes the loading state
    // visible between the two calls.
    secrets.holdReads = true;
    keys.start();
    EXPECT_TRUE(keys.isLoading());
    EXPECT_TRUE(arrived.empty());
    EXPECT_EQ(finished, 0);
    // A second start while reading asks nothing more.
    keys.start();
    EXPECT_EQ(secrets.reads, 1);

    secrets.answerReads();
    EXPECT_FALSE(keys.isLoading());
    EXPECT_EQ(arrived, std::vector<QString>{QStringLiteral("sk-late")});
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(marker(), std::optional<bool>(true));
}

// Preferences saved before the marker existed get one read, and the marker from its answer.
TEST_F(ApiKeyKeeperTest, FirstReadWritesTheMarker) {
    preferences.values[QStringLiteral("fontSize")] = 16.0;
    keys.start();
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(arrived.empty());
    EXPECT_EQ(marker(), std::optional<bool>(false));
    // The second keeper shares both stores with the first. It finds the marker false and skips its
    // read, so the count stays at the one read made before.
    ApiKeyKeeper next(preferences, secrets);
    next.start();
    EXPECT_EQ(secrets.reads, 1);

    test::MemoryPreferences withKey;
    // An unrelated value is needed here, since entirely empty preferences would make start() skip
    // the read and write no marker.
    withKey.values[QStringLiteral("previewEnabled")] = false;
    test::MemorySecrets store;
    store.key = QStringLiteral("sk-1");
    ApiKeyKeeper keeper(withKey, store);
    keeper.start();
    EXPECT_TRUE(withKey.contains(kMarker));
    EXPECT_TRUE(withKey.boolValue(kMarker));
    // An empty key counts as none.
    store.key = QString();
    // The marker is true at this point, so the store is read once more, and the empty answer turns
    // the marker to false.
    ApiKeyKeeper again(withKey, store);
    again.start();
    EXPECT_FALSE(withKey.boolValue(kMarker));
}

TEST_F(ApiKeyKeeperTest, StoringSetsAndClearsTheMarker) {
    keys.store(QStringLiteral("sk-new"));
    EXPECT_EQ(secrets.key, std::optional<QString>(QStringLiteral("sk-new")));
    EXPECT_EQ(marker(), std::optional<bool>(true));

    // With the marker true, an empty key is still written, because it has to replace "sk-new" in
    // the store. Only the marker tells this call from the identical one further down, which writes
    // nothing.
    keys.store(QString());
    EXPECT_EQ(secrets.writes, 2);
    EXPECT_EQ(secrets.key, std::optional<QString>(QString()));
    EXPECT_EQ(marker(), std::optional<bool>(false));

    // Nothing stored and nothing to store: the secret store is not touched.
    keys.store(QString());
    EXPECT_EQ(secrets.writes, 2);
    EXPECT_EQ(secrets.reads, 0);
    EXPECT_EQ(marker(), std::optional<bool>(false));
    // The key itself must not turn up under any preference name, only the marker may.
    for (const auto& [key, value] : preferences.values) {
        EXPECT_NE(value.toString(), QStringLiteral("sk-new")) << key.toStdString();
    }
}

// A key the user saves while the stored one is still coming wins; the late answer is dropped.
TEST_F(ApiKeyKeeperTest, SavedKeyWinsOverALateRead) {
    preferences.values[kMarker] = true;
    secrets.key = QStringLiteral("sk-old");
    secrets.holdReads = true;
    keys.start();
    // Storing ends the pending read at once. When the old answer does come, it raises neither
    // keyArrived nor loadFinished and leaves the new key and marker alone.
    keys.store(QStringLiteral("sk-typed"));
    EXPECT_FALSE(keys.isLoading());
    secrets.answerReads();
    EXPECT_TRUE(arrived.empty());
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(secrets.key, std::optional<QString>(QStringLiteral("sk-typed")));
    EXPECT_EQ(marker(), std::optional<bool>(true));
}

// Quitting waits for keys still on their way to the store.
TEST_F(ApiKeyKeeperTest, TracksWritesUntilTheStoreAnswers) {
    int writesFinished = 0;
    QObject::connect(&keys, &ApiKeyKeeper::writesFinished, [&writesFinished] { ++writesFinished; });
    secrets.holdWrites = true;
    keys.store(QStringLiteral("sk-1"));
    keys.store(QStringLiteral("sk-2"));
    EXPECT_TRUE(keys.isWriting());
    secrets.answerWrites();
    EXPECT_FALSE(keys.isWriting());
    // Two writes were pending, yet the signal comes once, when none is left, so a listener may act
    // on the first signal it gets.
    EXPECT_EQ(writesFinished, 1);
    // Nothing to write leaves nothing pending.
    ApiKeyKeeper fresh(preferences, secrets);
    preferences.values[kMarker] = false;
    fresh.store(QString());
    EXPECT_FALSE(fresh.isWriting());
}

// A keyring that refuses says nothing about what it holds: the marker stays as it was.
TEST_F(ApiKeyKeeperTest, FailingStoreLeavesTheMarker) {
    preferences.values[kMarker] = true;
    secrets.persistent = false;
    keys.start();
    // A refused read still raises loadFinished, so whoever waits for the end of loading is not
    // left waiting.
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(arrived.empty());
    EXPECT_EQ(marker(), std::optional<bool>(true));
    EXPECT_FALSE(keys.isPersistent());

    // Without the marker the outcome of the write is visible: the store takes the key but cannot
    // keep it, so the marker becomes false and a later start() does not look for it.
    preferences.values.erase(kMarker);
    keys.store(QStringLiteral("sk-memory-only"));
    EXPECT_EQ(secrets.writes, 1);
    EXPECT_EQ(marker(), std::optional<bool>(false));
}

} // namespace
