/*
 * Covers how the application settings are read, repaired and saved. Plain fields come straight
 * from the preferences, where unusable values are replaced by defaults, while the API key travels
 * through an ApiKeyKeeper to and from the secret store. The fixture's load() joins the two halves,
 * and save() goes the other way and drops the old plain-text key. Loading can itself write the
 * marker preference, so the order of loads and direct changes to the stores matters.
 */
#include "core/settings/AppSettings.h"

#include "MemorySettingsStores.h"
#include "core/settings/ApiKeyKeeper.h"

#include <QVariant>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <vector>

using namespace tarnel;

namespace {

class AppSettingsTest : public ::testing::Test {
protected:
    // As the window does it: the plain fields at once, the stored key when the keeper has read it.
    AppSettings load() {
        AppSettings settings = AppSettings::load(preferences);
        ApiKeyKeeper reader(preferences, secrets);
        // If no key arrives, the field keeps what AppSettings::load put there, which is how an old
        // key from the preferences gets through.
        QObject::connect(&reader, &ApiKeyKeeper::keyArrived,
                         [&settings](const QString& key) { settings.deepseekApiKey = key; });
        // The reader is gone when load() returns, so this relies on the secret store answering
        // within start(). With held reads the key would never reach the settings.
        reader.start();
        return settings;
    }

