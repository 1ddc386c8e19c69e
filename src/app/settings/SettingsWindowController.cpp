/*
 * Lets the user edit the API key, base URL, model, font size and preview default in a small fixed
 * window that is built once and filled again at each show. Values travel from the given settings
 * into a draft, from the draft into the controls, and back into the draft only when the user
 * saves; then they go to the stores and out through `saved`. Edits therefore live in the controls
 * alone until that moment. A key that arrives from the keeper later joins in only while the user
 * has not typed in the key field. The content view places the form and the buttons itself, without
 * a layout of its own.
 */
#include "app/settings/SettingsWindowController.h"

#include "app/common/WindowPlacement.h"
#include "app/theme/Theme.h"
#include "core/settings/ApiKeyKeeper.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace tarnel {

namespace {

// The text of an entry is also the value saved as the model. The first entry is the fallback both
// when filling the popup and when saving, so the order matters.
const QStringList& modelTitles() {
    static const QStringList titles{QStringLiteral("deepseek-chat"), QStringLiteral("deepseek-reasoner")};
    return titles;
}

QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal) {
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// A palette keeps separate colours for each state. Setting only the active one would let the text
// change colour when the window loses focus.
void setForeground(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette palette = widget->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, role, colour);
    }
    widget->setPalette(palette);
}

// Wrapping makes a label's height depend on its width, which is why `place` asks the form's layout
// for a height at a given width.
QLabel* textLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setFont(font);
    setForeground(label, QPalette::WindowText, colour);
    return label;
}

QLabel* fieldLabel(const QString& text, QWidget* parent) {
    return textLabel(text, systemFont(12, QFont::Medium), Theme::secondary(), parent);
}

QLineEdit* textField(QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setFrame(true);
    field->setReadOnly(false);
    field->setFont(systemFont(13));
    setForeground(field, QPalette::Text, Theme::text());
    setForeground(field, QPalette::Base, Theme::elevated());
    return field;
}

// A fixed gap that, like any other item of the stack, also has the stack's spacing on both sides.
QWidget* spacer(int height, QWidget* parent) {
    // With the stack's spacing of 6, a gap of 10 puts 6 + 10 + 6 = 22 pixels between its
    // neighbours.
    auto* gap = new QWidget(parent);
    gap->setFixedHeight(height);
    return gap;
}

// The content: the form pinned to the top, the buttons to the bottom-right corner, each at its natural
// size and neither squeezing the other.
class SettingsContentView : public QWidget {
public:
    // No parent makes this a top-level window, so its owner has to delete it. The customise hint
    // turns off the default title bar buttons, and the close button is then asked for by name.
    SettingsContentView()
        : QWidget(nullptr,
                  Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
        setAutoFillBackground(true);
    }

    // All three must be non-null: `place` tests only the form before it uses the others.
    void setStacks(QWidget* form, QLabel* hint, QWidget* buttons) {
        m_form = form;
        m_hint = hint;
        m_buttons = buttons;
        place();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        place();
    }
    // No layout watches the form and the buttons, so size hints that changed while the window was
    // hidden are picked up here.
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        place();
    }

private:
    static constexpr int leading = 24;
    static constexpr int top = 22;
    static constexpr int trailing = 24;
    static constexpr int bottom = 18;

    // At the window's width of 460 the form gets 460 - 24 - 24 = 412. The hint's width is settled
    // before the form's height is measured, because a hint that wraps makes the form taller.
    void place() {
        if (m_form == nullptr) {
            return;
        }
        const QSize buttons = m_buttons->sizeHint();
        m_buttons->setGeometry(width() - trailing - buttons.width(), height() - bottom - buttons.height(),
                               buttons.width(), buttons.height());
        const int formWidth = width() - leading - trailing;
        // The hint sits beside the buttons: where one line would run under them it wraps instead.
        const int beside = formWidth - buttons.width() - 8;
        // If the buttons take 136, the hint may use 412 - 136 - 8 = 268: a text 200 wide gets 202
        // and stays on one line, one 300 wide wraps at 268. The two extra pixels keep a text that
        // just fits from wrapping.
        m_hint->setFixedWidth(std::min(beside, m_hint->fontMetrics().horizontalAdvance(m_hint->text()) + 2));
        QLayout* stack = m_form->layout();
        // Layouts cache their size hints; without this the height below could still count the hint
        // at its former width.
        stack->invalidate();
        const int formHeight = stack->hasHeightForWidth() ? stack->totalHeightForWidth(formWidth)
                                                          : stack->totalSizeHint().height();
        m_form->setGeometry(leading, top, formWidth, formHeight);
    }

    QWidget* m_form = nullptr;
    QLabel* m_hint = nullptr;
    QWidget* m_buttons = nullptr;
};

