#include "services/AppSettings.h"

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
    const auto settings = openStore(m_iniFile);
    return settings->value(name(key), defaultValue).toString();
}

bool AppSettings::setValue(SettingKey key, const QString& value) {
    // A fresh QSettings per write, so that the status tells about this write only.
    const auto settings = openStore(m_iniFile);
    settings->setValue(name(key), value);
    settings->sync();
    return settings->status() == QSettings::NoError;
}

bool AppSettings::contains(SettingKey key) const {
    return openStore(m_iniFile)->contains(name(key));
}

QString AppSettings::fileName() const {
    return openStore(m_iniFile)->fileName();
}
