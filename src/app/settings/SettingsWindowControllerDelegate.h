#pragma once

namespace tarnel {

struct AppSettings;

// Receiver of saved settings; the main window controller implements it and applies them at once.
class SettingsWindowControllerDelegate {
public:
    virtual ~SettingsWindowControllerDelegate() = default;

    // `stored` is false when the preferences could not be written: the settings apply to this run only.
    virtual void settingsDidSave(const AppSettings& settings, bool stored) = 0;

protected:
    SettingsWindowControllerDelegate() = default;
    SettingsWindowControllerDelegate(const SettingsWindowControllerDelegate&) = default;
    SettingsWindowControllerDelegate& operator=(const SettingsWindowControllerDelegate&) = default;
};

} // namespace tarnel