// NaN is replaced first because clamping would let it through and rounding it gives no defined
// position. Sizes out of range stop at the ends: 30 becomes 2200. Rounding matters too: 17.9 * 100
// comes out just below 1790 as a double, and truncating would give 1789.
int sliderPosition(double size) {
    if (std::isnan(size)) {
        size = AppSettings::defaults().fontSize;
    }
    const double clamped = std::clamp(size, SettingsWindowController::minimumFontSize,
                                      SettingsWindowController::maximumFontSize);
    return static_cast<int>(std::lround(clamped * SettingsWindowController::sliderScale));
}

} // namespace

// The controls must exist before they are filled, and both come before the keeper's signals are
// connected, since those slots write to the controls.
SettingsWindowController::SettingsWindowController(const AppSettings& settings, PreferencesStore& preferences,
                                                   ApiKeyKeeper& keys, QObject* parent)
    : QObject(parent), m_preferences(preferences), m_keys(keys), m_draft(settings) {
    m_window = new SettingsContentView;
    m_window->setObjectName(QStringLiteral("settingsWindow"));
    // Closing must only hide the window: the control pointers and the next `show` depend on it
    // staying alive.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->setWindowTitle(QStringLiteral("Tarnel 设置"));
    // Closing the main window ends the application even while this one is open.
    m_window->setAttribute(Qt::WA_QuitOnClose, false);
    m_window->setFixedSize(460, 390);
    Theme::apply(m_window);
    buildContent();
    syncFields();
    updateKeyringWarning();
    connect(&m_keys, &ApiKeyKeeper::keyArrived, this, &SettingsWindowController::storedKeyArrived);
    connect(&m_keys, &ApiKeyKeeper::loadFinished, this, &SettingsWindowController::updateKeyringWarning);
}

// The window has no parent that would delete it; deleting it takes the controls with it.
SettingsWindowController::~SettingsWindowController() {
    delete m_window;
}

void SettingsWindowController::buildContent() {
    // The cast holds because the constructor makes the window as exactly this type.
    auto* content = static_cast<SettingsContentView*>(m_window);
    auto* form = new QWidget(content);
    form->setObjectName(QStringLiteral("formStack"));
    QLabel* hint = buildForm(form);
    content->setStacks(form, hint, buildButtons(content));
    // Return and the keypad's Enter are different keys, so each needs its own shortcut. They save
    // from whichever control in the window has the focus.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), m_window);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &SettingsWindowController::saveTapped);
    }
}

