#pragma once

#include "core/settings/AppSettings.h"

#include <QObject>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QWidget;

namespace tarnel {

class ApiKeyKeeper;
class PreferencesStore;

// The small fixed-size settings window. Saving writes the stores and reports the values with `saved`;
// cancelling or closing discards the edits. The window is kept for reuse and only hidden.
class SettingsWindowController : public QObject {
    Q_OBJECT
public:
    // The slider works in hundredths of a point, so sizes such as 17.8 are kept as they are.
    static constexpr int sliderScale = 100;
    static constexpr double minimumFontSize = 13;
    static constexpr double maximumFontSize = 22;

    // The stores must outlive the controller.
    SettingsWindowController(const AppSettings& settings, PreferencesStore& preferences, ApiKeyKeeper& keys,
                             QObject* parent = nullptr);
    ~SettingsWindowController() override;

    // Fills the controls from `settings`, then centres, shows and activates the window with the key
    // field focused.
    void show(const AppSettings& settings);

    QWidget* window() const { return m_window; }
    const AppSettings& draft() const { return m_draft; }
    QLineEdit* apiKeyField() const { return m_apiKeyField; }
    QLineEdit* baseUrlField() const { return m_baseUrlField; }
    QComboBox* modelPopup() const { return m_modelPopup; }
    QSlider* fontSizeSlider() const { return m_fontSizeSlider; }
    QLabel* fontSizeLabel() const { return m_fontSizeLabel; }
    QCheckBox* previewCheckbox() const { return m_previewCheckbox; }
    // Shown while the key cannot be kept in the system keyring.
    QLabel* keyringWarningLabel() const { return m_keyringWarningLabel; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QPushButton* saveButton() const { return m_saveButton; }

    // The slider's value in points.
    double fontSizeSliderValue() const;
    // "15px": the integer part of the size, rounded toward zero.
    static QString fontSizeText(double size);
    static QString keyringWarningText();
    static QString hintText();

public Q_SLOTS:
    void fontChanged();
    void saveTapped();
    void cancelTapped();

Q_SIGNALS:
    // The values were saved; `stored` is false when the preferences could not be written, so they
    // apply to this run only.
    void saved(const AppSettings& settings, bool stored);

private:
    void buildContent();
    // Returns the hint label, which the content view sizes beside the buttons.
    QLabel* buildForm(QWidget* form);
    QWidget* buildButtons(QWidget* content);
    void syncFields();
    void updateKeyringWarning();
    void storedKeyArrived(const QString& key);

    PreferencesStore& m_preferences;
    ApiKeyKeeper& m_keys;
    QWidget* m_window = nullptr;
    QLineEdit* m_apiKeyField = nullptr;
    QLineEdit* m_baseUrlField = nullptr;
    QComboBox* m_modelPopup = nullptr;
    QSlider* m_fontSizeSlider = nullptr;
    QLabel* m_fontSizeLabel = nullptr;
    QCheckBox* m_previewCheckbox = nullptr;
    QLabel* m_keyringWarningLabel = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    AppSettings m_draft;
};

} // namespace tarnel
