// The settings window with real widgets, a real INI preferences file and the real secret service.
#include "MainWindowTestSupport.h"
#include "SecretStoreTestSupport.h"
#include "app/settings/SettingsWindowController.h"
#include "app/theme/Theme.h"
#include "core/settings/AppSettings.h"
#include "platform/KeychainSecretStore.h"
#include "platform/QSettingsPreferencesStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>
#include <limits>
#include <memory>
#include <qt6keychain/keychain.h>

using namespace tarnel;

// Registers the type with Qt's meta-type system so that a test table column can hold it, as
// showFillsTheControls_data does with addColumn and QFETCH reads back. The macro has to stay
// outside any namespace, hence the qualified name.
Q_DECLARE_METATYPE(tarnel::AppSettings)

namespace {

// Records what the window reports as saved.
class Receiver : public QObject {
public:
    // Connects with this object as the context, so the connection ends when the receiver is
    // destroyed; savingWorksWithoutAReceiver relies on that. The class only receives, through a
    // lambda, and so needs no Q_OBJECT.
    void listenTo(SettingsWindowController& controller) {
        connect(&controller, &SettingsWindowController::saved, this,
                [this](const AppSettings& settings, bool stored) {
                    saved.append(settings);
                    // A failed check here returns from the lambda only: the test is marked as
                    // failed but runs on. Appending comes first, so the counts checked later still
                    // hold. A controller whose save reports stored as false cannot be used with
                    // this receiver.
                    QVERIFY(stored);
                });
    }
    // Oldest first, one entry for each signal; the list is not cleared within a test, so counts
    // add up across several saves.
    QList<AppSettings> saved;
};

// A credential store that cannot keep anything, as when no secret service answers.
class UnavailableSecrets : public SecretStore {
public:
    // Answers before returning, so callers get the callback within their own call. Until something
    // is written the answer is an empty optional.
    void readKey(ReadDone done) override { done(key); }
    void writeKey(const QString& value, WriteDone done) override {
        key = value;
        done();
    }
    // The value is still held in memory for the life of the object; this answer is what marks it
    // as not kept beyond that.
    bool isPersistent() const override { return false; }
    std::optional<QString> key;
};

// Builds a settings value and writes nothing. Settings passed to a window this way are in neither
// store until a save, which is why a load before any save gives the defaults.
AppSettings stored(double fontSize = 15, const QString& model = QStringLiteral("deepseek-chat"),
                   bool preview = true) {
    return AppSettings(QStringLiteral("sk-stored-key"), QStringLiteral("https://api.deepseek.com"), model,
                       fontSize, preview);
}

// mapTo needs the window to be an ancestor of the widget; the result is relative to the window's
// client area, without the title bar.
QPoint windowPosition(QWidget* widget, QWidget* window) {
    return widget->mapTo(window, QPoint(0, 0));
}

// QRect counts its right and bottom as the last pixel inside, so a widget at left 24 with width
// 412 has right 435. The layout checks add or subtract 1 for this reason.
QRect windowRect(QWidget* widget, QWidget* window) {
    return QRect(windowPosition(widget, window), widget->size());
}

} // namespace

// Each test function runs between init and cleanup with its own temporary folder, keyring service
// and controller, so no test sees what another stored. Tests drive the widgets through the
// controller's accessors and then look at three places: what the receiver heard, what the
// controller now shows, and what a new load brings back from the two stores.
class SettingsWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void windowShapeTextsFontsAndColours();
    void layoutFollowsTheConstraints();
    void showFillsTheControls_data();
    void showFillsTheControls();
    void sliderMovesTheLabelAndSavesTheExactValue();
    void savingTakesTheControlsAsTheyStand();
    void cancelAndCloseDiscardTheEdits();
    void returnSaves();
    void reopeningShowsTheSameWindowCentred();
    void everyOpeningFocusesTheKeyField();
    void savingWorksWithoutAReceiver();
    void keyringWarningShowsOnlyWithoutAKeyring();
    void storedKeyArrivingWhileOpen();