QLabel* SettingsWindowController::buildForm(QWidget* form) {
    m_keyringWarningLabel = textLabel(keyringWarningText(), systemFont(11), Theme::secondary(), form);
    m_keyringWarningLabel->setObjectName(QStringLiteral("keyringWarningLabel"));
    // Undoes the wrapping set by `textLabel`, so that the warning stays one line high in the key's
    // row.
    m_keyringWarningLabel->setWordWrap(false);

    m_apiKeyField = textField(form);
    m_apiKeyField->setObjectName(QStringLiteral("apiKeyField"));
    // Password mode also keeps the key out of the clipboard and input-method history.
    m_apiKeyField->setEchoMode(QLineEdit::Password);

    m_baseUrlField = textField(form);
    m_baseUrlField->setObjectName(QStringLiteral("baseUrlField"));

    m_modelPopup = new QComboBox(form);
    m_modelPopup->setObjectName(QStringLiteral("modelPopup"));
    m_modelPopup->setEditable(false);
    m_modelPopup->addItems(modelTitles());
    m_modelPopup->setPalette(Theme::lightPalette());

    m_fontSizeSlider = new QSlider(Qt::Horizontal, form);
    m_fontSizeSlider->setObjectName(QStringLiteral("fontSizeSlider"));
    // The range is 1300 to 2200. A key step of 100 is one whole pixel of font size, while dragging
    // can stop at any hundredth.
    m_fontSizeSlider->setRange(sliderPosition(minimumFontSize), sliderPosition(maximumFontSize));
    m_fontSizeSlider->setSingleStep(sliderScale);
    m_fontSizeSlider->setPageStep(sliderScale);
    m_fontSizeSlider->setTracking(true);
    m_fontSizeSlider->setValue(sliderPosition(15));
    // Connected after the range and value are set: `fontChanged` writes to the size label, which
    // is still null at this point.
    connect(m_fontSizeSlider, &QSlider::valueChanged, this, &SettingsWindowController::fontChanged);
    // Digits of the default sans fonts are tabular, so the label does not jitter while sliding.
    m_fontSizeLabel = textLabel(QStringLiteral("15px"), systemFont(12), Theme::secondary(), form);
    m_fontSizeLabel->setObjectName(QStringLiteral("fontSizeLabel"));

    m_previewCheckbox = new QCheckBox(QStringLiteral("默认显示预览"), form);
    m_previewCheckbox->setObjectName(QStringLiteral("previewCheckbox"));
    setForeground(m_previewCheckbox, QPalette::WindowText, Theme::text());
    setForeground(m_previewCheckbox, QPalette::ButtonText, Theme::text());

    QLabel* hint = textLabel(hintText(), systemFont(11), Theme::muted(), form);
    hint->setObjectName(QStringLiteral("hintLabel"));

    // The keyring warning shares the row of the key's label, so showing it moves nothing else.
    auto* keyRow = new QHBoxLayout;
    keyRow->setContentsMargins(0, 0, 0, 0);
    keyRow->addWidget(fieldLabel(QStringLiteral("API Key"), form), 0, Qt::AlignLeft | Qt::AlignBottom);
    keyRow->addStretch(1);
    keyRow->addWidget(m_keyringWarningLabel, 0, Qt::AlignRight | Qt::AlignBottom);

    // The stack from top to bottom: a widget, a row layout, or a fixed gap (which, like any item, also
    // has the stack's spacing on both sides).
    struct Item {
        QWidget* widget = nullptr;
        QLayout* layout = nullptr;
        int gap = 0;
        Qt::Alignment alignment = {};
    };
    // The hint's fixed width is less than the form's, so without its left alignment the layout
    // would centre it.
    const QList<Item> items = {
        {textLabel(QStringLiteral("设置"), systemFont(22, QFont::DemiBold), Theme::text(), form)},
        {textLabel(QStringLiteral("DeepSeek API 与编辑器"), systemFont(12), Theme::secondary(), form)},
        {.gap = 10},
        {.layout = keyRow},
        {m_apiKeyField},
        {fieldLabel(QStringLiteral("Base URL"), form)},
        {m_baseUrlField},
        {fieldLabel(QStringLiteral("模型"), form)},
        {m_modelPopup},
        {.gap = 6},
        {fieldLabel(QStringLiteral("字号"), form)},
        {m_fontSizeSlider},
        {m_fontSizeLabel},
        {m_previewCheckbox},
        {hint, nullptr, 0, Qt::AlignLeft},
        {.gap = 8},
    };
    auto* stack = new QVBoxLayout(form);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    for (const Item& item : items) {
        // A layout is taken first, then a widget; an item with neither becomes a gap. The
        // alignment has no effect on a layout.
        if (item.layout != nullptr) {
            stack->addLayout(item.layout);
        } else {
            stack->addWidget(item.widget != nullptr ? item.widget : spacer(item.gap, form), 0,
                             item.alignment);
        }
    }
    return hint;
}

QWidget* SettingsWindowController::buildButtons(QWidget* content) {
    auto* buttons = new QWidget(content);
    buttons->setObjectName(QStringLiteral("buttonStack"));
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_cancelButton = Theme::monochromeButton(QStringLiteral("取消"), false, buttons);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    connect(m_cancelButton, &QPushButton::clicked, this, &SettingsWindowController::cancelTapped);
    m_saveButton = Theme::monochromeButton(QStringLiteral("保存"), true, buttons);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    connect(m_saveButton, &QPushButton::clicked, this, &SettingsWindowController::saveTapped);
    // Sized to their titles like the platform's rounded buttons, leaving the hint room beside them.
    for (QPushButton* button : {m_cancelButton, m_saveButton}) {
        // A focused button then leaves Return to the window's shortcuts instead of clicking
        // itself.
        button->setAutoDefault(false);
        // A title 26 wide gives 58 and is raised to 64; one 40 wide gives 72.
        button->setFixedWidth(std::max(64, button->fontMetrics().horizontalAdvance(button->text()) + 32));
        row->addWidget(button);
    }
    return buttons;
}

// Refilling from `settings` is what discards edits left from an earlier cancel or close.
void SettingsWindowController::show(const AppSettings& settings) {
    m_draft = settings;
    syncFields();
    updateKeyringWarning();
    WindowPlacement::present(m_window);
    // "Open settings, type the key" must land in the key field, whatever field was used last time.
    m_apiKeyField->setFocus(Qt::OtherFocusReason);
}

