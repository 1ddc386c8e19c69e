#pragma once

namespace tarnel {

struct AppSettings;

// Receiver of saved settings; the main window controller implements it and applies them at once.
class SettingsWindowControllerDelegate {
public:
    virtual ~SettingsWindowControllerDelegate() = default;

    virtual void settingsDidSave(const AppSettings& settings) = 0;

protected:
    SettingsWindowControllerDelegate() = default;
    SettingsWindowControllerDelegate(const SettingsWindowControllerDelegate&) = default;
    SettingsWindowControllerDelegate& operator=(const SettingsWindowControllerDelegate&) = default;
};

} // namespace tarnel
