/*
 * Lets a test drive a real main window while deciding for itself what the key store, the file
 * panels and modal questions answer. The fixture builds the controller over a temporary folder and
 * an in-memory key store, then shows the window and waits for it to become active. File choosers
 * take their answers from queues filled beforehand, and modal message boxes are answered by a
 * polling timer, which has to be armed before the action that raises the question. The main macro
 * prepares the web engine and graphics around the creation of the application object, then runs
 * the test class.
 */
#pragma once

#include "app/about/AboutWindowController.h"
#include "app/mainwindow/AppDelegate.h"
#include "app/mainwindow/CompletionSession.h"
#include "app/mainwindow/DiskWatcher.h"
#include "app/mainwindow/DocumentFolders.h"
#include "app/mainwindow/FileChooser.h"
#include "app/mainwindow/FileCommands.h"
#include "app/mainwindow/HtmlExport.h"
#include "app/mainwindow/ImageCommands.h"
#include "app/mainwindow/MainWindow.h"
#include "app/mainwindow/MainWindowController.h"
#include "app/mainwindow/PreviewController.h"
#include "app/mainwindow/TabRecovery.h"
#include "app/mainwindow/TextEditing.h"
#include "app/mainwindow/WindowChrome.h"
#include "app/tabbar/TabBarView.h"
#include "core/settings/SecretStore.h"
#include "core/workspace/TabWorkspace.h"
#include "platform/QSettingsPreferencesStore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <utility>
#include <vector>

namespace tarnel::test {

// Keeps the key in memory; the window tests are about the window, not the keyring. Answers at once,
// or, while `holdReads` is set, only when the test calls answerReads() (a keyring waiting to be
// unlocked).
class MemorySecretStore : public SecretStore {
public:
    // Counts the request even when it is held, so a test can see that a read is waiting. A held
    // callback receives the key as it stands when answerReads() runs, not as it was when the read
    // was asked for.
    void readKey(ReadDone done) override {
        ++reads;
        if (holdReads) {
            heldReads.push_back(std::move(done));
        } else {
            done(key);
        }
    }
    // Writes complete at once even while reads are held. The key is stored before done() runs, so
    // a read made from that callback sees the new value.
    void writeKey(const QString& value, WriteDone done) override {
        key = value;
        ++writes;
        done();
    }
    bool isPersistent() const override { return true; }
    // Clearing holdReads first means a read started from inside a callback is answered
    // immediately. The list is emptied before the loop, so a callback that sets holdReads again
    // adds to a fresh list and not to the one being walked.
    void answerReads() {
        holdReads = false;
        for (ReadDone& done : std::exchange(heldReads, {})) {
            done(key);
        }
    }
    // No value means that no key is stored; writeKey() always leaves a value, even for an empty
    // string.
    std::optional<QString> key;
    bool holdReads = false;
    std::vector<ReadDone> heldReads;
    int reads = 0;
    int writes = 0;
};

// File panels answered by the test: each call takes the next prepared answer (nothing = cancel).
class ScriptedFileChooser : public FileChooser {
public:
    std::optional<QStringList> chooseDocumentsToOpen(QWidget*) override { return next(openAnswers); }
    // The proposed name is recorded before the answer is taken, so cancelled panels are recorded
    // too.
    std::optional<QString> chooseSaveDestination(QWidget*, const QString& proposedName) override {
        proposedNames.append(proposedName);
        return next(saveAnswers);
    }
    std::optional<QString> chooseImage(QWidget*) override { return next(imageAnswers); }
    std::optional<QString> chooseExportDestination(QWidget*, const QString& proposedPath) override {
        proposedExports.append(proposedPath);
        return next(exportAnswers);
    }

    QList<std::optional<QStringList>> openAnswers;
    QList<std::optional<QString>> saveAnswers;
    QList<std::optional<QString>> imageAnswers;
    QList<std::optional<QString>> exportAnswers;
    QStringList proposedNames;
    QStringList proposedExports;

private:
    // T is itself an optional, so T{} is the empty one, meaning cancel. With one prepared answer,
    // the first call returns it and the second cancels.
    template <typename T>
    static T next(QList<T>& answers) {
        return answers.isEmpty() ? T{} : answers.takeFirst();
    }
};

// A main window over temporary stores and folders, shown and exposed.
struct MainWindowFixture {
    // Members are destroyed in reverse order, so the controller goes before the stores and the
    // folder it was given pointers and paths to. Keep it declared after them.
    QTemporaryDir folder;
    std::unique_ptr<QSettingsPreferencesStore> preferences;
    MemorySecretStore secrets;
    std::unique_ptr<MainWindowController> controller;
    // Result of the wait for activation; a constructor cannot return it, so the test has to check
    // it.
    bool exposed = false;

