/*
 * Shows a command's failure as an exclamation-icon message whose text the common error report
 * builds from the description, the trap's place and the line.
 */
#include "app/ErrorTrap.h"

#include "app/DialogService.h"
#include "common/ErrorReport.h"

void ErrorTrap::report(const QString& description, int line) {
    m_dialogs.message(reportText(description, m_place, line), QString::fromLatin1(gs::kErrorReportTitle),
                      DialogService::Icon::Exclamation);
}

QString ErrorTrap::reportText(const QString& description, const char* place, int line) {
    return QString::fromStdString(gs::formatErrorReport(description.toStdString(), place, line));
}
