/*
 * Formats the report with gs::formatErrorReport and shows it in the error report box; reportText
 * builds the same text without showing it.
 */
#include "services/ErrorTrap.h"

#include "services/DialogService.h"
#include "common/ErrorReport.h"

void ErrorTrap::report(const QString& description, int line) {
    m_dialogs.errorReport(reportText(description, m_place, line));
}

QString ErrorTrap::reportText(const QString& description, const char* place, int line) {
    return QString::fromStdString(gs::formatErrorReport(description.toStdString(), place, line));
}
