#pragma once

class AppSettings;
class BusyPointer;
class DialogService;
class Launcher;

// What every command object of the window works with: the settings store, the dialogs, the launcher
// and the busy pointer. The window passes its own; tests pass a settings file in a temporary folder,
// scripted dialogs and a recording launcher. All of them outlive the commands.
struct AppServices {
    AppSettings& settings;
    DialogService& dialogs;
    Launcher& launcher;
    BusyPointer& busy;
};
