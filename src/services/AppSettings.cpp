#include "services/AppSettings.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <memory>

namespace {

std::unique_ptr<QSettings> openStore(const QString& iniFile) {
    auto settings = iniFile.isEmpty() ? std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                                    QString::fromLatin1(AppSettings::kApplicationName),
                                                                    QString::fromLatin1(AppSettings::kApplicationName))
                                      : std::make_unique<QSettings>(iniFile, QSettings::IniFormat);
    settings->beginGroup(QString::fromLatin1(AppSettings::kSection));
    return settings;
}

} // namespace

AppSettings::AppSettings() = default;

AppSettings::AppSettings(const QString& iniFile) : m_iniFile(iniFile) {}

const AppSettings::Entry& AppSettings::entry(SettingKey key) {
    for (const Entry& e : kTable) {
        if (e.key == key)
            return e;
    }
    return kTable.front(); // unreachable: every key is in the table
}

QString AppSettings::value(SettingKey key) const {
    return value(key, QString::fromUtf8(entry(key).defaultValue));
}

QString AppSettings::value(SettingKey key, const QString& defaultValue) const {
    if (m_unusable)
        return defaultValue;
    const auto settings = openStore(m_iniFile);
    return settings->value(name(key), defaultValue).toString();
}

bool AppSettings::setValue(SettingKey key, const QString& value) {
    if (m_unusable)
        return false;
    // A fresh QSettings per write, so that the status tells about this write only.
    const auto settings = openStore(m_iniFile);
    settings->setValue(name(key), value);
    settings->sync();
    return settings->status() == QSettings::NoError;
}

bool AppSettings::contains(SettingKey key) const {
    return !m_unusable && openStore(m_iniFile)->contains(name(key));
}

QString AppSettings::fileName() const {
    return openStore(m_iniFile)->fileName();
}

namespace {

// Whether every line of an INI file is one that INI files hold: blank, a comment (";" or "#"), a
// "[section]" or a "key=value". Anything else (text that is no setting, binary bytes) would be read
// as keys and written back escaped. Read line by line, stopping at the first that is none of these.
bool holdsOnlySettingLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true; // not readable: not for this check to judge
    while (!file.atEnd()) {
        const QByteArray line = file.readLine(1 << 20).trimmed();
        if (line.contains('\0'))
            return false;
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#') || line.contains('='))
            continue;
        if (!(line.startsWith('[') && line.endsWith(']')))
            return false;
    }
    return true;
}

} // namespace

std::optional<AppSettings::Damage> AppSettings::setAsideIfDamaged() {
    std::unique_ptr<QSettings> settings = openStore(m_iniFile);
    const QString file = settings->fileName();
    if (!QFileInfo::exists(file))
        return std::nullopt;
    // A line that is no setting, or the INI reader's own verdict of an ill-formed file (after which
    // it refuses every write): nothing of the file can be kept up to date.
    if (holdsOnlySettingLines(file)) {
        (void)settings->allKeys();
        if (settings->status() != QSettings::FormatError)
            return std::nullopt;
    }
    settings.reset();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString keptAs = file + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(keptAs); ++n)
        keptAs = file + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(file, keptAs)) {
        m_unusable = true;
        keptAs.clear();
    }
    return Damage{file, keptAs};
}

QString AppSettings::damageReport(const Damage& damage) {
    QString text = QStringLiteral("The settings could not be read from %1: the file holds no settings that can be read.")
                       .arg(damage.file);
    if (!damage.keptAs.isEmpty())
        return text + QStringLiteral("\n\nThe program starts with its default settings. The damaged file was kept as %1.")
                          .arg(damage.keptAs);
    return text + QStringLiteral("\n\nThe program starts with its default settings. The file could not be set aside, so "
                                 "changed settings will not be kept.");
}
