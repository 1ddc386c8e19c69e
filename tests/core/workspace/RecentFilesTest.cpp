/*
 * Checks the list of recently opened paths: its order, its limit of ten, and its way into a
 * preferences store and back. The store here is a small map of strings that counts syncs, so a
 * test can save, load and also plant damaged values under the list's own key.
 */
#include "core/workspace/RecentFiles.h"

#include "core/settings/PreferencesStore.h"

#include <QHash>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace tarnel {

namespace {

// Only text is kept: numbers and bools are discarded when set and read as 0 and false.
class MemoryPreferences : public PreferencesStore {
public:
    std::optional<QString> string(const QString& key) const override {
        return values.contains(key) ? std::optional(values.value(key)) : std::nullopt;
    }
    double doubleValue(const QString&) const override { return 0; }
    bool contains(const QString& key) const override { return values.contains(key); }
    bool boolValue(const QString&) const override { return false; }
    void setString(const QString& key, const QString& value) override { values.insert(key, value); }
    void setDouble(const QString&, double) override {}
    void setBool(const QString&, bool) override {}
    void remove(const QString& key) override { values.remove(key); }
    bool sync() override {
        ++syncs;
        return true;
    }
    QString name() const override { return QStringLiteral("memory"); }

    QHash<QString, QString> values;
    int syncs = 0;
};

TEST(RecentFiles, mostRecentFirstEachOnceAtMostTen) {
    RecentFiles recent;
    // Adding 0 to 11 leaves 11 down to 2, as 0 and 1 fall off the end. Adding 5 again moves it to
    // the front without a second entry, giving 5, 11, 10, 9, 8, 7, 6, 4, 3, 2.
    for (int i = 0; i < 12; ++i) {
        recent.add(u"/docs/%1.md"_s.arg(i));
    }
    recent.add(u"/docs/5.md"_s);
    QStringList expected{u"/docs/5.md"_s};
    for (int i = 11; i >= 2; --i) {
        if (i != 5) {
            expected.append(u"/docs/%1.md"_s.arg(i));
        }
    }
    EXPECT_EQ(recent.paths(), expected);
    EXPECT_TRUE(recent.remove(u"/docs/11.md"_s));
    EXPECT_FALSE(recent.remove(u"/docs/11.md"_s));
    EXPECT_EQ(recent.paths().size(), 9);
}

TEST(RecentFiles, surviveTheStoreWithAnyCharacters) {
    MemoryPreferences store;
    const RecentFiles recent({u"/文档/笔记 \"1\".md"_s, u"/a/line\nbreak.md"_s, u"/b.md"_s});
    recent.save(store);
    // Saving has to sync by itself, and only once.
    EXPECT_EQ(store.syncs, 1);
    EXPECT_EQ(RecentFiles::load(store), recent);
    EXPECT_EQ(RecentFiles::load(store).paths().front(), u"/文档/笔记 \"1\".md"_s);
}

TEST(RecentFiles, unusableStoredValuesGiveWhatCanBeRead) {
    MemoryPreferences store;
    EXPECT_TRUE(RecentFiles::load(store).isEmpty());
    store.setString(RecentFiles::preferenceKey(), u"not json"_s);
    EXPECT_TRUE(RecentFiles::load(store).isEmpty());
    // Of five entries two remain: the number and the empty string are skipped, and the repeated
    // /a.md counts once.
    store.setString(RecentFiles::preferenceKey(), uR"(["/a.md", 3, "/a.md", "/b.md", ""])"_s);
    EXPECT_EQ(RecentFiles::load(store).paths(), (QStringList{u"/a.md"_s, u"/b.md"_s}));
}

} // namespace

} // namespace tarnel
