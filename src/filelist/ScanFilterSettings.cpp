/*
 * Maps the five filter texts to their setting keys through one table of member pointers, so that
 * load and store walk the same fields in the same order. applied parses the stored texts and falls
 * back to the exclusions alone when they cannot be read.
 */
#include "filelist/ScanFilterSettings.h"

#include "services/AppSettings.h"

namespace scanfilters {

namespace {

struct Field {
    SettingKey key;
    std::string gs::ScanFilterTexts::*text;
};

// Each row pairs a key with the text member it fills.
constexpr Field kFields[] = {
    {SettingKey::ScanExclude, &gs::ScanFilterTexts::exclude}, {SettingKey::ScanMinSize, &gs::ScanFilterTexts::minSize},
    {SettingKey::ScanMaxSize, &gs::ScanFilterTexts::maxSize}, {SettingKey::ScanNewer, &gs::ScanFilterTexts::newer},
    {SettingKey::ScanOlder, &gs::ScanFilterTexts::older},
};

} // namespace

gs::ScanFilterTexts load(const AppSettings& settings) {
    gs::ScanFilterTexts texts;
    for (const Field& field : kFields)
        texts.*field.text = settings.value(field.key).toStdString();
    return texts;
}

bool store(AppSettings& settings, const gs::ScanFilterTexts& texts) {
    bool written = true;
    for (const Field& field : kFields) {
        const QString text = QString::fromStdString(texts.*field.text);
        if (settings.value(field.key) != text)
            written = settings.setValue(field.key, text) && written;
    }
    return written;
}

gs::ScanFilters applied(const AppSettings& settings) {
    const gs::ScanFilterTexts texts = load(settings);
    gs::ScanFilters filters;
    // parse returns a message on failure, so a true result means unreadable texts; the partly
    // filled filters are then reset and only the exclusions, split without commas, are kept.
    if (texts.parse(filters)) {
        filters = {};
        filters.exclude = gs::splitEntries(texts.exclude, false);
    }
    return filters;
}

} // namespace scanfilters