    test::MemoryPreferences preferences;
    test::MemorySecrets secrets;
    // Used for saving only; load() makes a keeper of its own each time, as a new run of the
    // application would.
    ApiKeyKeeper keys{preferences, secrets};
};

TEST_F(AppSettingsTest, NothingStoredGivesTheDefaults) {
    const AppSettings settings = load();
    EXPECT_EQ(settings.deepseekApiKey, QString());
    EXPECT_EQ(settings.deepseekBaseUrl, QStringLiteral("https://api.deepseek.com"));
    EXPECT_EQ(settings.deepseekModel, QStringLiteral("deepseek-chat"));
    EXPECT_EQ(settings.fontSize, 15);
    EXPECT_TRUE(settings.previewEnabled);
    // Three routes must agree: loading from empty stores, defaults() and the default constructor.
    // A changed default has to show up in all of them.
    EXPECT_EQ(settings, AppSettings::defaults());
    EXPECT_EQ(AppSettings(), AppSettings::defaults());
}

TEST_F(AppSettingsTest, FontSizeBelowTwelveOrUnusableFallsBackAndTheRestIsBroughtIntoTheSliderRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // The lower cut-off and the lower end of the range differ. 11.5 is under 12 and becomes the
    // default 15, whereas 12.0 passes and is raised to 13. Sizes above 22 are lowered to 22,
    // infinity included, but NaN counts as unusable and gives 15. Numbers stored as text follow
    // the same rules.
    const std::vector<std::pair<QVariant, double>> cases{
        {11.5, 15},
        {12.0, 13},
        {13.0, 13},
        {17.8, 17.8},
        {22.0, 22},
        {40.0, 22},
        {4000.0, 22},
        {1e308, 22},
        {0.0, 15},
        {-3.0, 15},
        {nan, 15},
        {infinity, 22},
        {QStringLiteral("17.25"), 17.25},
        {QStringLiteral("1e308"), 22},
        {QStringLiteral("abc"), 15},
    };
    for (const auto& [stored, expected] : cases) {
        preferences.values[QStringLiteral("fontSize")] = stored;
        EXPECT_EQ(load().fontSize, expected) << stored.toString().toStdString();
    }
}

TEST_F(AppSettingsTest, EmptyTextsFallBackButBlanksAreKept) {
    preferences.values[QStringLiteral("deepseekBaseUrl")] = QString();
    preferences.values[QStringLiteral("deepseekModel")] = QString();
    EXPECT_EQ(load().deepseekBaseUrl, QStringLiteral("https://api.deepseek.com"));
    EXPECT_EQ(load().deepseekModel, QStringLiteral("deepseek-chat"));

    // Only a truly empty text is replaced. A single blank comes back unchanged, which shows that
    // loading does not trim.
    preferences.values[QStringLiteral("deepseekBaseUrl")] = QStringLiteral(" ");
    preferences.values[QStringLiteral("deepseekModel")] = QStringLiteral(" ");
    EXPECT_EQ(load().deepseekBaseUrl, QStringLiteral(" "));
    EXPECT_EQ(load().deepseekModel, QStringLiteral(" "));

    // A value the store cannot read as text counts as nothing stored.
    preferences.values[QStringLiteral("deepseekModel")] =
        QStringList{QStringLiteral("a"), QStringLiteral("b")};
    // QVariant turns a string list into text only when it has exactly one entry, so the two
    // entries above come out as an empty text and the default applies.
    EXPECT_EQ(load().deepseekModel, QStringLiteral("deepseek-chat"));
}

TEST_F(AppSettingsTest, PreviewFlagIsTakenOnlyWhenStored) {
    EXPECT_TRUE(load().previewEnabled);
    preferences.values[QStringLiteral("previewEnabled")] = false;
    EXPECT_FALSE(load().previewEnabled);
    // Some settings formats hand a flag back as text. QVariant reads "false" as false, although
    // the text is not empty.
    preferences.values[QStringLiteral("previewEnabled")] = QStringLiteral("false");
    EXPECT_FALSE(load().previewEnabled);
    preferences.values[QStringLiteral("previewEnabled")] = true;
    EXPECT_TRUE(load().previewEnabled);
}

TEST_F(AppSettingsTest, KeyComesFromTheSecretStoreBeforeTheOldPreference) {
    preferences.values[QStringLiteral("deepseekApiKey")] = QStringLiteral("sk-legacy");
    // This load finds no marker, reads the still empty secret store and records the marker as
    // false. Without setting it to true by hand below, the next load would skip the store and miss
    // "sk-secure".
    EXPECT_EQ(load().deepseekApiKey, QStringLiteral("sk-legacy"));
    // Stored as the settings window stores it: in the secret store, with the marker set.
    secrets.key = QStringLiteral("sk-secure");
    preferences.values[QStringLiteral("deepseekApiKeyStored")] = true;
    EXPECT_EQ(load().deepseekApiKey, QStringLiteral("sk-secure"));
    // An empty stored key is a key, the same as the default; it does not bring the old one back.
    secrets.key = QString();
    preferences.values[QStringLiteral("deepseekApiKeyStored")] = true;
    EXPECT_EQ(load().deepseekApiKey, QString());
}

TEST_F(AppSettingsTest, SaveMovesTheKeyOutOfThePreferences) {
    preferences.values[QStringLiteral("deepseekApiKey")] = QStringLiteral("sk-legacy");
    AppSettings settings = load();
    // The loaded settings carry the old key, so saving them is what moves it: into the secret
    // store through the keeper, and out of the preferences.
    settings.save(preferences, keys);
    EXPECT_EQ(secrets.key, std::optional<QString>(QStringLiteral("sk-legacy")));
    EXPECT_FALSE(preferences.contains(QStringLiteral("deepseekApiKey")));
    for (const auto& [key, value] : preferences.values) {
        EXPECT_NE(value.toString(), QStringLiteral("sk-legacy")) << key.toStdString();
    }
    // The old preference is gone by now, so the key can only have come from the secret store,
    // which the marker set by save() tells the reader to ask.
    EXPECT_EQ(load().deepseekApiKey, QStringLiteral("sk-legacy"));

    // The empty key is stored as well.
    settings.deepseekApiKey.clear();
    // The first save left the marker true, so the keeper writes the empty key over the old one
    // instead of skipping it.
    settings.save(preferences, keys);
    EXPECT_EQ(secrets.key, std::optional<QString>(QString()));
}

TEST_F(AppSettingsTest, SaveWritesEveryFieldAsItStandsWithItsKind) {
    // The blanks around the key and the address are deliberate test data: saving must not trim
    // them.
    const AppSettings settings(QStringLiteral(" sk-1 "), QStringLiteral(" https://x.example/v1/ "),
                               QStringLiteral("deepseek-reasoner"), 17.8, false);
    settings.save(preferences, keys);
    EXPECT_EQ(secrets.key, std::optional<QString>(QStringLiteral(" sk-1 ")));
    EXPECT_EQ(preferences.values[QStringLiteral("deepseekBaseUrl")],
              QVariant(QStringLiteral(" https://x.example/v1/ ")));
    EXPECT_EQ(preferences.values[QStringLiteral("deepseekModel")],
              QVariant(QStringLiteral("deepseek-reasoner")));
    // Comparing QVariants checks the kind along with the value, so a size saved as the text "17.8"
    // would fail here.
    EXPECT_EQ(preferences.values[QStringLiteral("fontSize")], QVariant(17.8));
    EXPECT_EQ(preferences.values[QStringLiteral("previewEnabled")], QVariant(false));
    // The order is part of the check: the marker is set and synced before the old key is removed,
    // and a last sync follows the other fields. The removal is logged although no old key was
    // stored in this test.
    const std::vector<QString> expected{
        QStringLiteral("set deepseekApiKeyStored"), QStringLiteral("sync"),
        QStringLiteral("remove deepseekApiKey"),    QStringLiteral("set deepseekBaseUrl"),
        QStringLiteral("set deepseekModel"),        QStringLiteral("set fontSize"),
        QStringLiteral("set previewEnabled"),       QStringLiteral("sync"),
    };
    EXPECT_EQ(preferences.log, expected);
    // Comes after the log comparison because loading may write the marker and so add entries.
    EXPECT_EQ(load(), settings);
}

TEST_F(AppSettingsTest, SaveSaysWhenThePreferencesCouldNotBeWritten) {
    EXPECT_TRUE(AppSettings::defaults().save(preferences, keys));
    // Only the sync is made to fail, so the false result shows that save() passes on the outcome
    // of writing the preferences.
    preferences.syncSucceeds = false;
    EXPECT_FALSE(AppSettings::defaults().save(preferences, keys));
}

TEST_F(AppSettingsTest, SaveThenLoadGivesBackUsableRecords) {
    // The values already satisfy the loading rules, with font sizes at both ends of the range, 13
    // and 22, so no repair may alter them.
    const std::vector<AppSettings> records{
        AppSettings::defaults(),
        AppSettings(QStringLiteral("k"), QStringLiteral(" "), QStringLiteral("m"), 13, false),
        AppSettings(QString(), QStringLiteral("http://127.0.0.1:9/"), QStringLiteral("deepseek-chat"), 22,
                    true),
    };
    for (const AppSettings& record : records) {
        // The stores are shared by all records, so each save must fully replace the one before.
        // The third record's empty key has to displace "k" from the second, or the comparison
        // would fail.
        record.save(preferences, keys);
        EXPECT_EQ(load(), record) << record.deepseekBaseUrl.toStdString();
    }
    // An empty base URL is saved as typed and replaced by the default on the next load.
    AppSettings blank = AppSettings::defaults();
    blank.deepseekBaseUrl.clear();
    blank.save(preferences, keys);
    // Looks at the raw preference to show that the replacement happens on loading and that saving
    // leaves the empty text as it is.
    EXPECT_EQ(preferences.values[QStringLiteral("deepseekBaseUrl")], QVariant(QString()));
    EXPECT_EQ(load().deepseekBaseUrl, QStringLiteral("https://api.deepseek.com"));
}

} // namespace