    // The chooser, clock and journal are borrowed: the fixture never deletes them, so declare them
    // before it in the test.
    explicit MainWindowFixture(bool previewEnabled = true, FileChooser* chooser = nullptr,
                               const Clock* clock = nullptr, RecoveryJournal* journal = nullptr) {
        preferences =
            std::make_unique<QSettingsPreferencesStore>(folder.filePath(QStringLiteral("prefs.ini")));
        // Set before the controller exists, so that the value is already there when it is
        // constructed.
        preferences->setBool(QStringLiteral("previewEnabled"), previewEnabled);
        MainWindowServices services;
        services.preferences = preferences.get();
        services.secrets = &secrets;
        services.clipboardImagesDirectory = folder.filePath(QStringLiteral("clipboard-images"));
        services.fileChooser = chooser;
        services.clock = clock;
        services.journal = journal;
        controller = std::make_unique<MainWindowController>(services);
        controller->window()->show();
        controller->window()->activateWindow();
        exposed = QTest::qWaitForWindowActive(controller->window());
    }
};

// Answers the next modal question with the button at `index` and remembers what it asked.
struct PromptAnswer {
    QString message;
    QString informativeText;
    QStringList buttons;
    // Stays false until a message box has been found, which tells a question that never came from
    // one with empty text.
    bool asked = false;
};

// Call this before the action that opens the question and keep the result: a modal box run in its
// own event loop blocks the caller, and the timer still ticks there. Dropping the result disarms
// the answerer at its next tick.
inline std::shared_ptr<PromptAnswer> answerNextPrompt(int index) {
    auto answer = std::make_shared<PromptAnswer>();
    auto* timer = new QTimer;
    timer->setInterval(10);
    // The answerer lives as long as the test holds its result: a question that never came is not
    // answered in a later test.
    QObject::connect(timer, &QTimer::timeout, [timer, weak = std::weak_ptr<PromptAnswer>(answer), index] {
        // The weak pointer keeps the timer from holding the result alive itself. The timer has no
        // parent, so both ways of finishing must delete it.
        const std::shared_ptr<PromptAnswer> answer = weak.lock();
        if (!answer) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        // With no modal widget, or one that is not a message box, the timer keeps polling.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            return;
        }
        // Stopped before the click, because the click may open a follow-up question that this
        // answerer must not take.
        timer->stop();
        timer->deleteLater();
        answer->asked = true;
        answer->message = box->text();
        answer->informativeText = box->informativeText();
        // Buttons are found by object name, numbered from 0, and the first gap ends the search:
        // with promptButton0 and promptButton1 present, two texts are collected and the loop stops
        // at 2.
        for (int i = 0;; ++i) {
            auto* button = box->findChild<QAbstractButton*>(QStringLiteral("promptButton%1").arg(i));
            if (!button) {
                break;
            }
            answer->buttons.append(button->text());
        }
        // Clicked last, once everything has been copied out of the box. An index without a
        // matching button clicks nothing and the box stays open.
        if (auto* chosen = box->findChild<QAbstractButton*>(QStringLiteral("promptButton%1").arg(index))) {
            chosen->click();
        }
    });
    timer->start();
    return answer;
}

} // namespace tarnel::test

// QtTest's main, with the web engine prepared before the application object exists and the graphics
// backend chosen as the application chooses it.
#define TARNEL_APP_TEST_MAIN(TestClass)                                                                      \
    int main(int argc, char** argv) {                                                                        \
        tarnel::AppDelegate::prepareWebEngineEnvironment();                                                  \
        const bool probeGraphics = tarnel::AppDelegate::chooseGraphicsBeforeStart();                         \
        QApplication app(argc, argv);                                                                        \
        tarnel::AppDelegate::chooseGraphicsAfterStart(probeGraphics);                                        \
        tarnel::AppDelegate::configureApplication();                                                         \
        QStandardPaths::setTestModeEnabled(true);                                                            \
        TestClass test;                                                                                      \
        return QTest::qExec(&test, argc, argv);                                                              \
    }
