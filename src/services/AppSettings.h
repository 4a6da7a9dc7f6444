#pragma once

#include <QString>

#include <array>
#include <optional>

// Every key the program keeps in the settings store, with its default, in one table. Values are text
// and are written the moment they change. Lives on the user-interface thread.
enum class SettingKey {
    Check2,
    Check3,
    Check4,
    Text1,
    FindSets,
    Option3,
    Option4,
    Extension,
    LastFolder,
    Snapshot,
    EditorCommand,
    InColumn,
    MatchedTerm,
    HighlightMatches,
    SplitFields,
    Regex,
    WholeWords,
    Where,
    Archives,
    ScanExclude,
    ScanMinSize,
    ScanMaxSize,
    ScanNewer,
    ScanOlder
};

class AppSettings {
public:
    struct Entry {
        SettingKey key;
        const char* name;
        const char* defaultValue;
    };
    static constexpr std::array<Entry, 24> kTable{{
        {SettingKey::Check2, "Check2", "0"},
        {SettingKey::Check3, "Check3", "0"},
        {SettingKey::Check4, "Check4", "0"},
        {SettingKey::Text1, "Text1", ""},
        {SettingKey::FindSets, "FindSets", ""},
        {SettingKey::Option3, "Option3", "1"},
        {SettingKey::Option4, "Option4", "0"},
        {SettingKey::Extension, "Extension", "csv"},
        {SettingKey::LastFolder, "LastFolder", ""},
        {SettingKey::Snapshot, "Snapshot", ""},
        // A program and its arguments that open a file at a line ("{file}", "{line}"); empty: the
        // file opens with its associated program.
        {SettingKey::EditorCommand, "EditorCommand", ""},
        // "Return matched term in results": rows of a multiple search name the term that gave them.
        {SettingKey::MatchedTerm, "MatchedTerm", "0"},
        // "Highlight matches": the matched text is drawn highlighted in the "Line contents" column.
        {SettingKey::HighlightMatches, "HighlightMatches", "0"},
        // "In column": the column a search looks in, by name or number; empty: the whole line.
        {SettingKey::InColumn, "InColumn", ""},
        // "Split CSV lines into columns": the workbook holds each line's fields in cells of their own.
        {SettingKey::SplitFields, "SplitFields", "0"},
        // "Regular expression": the search text and the terms are PCRE2 patterns.
        {SettingKey::Regex, "Regex", "0"},
        // "Whole words": a match counts only between characters that are not word characters.
        {SettingKey::WholeWords, "WholeWords", "0"},
        // "Where": a condition on the named columns of each record; empty: none.
        {SettingKey::Where, "Where", ""},
        // "Search inside compressed files and archives".
        {SettingKey::Archives, "Archives", "0"},
        // "Scan filters...": what the folder scans leave out, as typed; empty: nothing. Shell patterns
        // one a line or separated by ";", sizes N[K|M|G], dates YYYY-MM-DD[THH:MM].
        {SettingKey::ScanExclude, "ScanExclude", ""},
        {SettingKey::ScanMinSize, "ScanMinSize", ""},
        {SettingKey::ScanMaxSize, "ScanMaxSize", ""},
        {SettingKey::ScanNewer, "ScanNewer", ""},
        {SettingKey::ScanOlder, "ScanOlder", ""},
    }};
    static constexpr const char* kApplicationName = "Ferncrest";
    static constexpr const char* kSection = "Gridsleuth";

    // The user's store: application name "Ferncrest", section "Gridsleuth".
    AppSettings();
    // A store in the given INI file, for tests and tools.
    explicit AppSettings(const QString& iniFile);

    static const Entry& entry(SettingKey key);
    static QString name(SettingKey key) { return QString::fromLatin1(entry(key).name); }

    // The stored text, or the key's default when it is missing.
    QString value(SettingKey key) const;
    // The stored text, or the given default when it is missing.
    QString value(SettingKey key, const QString& defaultValue) const;
    // Writes at once; false when the store could not be written.
    bool setValue(SettingKey key, const QString& value);
    bool contains(SettingKey key) const;

    QString fileName() const;

    // What start-up found when the store could not be read as settings (junk, a binary file).
    struct Damage {
        QString file;   // the store's file
        QString keptAs; // where it was set aside; empty when it could not be moved
    };
    // Checks the store once, before anything is read from it. One that its format cannot read is
    // renamed aside (file.damaged-YYYYMMDD-HHMMSS beside it), so that the program starts with the
    // defaults and writes a fresh store; if it cannot be moved, the defaults are used without
    // reading it again and nothing is written to it. None when the store is sound or absent.
    std::optional<Damage> setAsideIfDamaged();
    // What the user is told about it.
    static QString damageReport(const Damage& damage);

private:
    QString m_iniFile;        // empty: the user's store
    bool m_unusable = false;  // the store is damaged and still in place
};
