#pragma once

#include "common/ErrorReport.h"

#include <QString>

#include <exception>
#include <utility>

class DialogService;

// Traps the failures of one handler: each failing statement is shown in the error report box
// ("Application Error"), naming the handler and the statement's line, and the handler carries on.
class ErrorTrap {
public:
    ErrorTrap(DialogService& dialogs, const char* place) : m_dialogs(dialogs), m_place(place) {}

    // Runs one statement; a thrown failure is reported. False when it failed.
    template <typename Statement> bool step(int line, Statement&& statement) {
        try {
            std::forward<Statement>(statement)();
            return true;
        } catch (...) {
            report(QString::fromLocal8Bit(gs::describeException(std::current_exception())), line);
        }
        return false;
    }

    void report(const QString& description, int line);
    // The module and handler the reports name, for commands that report later by themselves.
    const char* place() const { return m_place; }
    // The report text, for tests and for places that show it themselves.
    static QString reportText(const QString& description, const char* place, int line);

private:
    DialogService& m_dialogs;
    const char* m_place;
};
