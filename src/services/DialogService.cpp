/*
 * Shows error reports through message() and converts pipe-separated filter strings into Qt's ";;"
 * form.
 */
#include "services/DialogService.h"

#include "common/ErrorReport.h"

void DialogService::errorReport(const QString& text) {
    message(text, QString::fromLatin1(gs::kErrorReportTitle), Icon::Exclamation);
}

// The input is read as label/pattern pairs. "Text Files (*.txt)|*.txt|All Files (*.*)|*.*|" splits
// into five parts; the trailing empty part has no partner. The result is "Text Files (*.txt);;All
// Files (*)".
QString DialogService::toQtFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString label = parts[i];
        const QString pattern = parts[i + 1];
        // A pair with an empty label is skipped entirely.
        if (label.isEmpty())
            continue;
        QStringList patterns = pattern.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : patterns) {
            if (p.trimmed() == QLatin1String("*.*"))
                p = QStringLiteral("*");
        }
        // Qt takes the patterns from the parentheses of the label.
        const qsizetype open = label.indexOf(QLatin1Char('('));
        if (open >= 0)
            label = label.left(open).trimmed();
        filters << QStringLiteral("%1 (%2)").arg(label, patterns.join(QLatin1Char(' ')));
    }
    return filters.join(QStringLiteral(";;"));
}