void SettingsWindowController::syncFields() {
    // Setting the text also clears the field's modified flag, on which `storedKeyArrived` and
    // `saveTapped` rely to tell typed text from filled-in text.
    m_apiKeyField->setText(m_draft.deepseekApiKey);
    m_baseUrlField->setText(m_draft.deepseekBaseUrl);
    const int model = modelTitles().indexOf(m_draft.deepseekModel);
    // A model not in the list shows as the first entry, and saving then stores that entry.
    m_modelPopup->setCurrentIndex(model >= 0 ? model : 0);
    {
        // Keeps `fontChanged` for the user's own moves. A stored size of 30 puts the slider at 22
        // while the label reads 30px; saving takes the slider's 22.
        const QSignalBlocker blocker(m_fontSizeSlider);
        m_fontSizeSlider->setValue(sliderPosition(m_draft.fontSize));
    }
    // The stored size, also when the slider could not take it.
    m_fontSizeLabel->setText(fontSizeText(m_draft.fontSize));
    m_previewCheckbox->setChecked(m_draft.previewEnabled);
}

void SettingsWindowController::updateKeyringWarning() {
    m_keyringWarningLabel->setVisible(!m_keys.isPersistent());
}

// The window may be open before the stored key is here; a field the user has not typed in takes it.
void SettingsWindowController::storedKeyArrived(const QString& key) {
    if (!m_apiKeyField->isModified()) {
        m_apiKeyField->setText(key);
        // The draft follows the field, so that `draft` and a save without typing carry the same
        // key.
        m_draft.deepseekApiKey = key;
    }
}

double SettingsWindowController::fontSizeSliderValue() const {
    // The cast comes before the division: 1780 gives 17.8, where integers would give 17.
    return static_cast<double>(m_fontSizeSlider->value()) / sliderScale;
}

QString SettingsWindowController::fontSizeText(double size) {
    // NaN and the infinities are handled first, as converting them to an integer is undefined.
    if (std::isnan(size)) {
        return QStringLiteral("–px");
    }
    if (std::isinf(size)) {
        return size > 0 ? QStringLiteral("∞px") : QStringLiteral("-∞px");
    }
    const double whole = std::trunc(size);
    // 2^63 is exact as a double, so the comparison decides precisely what fits a 64-bit integer.
    constexpr double limit = 9223372036854775808.0;
    // The bounds differ because -2^63 fits the integer type and 2^63 does not. A size of 1e19
    // takes this branch and reads 1e+19px.
    if (whole >= limit || whole < -limit) {
        return QString::number(whole, 'g', 6) + QStringLiteral("px");
    }
    // Going through an integer also drops the sign of a negative zero: -0.5 reads 0px.
    return QString::number(static_cast<qint64>(whole)) + QStringLiteral("px");
}

QString SettingsWindowController::keyringWarningText() {
    return QStringLiteral("API Key 未能存入系统密钥环，仅在本次运行中有效");
}

QString SettingsWindowController::hintText() {
#ifdef Q_OS_MACOS
    return QStringLiteral("编写时可点「AI 补全」或按 ⌘⇧Space。");
#else
    return QStringLiteral("编写时可点「AI 补全」或按 Ctrl+Shift+Space。");
#endif
}

void SettingsWindowController::fontChanged() {
    m_fontSizeLabel->setText(fontSizeText(fontSizeSliderValue()));
}

// The whole draft is read from the controls before anything is stored, so the stores and the
// receivers of `saved` get the same values.
void SettingsWindowController::saveTapped() {
    m_draft.deepseekApiKey = m_apiKeyField->text();
    m_draft.deepseekBaseUrl = m_baseUrlField->text();
    m_draft.deepseekModel =
        m_modelPopup->currentIndex() >= 0 ? m_modelPopup->currentText() : modelTitles().first();
    m_draft.fontSize = fontSizeSliderValue();
    m_draft.previewEnabled = m_previewCheckbox->isChecked();
    // Saved before the stored key arrived and without typing a new one: the stored key stays.
    const bool stored = m_keys.isLoading() && !m_apiKeyField->isModified()
                            ? m_draft.savePreferences(m_preferences)
                            : m_draft.save(m_preferences, m_keys);
    // Saving may have changed whether the key is persistent.
    updateKeyringWarning();
    // A copy: a receiver may show the window again, which refills the draft.
    const AppSettings values = m_draft;
    // The window closes whatever `stored` says, so telling the user about a failed write is up to
    // the receiver.
    Q_EMIT saved(values, stored);
    m_window->close();
}

void SettingsWindowController::cancelTapped() {
    // Nothing has to be undone: the edits never reached the draft, and the next `show` overwrites
    // the controls.
    m_window->close();
}

} // namespace tarnel