private:
    // Goes through the stores again instead of asking the controller, so it proves what was really
    // written.
    AppSettings loadStored() { return test::loadAndWait(*m_preferences, *m_secrets); }

    // The order of these members matters: each object comes after the ones it is built from, and
    // destruction runs in reverse, so the controller goes before the keeper, and the keeper before
    // the stores.
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_service;
    std::unique_ptr<QSettingsPreferencesStore> m_preferences;
    std::unique_ptr<KeychainSecretStore> m_secrets;
    std::unique_ptr<ApiKeyKeeper> m_keys;
    std::unique_ptr<Receiver> m_receiver;
    std::unique_ptr<SettingsWindowController> m_controller;
};

void SettingsWindowTest::initTestCase() {
    // Runs once, before the first init, so every controller in the tests is built with the
    // application look already in place.
    Theme::applyApplicationLook();
}

void SettingsWindowTest::init() {
    m_folder = std::make_unique<QTemporaryDir>();
    // A new random service name for each test keeps its keyring entry apart from those of other
    // tests and from any entry the user already has.
    m_service = QStringLiteral("TarnelTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_preferences =
        std::make_unique<QSettingsPreferencesStore>(m_folder->filePath(QStringLiteral("Tarnel.conf")));
    m_secrets = std::make_unique<KeychainSecretStore>(m_service);
    m_receiver = std::make_unique<Receiver>();
    m_keys = std::make_unique<ApiKeyKeeper>(*m_preferences, *m_secrets);
    // The controller starts from settings that were never stored. Listening begins right after,
    // before any test can save.
    m_controller = std::make_unique<SettingsWindowController>(stored(), *m_preferences, *m_keys);
    m_receiver->listenTo(*m_controller);
}

void SettingsWindowTest::cleanup() {
    m_controller.reset();
    // QKeychain jobs delete themselves after finishing unless told otherwise, so there is no
    // delete here.
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(QStringLiteral("deepseekApiKey"));
    // The spy exists before the job starts, so the finished signal cannot slip past it.
    QSignalSpy finished(job, &QKeychain::Job::finished);
    job->start();
    // Waits at most two seconds and ignores the outcome: a test that saved no key has no entry to
    // delete, and the error from that is no failure.
    finished.wait(2000);
}

void SettingsWindowTest::windowShapeTextsFontsAndColours() {
    QWidget* window = m_controller->window();
    // Size, minimum and maximum are all equal, which makes the window impossible to resize.
    QCOMPARE(window->size(), QSize(460, 390));
    QCOMPARE(window->minimumSize(), QSize(460, 390));
    QCOMPARE(window->maximumSize(), QSize(460, 390));
    QCOMPARE(window->windowTitle(), QStringLiteral("Tarnel 设置"));
    QVERIFY(window->isWindow());
    QVERIFY(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    // Closing must only hide the window, since the same widget is shown again at the next opening.
    QVERIFY(!window->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(window->palette().color(QPalette::Window), Theme::background());

    struct Expected {
        QString text;
        int pixelSize;
        QFont::Weight weight;
        QColor colour;
    };
    // The rows must stand in the order the labels have on screen, because they are compared by
    // index with the sorted list below.
    const QList<Expected> labels{
        {QStringLiteral("设置"), 22, QFont::DemiBold, Theme::text()},
        {QStringLiteral("DeepSeek API 与编辑器"), 12, QFont::Normal, Theme::secondary()},
        {QStringLiteral("API Key"), 12, QFont::Medium, Theme::secondary()},
        {QStringLiteral("Base URL"), 12, QFont::Medium, Theme::secondary()},
        {QStringLiteral("模型"), 12, QFont::Medium, Theme::secondary()},
        {QStringLiteral("字号"), 12, QFont::Medium, Theme::secondary()},
        {QStringLiteral("15px"), 12, QFont::Normal, Theme::secondary()},
        {SettingsWindowController::hintText(), 11, QFont::Normal, Theme::muted()},
    };
    window->show();
    // The window has to be on screen first: before that isVisible is false for its children and
    // the layout has not placed them.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The visible labels of the form, top to bottom (the keyring warning is hidden while the keyring works).
    QList<QLabel*> found;
    for (QLabel* label : window->findChild<QWidget*>(QStringLiteral("formStack"))->findChildren<QLabel*>()) {
        if (label->isVisible()) {
            found.append(label);
        }
    }
    // findChildren follows the object tree, not the screen, so the labels are sorted by their top
    // edge. Two labels with the same top would come out in no fixed order.
    std::sort(found.begin(), found.end(), [window](QLabel* a, QLabel* b) {
        return windowRect(a, window).top() < windowRect(b, window).top();
    });
    // Comes before the loop because a mismatch leaves the test here, which keeps the index within
    // both lists.
    QCOMPARE(found.size(), labels.size());
    for (qsizetype i = 0; i < labels.size(); ++i) {
        QCOMPARE(found[i]->text(), labels[i].text);
        QCOMPARE(found[i]->font().pixelSize(), labels[i].pixelSize);
        QCOMPARE(found[i]->font().weight(), labels[i].weight);
        QCOMPARE(found[i]->palette().color(QPalette::WindowText), labels[i].colour);
        QVERIFY(found[i]->wordWrap());
    }

    for (QLineEdit* field : {m_controller->apiKeyField(), m_controller->baseUrlField()}) {
        QCOMPARE(field->font().pixelSize(), 13);
        QCOMPARE(field->palette().color(QPalette::Base), Theme::elevated());
        QCOMPARE(field->palette().color(QPalette::Text), Theme::text());
        QVERIFY(field->hasFrame());
        QVERIFY(!field->isReadOnly());
    }
    QCOMPARE(m_controller->apiKeyField()->echoMode(), QLineEdit::Password);
    // displayText is what the field draws, so this checks the masking itself and not only the echo
    // mode.
    QVERIFY(!m_controller->apiKeyField()->displayText().contains(QStringLiteral("sk-stored-key")));

    QComboBox* popup = m_controller->modelPopup();
    QVERIFY(!popup->isEditable());
    QCOMPARE(popup->count(), 2);
    QCOMPARE(popup->itemText(0), QStringLiteral("deepseek-chat"));
    QCOMPARE(popup->itemText(1), QStringLiteral("deepseek-reasoner"));

    QSlider* slider = m_controller->fontSizeSlider();
    // QSlider holds integers, so font sizes are multiplied by sliderScale to allow fractions. The
    // tests below pair slider value 1780 with 17.8 pixels, which is 100 steps to a pixel and a
    // range of 1300 to 2200.
    QCOMPARE(slider->minimum(), 13 * SettingsWindowController::sliderScale);
    QCOMPARE(slider->maximum(), 22 * SettingsWindowController::sliderScale);
    // With tracking on, the slider reports each value while it is dragged, not just the one at
    // release.
    QVERIFY(slider->hasTracking());
    QCOMPARE(m_controller->fontSizeSliderValue(), 15.0);

    QCOMPARE(m_controller->previewCheckbox()->text(), QStringLiteral("默认显示预览"));
    QCOMPARE(m_controller->previewCheckbox()->palette().color(QPalette::WindowText), Theme::text());
    QCOMPARE(m_controller->cancelButton()->text(), QStringLiteral("取消"));
    QCOMPARE(m_controller->saveButton()->text(), QStringLiteral("保存"));
    // The save button is the emphasized one: light text on a dark bezel.
    QVERIFY(m_controller->saveButton()->palette().color(QPalette::ButtonText).lightness() >
            m_controller->saveButton()->palette().color(QPalette::Button).lightness());
    QVERIFY(m_controller->cancelButton()->palette().color(QPalette::ButtonText).lightness() <
            m_controller->cancelButton()->palette().color(QPalette::Button).lightness());
}

void SettingsWindowTest::layoutFollowsTheConstraints() {
    QWidget* window = m_controller->window();
    m_controller->show(stored());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QWidget* form = window->findChild<QWidget*>(QStringLiteral("formStack"));
    QWidget* buttons = window->findChild<QWidget*>(QStringLiteral("buttonStack"));
    QCOMPARE(windowPosition(form, window), QPoint(24, 22));
    // The form leaves 24 pixels on each side: 460 - 48 = 412.
    QCOMPARE(form->width(), 460 - 48);
    for (QWidget* control :
         std::initializer_list<QWidget*>{m_controller->apiKeyField(), m_controller->baseUrlField(),
                                         m_controller->modelPopup(), m_controller->fontSizeSlider()}) {
        QCOMPARE(windowRect(control, window).left(), 24);
        QCOMPARE(control->width(), form->width());
        // Every control gets at least the height it asks for: nothing is squeezed.
        QVERIFY(control->height() >= control->sizeHint().height());
    }
    const QRect buttonRect = windowRect(buttons, window);
    // Adding 1 turns the last pixel into the outer edge: the button row ends at 436 across and 372
    // down, 24 and 18 pixels from the window's edges.
    QCOMPARE(buttonRect.right() + 1, 460 - 24);
    QCOMPARE(buttonRect.bottom() + 1, 390 - 18);
    QVERIFY(windowRect(m_controller->cancelButton(), window).right() <
            windowRect(m_controller->saveButton(), window).left());
    // Counts the free pixels between the two buttons: if one ended at pixel 370 and the next began
    // at 379, the gap would be 379 - 370 - 1 = 8.
    QCOMPARE(windowRect(m_controller->saveButton(), window).left() -
                 windowRect(m_controller->cancelButton(), window).right() - 1,
             8);

    // The hint is the lowest text: whole, inside the window, and clear of the buttons.
    auto* hint = window->findChild<QLabel*>(QStringLiteral("hintLabel"));
    const QRect hintRect = windowRect(hint, window);
    QVERIFY2(hintRect.bottom() < 390, qPrintable(QString::number(hintRect.bottom())));
    QVERIFY(!hintRect.intersects(buttonRect));
    // The hint wraps, so the height it needs depends on its width; a lower label would cut off its
    // last line.
    QVERIFY(hint->height() >= hint->heightForWidth(hint->width()));
    QVERIFY(windowRect(m_controller->previewCheckbox(), window).bottom() < hintRect.top());
}

void SettingsWindowTest::showFillsTheControls_data() {
    QTest::addColumn<AppSettings>("settings");
    QTest::addColumn<int>("modelIndex");
    QTest::addColumn<double>("sliderValue");
    QTest::addColumn<QString>("label");

    QTest::newRow("defaults") << stored() << 0 << 15.0 << QStringLiteral("15px");
    QTest::newRow("reasoner") << stored(15, QStringLiteral("deepseek-reasoner")) << 1 << 15.0
                              << QStringLiteral("15px");
    // A model that is not in the list selects the first entry.
    QTest::newRow("unknown model") << stored(15, QStringLiteral("gpt-4")) << 0 << 15.0
                                   << QStringLiteral("15px");
    // The slider stops at its nearest end while the label goes on showing the size that was passed
    // in, so the two may differ until a save.
    QTest::newRow("12 below the slider") << stored(12) << 0 << 13.0 << QStringLiteral("12px");
    QTest::newRow("40 above the slider") << stored(40) << 0 << 22.0 << QStringLiteral("40px");
    // The slider keeps the fraction, as 1599 steps, while the label drops it: 15.99 shows as 15px,
    // not 16px.
    QTest::newRow("fraction rounds toward zero") << stored(15.99) << 0 << 15.99 << QStringLiteral("15px");
    // Infinity, like 1e300 below, fits no integer type, and converting it to one is undefined in
    // C++. Such sizes must be limited to the slider's range first, and their label text must come
    // from the floating-point value.
    QTest::newRow("infinite") << stored(std::numeric_limits<double>::infinity()) << 0 << 22.0
                              << QStringLiteral("∞px");
    QTest::newRow("beyond 64-bit") << stored(1e300) << 0 << 22.0 << QStringLiteral("1e+300px");
    QTest::newRow("preview off") << stored(15, QStringLiteral("deepseek-chat"), false) << 0 << 15.0
                                 << QStringLiteral("15px");
}

void SettingsWindowTest::showFillsTheControls() {
    QFETCH(AppSettings, settings);
    QFETCH(int, modelIndex);
    QFETCH(double, sliderValue);
    QFETCH(QString, label);
    m_controller->show(settings);
    // The draft keeps the settings as given, not as the controls show them: in the row with 12 it
    // holds 12 while the slider reads 13.
    QCOMPARE(m_controller->draft(), settings);
    QCOMPARE(m_controller->apiKeyField()->text(), settings.deepseekApiKey);
    QCOMPARE(m_controller->baseUrlField()->text(), settings.deepseekBaseUrl);
    QCOMPARE(m_controller->modelPopup()->currentIndex(), modelIndex);
    // QCOMPARE on doubles allows a tiny relative difference, so a value such as 15.99 passes after
    // its trip through the integer slider.
    QCOMPARE(m_controller->fontSizeSliderValue(), sliderValue);
    QCOMPARE(m_controller->fontSizeLabel()->text(), label);
    QCOMPARE(m_controller->previewCheckbox()->isChecked(), settings.previewEnabled);
}

void SettingsWindowTest::sliderMovesTheLabelAndSavesTheExactValue() {
    m_controller->show(stored());
    // 1780 steps are 17.8 pixels: the label cuts this to 17px, but the save must keep the
    // fraction.
    m_controller->fontSizeSlider()->setValue(1780);
    QCOMPARE(m_controller->fontSizeLabel()->text(), QStringLiteral("17px"));
    QTest::mouseClick(m_controller->saveButton(), Qt::LeftButton);
    QCOMPARE(m_receiver->saved.size(), 1);
    QCOMPARE(m_receiver->saved.first().fontSize, 17.8);
    QCOMPARE(loadStored().fontSize, 17.8);
    QVERIFY(!m_controller->window()->isVisible());

    // A stored 12 shows the slider at 13, and saving without touching it stores 13.
    m_controller->show(stored(12, QStringLiteral("gpt-4")));
    QTest::mouseClick(m_controller->saveButton(), Qt::LeftButton);
    QCOMPARE(m_receiver->saved.last().fontSize, 13.0);
    // The unknown model goes the same way as the size: the list stood at its first entry, and
    // saving takes what the control shows.
    QCOMPARE(m_receiver->saved.last().deepseekModel, QStringLiteral("deepseek-chat"));
    QCOMPARE(loadStored(), m_receiver->saved.last());
}

void SettingsWindowTest::savingTakesTheControlsAsTheyStand() {
    m_controller->show(stored());
    m_controller->apiKeyField()->clear();
    // The spaces at both ends are deliberate: the expected settings contain them, so the key must
    // be saved without trimming.
    QTest::keyClicks(m_controller->apiKeyField(), QStringLiteral(" sk-typed "));
    m_controller->baseUrlField()->clear();
    m_controller->modelPopup()->setCurrentIndex(1);
    m_controller->previewCheckbox()->setChecked(false);
    QTest::mouseClick(m_controller->saveButton(), Qt::LeftButton);

    const AppSettings expected(QStringLiteral(" sk-typed "), QString(), QStringLiteral("deepseek-reasoner"),
                               15, false);
    QCOMPARE(m_receiver->saved.size(), 1);
    QCOMPARE(m_receiver->saved.first(), expected);
    // After a save the draft equals what was reported, so the controller holds the new settings
    // itself.
    QCOMPARE(m_controller->draft(), expected);
    // The empty base URL was saved as typed; the next load puts the default in its place.
    QCOMPARE(m_preferences->string(QStringLiteral("deepseekBaseUrl")), std::optional<QString>(QString()));
    // Changes nothing on disk by itself as far as these checks go; it shows how the saved values
    // read back.
    AppSettings reloaded = loadStored();
    QCOMPARE(reloaded.deepseekBaseUrl, QStringLiteral("https://api.deepseek.com"));
    QCOMPARE(reloaded.deepseekApiKey, QStringLiteral(" sk-typed "));
    // Shows that the store still counts as persistent after the write, so the key read back was
    // not one kept for this run only.
    QVERIFY(m_secrets->isPersistent());

    QFile file(m_folder->filePath(QStringLiteral("Tarnel.conf")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Searches the raw bytes of the preferences file, since the key belongs in the keyring and
    // must not appear there in plain text. The text is searched without its spaces, so quoting in
    // the file cannot hide it.
    QVERIFY(!file.readAll().contains("sk-typed"));
}

void SettingsWindowTest::cancelAndCloseDiscardTheEdits() {
    const AppSettings inForce = stored(16, QStringLiteral("deepseek-reasoner"), true);
    // First round leaves through the cancel button, second through the window's close; both must
    // behave alike.
    for (const bool viaCloseButton : {false, true}) {
        m_controller->show(inForce);
        QVERIFY(QTest::qWaitForWindowExposed(m_controller->window()));
        QTest::keyClicks(m_controller->baseUrlField(), QStringLiteral("/edited"));
        QTest::keyClicks(m_controller->apiKeyField(), QStringLiteral("-edited"));
        // This and the next two lines move each control away from its value in inForce, so a
        // control that was not refilled on reopening would show up below.
        m_controller->modelPopup()->setCurrentIndex(0);
        m_controller->fontSizeSlider()->setValue(2000);
        m_controller->previewCheckbox()->setChecked(false);
        if (viaCloseButton) {
            m_controller->window()->close();
        } else {
            QTest::mouseClick(m_controller->cancelButton(), Qt::LeftButton);
        }
        QVERIFY(!m_controller->window()->isVisible());
        QVERIFY(m_receiver->saved.isEmpty());
        // Defaults are expected because nothing was ever stored: neither the edits nor the
        // settings passed to show may reach the stores.
        QCOMPARE(loadStored(), AppSettings::defaults());

        m_controller->show(inForce);
        QCOMPARE(m_controller->baseUrlField()->text(), inForce.deepseekBaseUrl);
        QCOMPARE(m_controller->apiKeyField()->text(), inForce.deepseekApiKey);
        QCOMPARE(m_controller->modelPopup()->currentIndex(), 1);
        QCOMPARE(m_controller->fontSizeSliderValue(), 16.0);
        QCOMPARE(m_controller->fontSizeLabel()->text(), QStringLiteral("16px"));
        QVERIFY(m_controller->previewCheckbox()->isChecked());
        m_controller->window()->close();
    }
}

void SettingsWindowTest::returnSaves() {
    m_controller->show(stored());
    // Keyboard focus needs an active window, not merely a visible one.
    QVERIFY(QTest::qWaitForWindowActive(m_controller->window()));
    m_controller->apiKeyField()->setFocus();
    m_controller->apiKeyField()->clear();
    QTest::keyClicks(m_controller->apiKeyField(), QStringLiteral("sk-return"));
    QTest::keyClick(m_controller->apiKeyField(), Qt::Key_Return);
    QCOMPARE(m_receiver->saved.size(), 1);
    QCOMPARE(m_receiver->saved.first().deepseekApiKey, QStringLiteral("sk-return"));
    QVERIFY(!m_controller->window()->isVisible());
    // A second store object on the same service has seen no write, so the key it returns must come
    // from the keyring.
    KeychainSecretStore fresh(m_service);
    QCOMPARE(test::readKeyAndWait(fresh), std::optional<QString>(QStringLiteral("sk-return")));

    // Also from the model list and the check box, the other keyboard stops.
    m_controller->show(stored());
    QVERIFY(QTest::qWaitForWindowActive(m_controller->window()));
    m_controller->previewCheckbox()->setFocus();
    // Key_Enter is the one on the keypad and Key_Return the main one, so the two halves of this
    // test cover both keys.
    QTest::keyClick(m_controller->previewCheckbox(), Qt::Key_Enter);
    QCOMPARE(m_receiver->saved.size(), 2);
}

void SettingsWindowTest::reopeningShowsTheSameWindowCentred() {
    QWidget* window = m_controller->window();
    m_controller->show(stored());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Moves the window into the corner, so that finding it centred later proves the second show
    // placed it.
    window->move(0, 0);
    m_controller->window()->close();
    m_controller->show(stored(18));
    QCOMPARE(m_controller->window(), window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QPoint centre = window->screen()->availableGeometry().center();
    // Measured with the window frame against the part of the screen free of panels. The allowance
    // of 2 is one pixel in each direction, enough for halves lost when odd sizes are divided.
    QVERIFY2((window->frameGeometry().center() - centre).manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1,%2")
                            .arg(window->frameGeometry().center().x())
                            .arg(window->frameGeometry().center().y())));
    QCOMPARE(m_controller->fontSizeLabel()->text(), QStringLiteral("18px"));
}

void SettingsWindowTest::everyOpeningFocusesTheKeyField() {
    QWidget* window = m_controller->window();
    // One text field and one check box. Qt remembers the last focused widget of a window, so
    // without an explicit reset the next opening would return there.
    for (QWidget* usedLast : {static_cast<QWidget*>(m_controller->baseUrlField()),
                              static_cast<QWidget*>(m_controller->previewCheckbox())}) {
        m_controller->show(stored());
        QVERIFY(QTest::qWaitForWindowActive(window));
        // Retries because focus may arrive through the event loop a little after activation.
        QTRY_COMPARE(QApplication::focusWidget(), m_controller->apiKeyField());
        usedLast->setFocus();
        QCOMPARE(QApplication::focusWidget(), usedLast);
        window->close();
    }
    m_controller->show(stored());
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTRY_COMPARE(QApplication::focusWidget(), m_controller->apiKeyField());
    // Typing right away goes into the key field.
    m_controller->apiKeyField()->selectAll();
    // Sends the keys to whatever has the focus, not to the key field by name, so the next check
    // shows where a user's typing would go.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("sk-typed"));
    QCOMPARE(m_controller->apiKeyField()->text(), QStringLiteral("sk-typed"));
}

void SettingsWindowTest::savingWorksWithoutAReceiver() {
    m_controller->show(stored(20));
    // Destroying the receiver also drops its connection, so the saved signal has no listener in
    // the click below.
    m_receiver.reset();
    QTest::mouseClick(m_controller->saveButton(), Qt::LeftButton);
    QVERIFY(!m_controller->window()->isVisible());
    // The controller writes the stores itself; the signal only tells others about it.
    QCOMPARE(loadStored().fontSize, 20.0);
}

void SettingsWindowTest::keyringWarningShowsOnlyWithoutAKeyring() {
    m_controller->show(stored());
    QVERIFY(QTest::qWaitForWindowExposed(m_controller->window()));
    QVERIFY(m_secrets->isPersistent());
    QVERIFY(!m_controller->keyringWarningLabel()->isVisible());

    UnavailableSecrets unavailable;
    // Declared after the store and before the controller, so these locals are destroyed in the
    // reverse order, users first.
    ApiKeyKeeper unavailableKeys(*m_preferences, unavailable);
    SettingsWindowController controller(stored(), *m_preferences, unavailableKeys);
    controller.show(stored());
    QVERIFY(QTest::qWaitForWindowExposed(controller.window()));
    QLabel* warning = controller.keyringWarningLabel();
    QVERIFY(warning->isVisible());
    QCOMPARE(warning->text(), QStringLiteral("API Key 未能存入系统密钥环，仅在本次运行中有效"));
    // One whole line, inside the window.
    QVERIFY(warning->fontMetrics().horizontalAdvance(warning->text()) <= warning->width());
    QVERIFY(
        QRect(QPoint(0, 0), controller.window()->size()).contains(windowRect(warning, controller.window())));
    QVERIFY(!warning->text().contains(QStringLiteral("sk-stored-key")));
}

// The window may open before the keyring has answered: an untouched key field takes the stored key
// when it arrives, a typed one keeps what was typed, and saving untouched keeps the stored key.
void SettingsWindowTest::storedKeyArrivingWhileOpen() {
    // Stands for the state before the keyring answers: every setting is known except the key.
    AppSettings waiting = stored();
    waiting.deepseekApiKey.clear();
    for (const QString& typed : {QString(), QStringLiteral("sk-typed")}) {
        test::MemorySecretStore secrets;
        secrets.key = QStringLiteral("sk-stored");
        // Holds the answer back until answerReads, which lets the test open the window and type in
        // between.
        secrets.holdReads = true;
        // Set before the keeper starts. The flag lives in the test's preferences, so it is still
        // set for the part after the loop.
        m_preferences->setBool(QStringLiteral("deepseekApiKeyStored"), true);
        ApiKeyKeeper keys(*m_preferences, secrets);
        keys.start();
        SettingsWindowController controller(waiting, *m_preferences, keys);
        controller.show(waiting);
        QVERIFY(QTest::qWaitForWindowActive(controller.window()));
        QCOMPARE(controller.apiKeyField()->text(), QString());
        // In the first round the text is empty, so no key is sent and the field stays untouched.
        QTest::keyClicks(controller.apiKeyField(), typed);

        secrets.answerReads();
        // First round: the field was untouched and takes sk-stored. Second round: it already holds
        // sk-typed, and the late answer must not replace that.
        QCOMPARE(controller.apiKeyField()->text(), typed.isEmpty() ? QStringLiteral("sk-stored") : typed);
        controller.window()->close();
    }

    // Saved before the key is here, the key field untouched: the keyring is not written.
    test::MemorySecretStore secrets;
    secrets.key = QStringLiteral("sk-stored");
    secrets.holdReads = true;
    ApiKeyKeeper keys(*m_preferences, secrets);
    keys.start();
    SettingsWindowController controller(waiting, *m_preferences, keys);
    Receiver receiver;
    receiver.listenTo(controller);
    controller.show(waiting);
    controller.fontSizeSlider()->setValue(19 * SettingsWindowController::sliderScale);
    QTest::mouseClick(controller.saveButton(), Qt::LeftButton);
    QCOMPARE(receiver.saved.size(), 1);
    // The empty field here means not yet known, not cleared by the user, so a save must not pass
    // it on as a new key.
    QCOMPARE(secrets.writes, 0);
    QCOMPARE(m_preferences->doubleValue(QStringLiteral("fontSize")), 19.0);
    // Saving with an empty key field must not clear the mark that a key is stored.
    QVERIFY(m_preferences->boolValue(QStringLiteral("deepseekApiKeyStored")));
    // The answer comes after the window has saved and closed; it must leave the stored key as it
    // was.
    secrets.answerReads();
    QCOMPARE(secrets.key, std::optional<QString>(QStringLiteral("sk-stored")));
}

// Creates the application object and runs the test slots. The moc file included below is needed
// because a class with Q_OBJECT is defined in a source file instead of a header.
QTEST_MAIN(SettingsWindowTest)
#include "SettingsWindowTest.moc"
