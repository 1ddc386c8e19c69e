/*
 * Keeps preferences and one secret in plain memory, so a test can choose what is stored, see what
 * was written and decide when an asynchronous request is answered. The preference setters share
 * one private helper that stores the value and logs the key; removal and sync append to the same
 * log, which therefore shows their order. The secret store either runs a callback before the call
 * returns or parks it in a queue until the test releases it.
 */
#pragma once

#include "core/settings/PreferencesStore.h"
#include "core/settings/SecretStore.h"

#include <QVariant>
#include <map>
#include <utility>
#include <vector>

namespace tarnel::test {

// Preferences with the reading rules of the platform store: text only from text values, 0 for an
// unusable number.
class MemoryPreferences : public PreferencesStore {
public:
    std::optional<QString> string(const QString& key) const override {
        const auto found = values.find(key);
        // The type is checked before conversion, so a stored number or bool gives nullopt instead
        // of its text form.
        if (found == values.end() || found->second.typeId() != QMetaType::QString) {
            return std::nullopt;
        }
        return found->second.toString();
    }
    double doubleValue(const QString& key) const override {
        const auto found = values.find(key);
        // Stays false for a missing key, so that case and text that is no number both end as 0,
        // while the text "1.5" still reads as 1.5.
        bool ok = false;
        const double value = found == values.end() ? 0 : found->second.toDouble(&ok);
        return ok ? value : 0;
    }
    bool contains(const QString& key) const override { return values.count(key) > 0; }
    bool boolValue(const QString& key) const override {
        const auto found = values.find(key);
        return found != values.end() && found->second.toBool();
    }
    void setString(const QString& key, const QString& value) override { set(key, value); }
    void setDouble(const QString& key, double value) override { set(key, value); }
    void setBool(const QString& key, bool value) override { set(key, value); }
    void remove(const QString& key) override {
        values.erase(key);
        log.push_back(QStringLiteral("remove ") + key);
    }
    bool sync() override {
        log.push_back(QStringLiteral("sync"));
        return syncSucceeds;
    }
    QString name() const override { return QStringLiteral("memory"); }

    bool syncSucceeds = true;

    std::map<QString, QVariant> values;
    std::vector<QString> log;

private:
    void set(const QString& key, const QVariant& value) {
        values[key] = value;
        log.push_back(QStringLiteral("set ") + key);
    }
};

// A secret store in memory. Answers at once, or, while `holdReads` is set, only when the test calls
// answerReads() (writes likewise with `holdWrites`); `persistent` false makes it behave like a keyring that
// refused.
class MemorySecrets : public SecretStore {
public:
    void readKey(ReadDone done) override {
        ++reads;
        if (holdReads) {
            heldReads.push_back(std::move(done));
        } else {
            // A held read looks at `key` when it is answered, not when it was asked, so it sees a
            // write made in between.
            done(persistent ? key : std::nullopt);
        }
    }
    void writeKey(const QString& value, WriteDone done) override {
        // A refused value is dropped, yet the write is counted and its callback still runs.
        if (persistent) {
            key = value;
        }
        ++writes;
        if (holdWrites) {
            heldWrites.push_back(std::move(done));
        } else {
            done();
        }
    }
    void answerWrites() {
        holdWrites = false;
        // The queue is emptied before the callbacks run, so a callback that starts another write
        // cannot change the vector being walked.
        for (WriteDone& done : std::exchange(heldWrites, {})) {
            done();
        }
    }
    bool isPersistent() const override { return persistent; }
    void answerReads() {
        holdReads = false;
        for (ReadDone& done : std::exchange(heldReads, {})) {
            done(persistent ? key : std::nullopt);
        }
    }

    std::optional<QString> key;
    bool persistent = true;
    bool holdReads = false;
    std::vector<ReadDone> heldReads;
    bool holdWrites = false;
    std::vector<WriteDone> heldWrites;
    int reads = 0;
    int writes = 0;
};

} // namespace tarnel::test
