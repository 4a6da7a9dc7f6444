#pragma once

#include "filelist/ScanFilters.h"

class AppSettings;

// The folder scans' filters in the settings store ("Scan filters..."). User-interface thread.
namespace scanfilters {

gs::ScanFilterTexts load(const AppSettings& settings);
// Writes the texts that differ from those stored; false when the store could not be written.
bool store(AppSettings& settings, const gs::ScanFilterTexts& texts);
// The filters the scans apply. The dialog stores only texts that it could read; should a size or a
// date have been changed by hand into something unreadable, only the exclusions apply.
gs::ScanFilters applied(const AppSettings& settings);

} // namespace scanfilters
