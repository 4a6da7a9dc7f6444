/*
 * Describes the main window's controls in compile-time tables. Control names each one; kControls
 * gives, in Tab order, its widget kind, the object name it is found by, its caption and the place
 * its error reports name, and kHoverTexts holds the hover texts of most of them. controlRow and
 * hoverText find entries by a linear scan on the Control value, not by position, and the
 * static_assert at the end checks during compilation that the rows carry distinct Control values,
 * each below the row count.
 */
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace gs::app {

// The window's controls, each named by what it is for. Push buttons are named by the command they
// run; MainWindow::runCommand maps every value to the member that does the work.
enum class Control {
    // Enumerators take the values 0 upwards in the order written here; the compile-time check uses
    // each value as an index into an array as long as kControls, so a value equal to the row count
    // or above stops compilation.
    FileList,
    AddFilesFromDialog,
    AddFilesFromFolder,
    EditScanFilters,
    AddFilesFromListFile,
    RemoveFilesContaining,
    RemoveFilesNotContaining,
    ClearFileList,
    // SearchForText and SearchForTerms are option buttons whose rows share the error place
    // Form1.Option_Click; nothing requires places to differ between rows.
    SearchForText,
    SearchText,
    SearchForTerms,
    // The only ComboBox row, so its command follows the user giving it focus rather than a click.
    TermList,
    AddTerm,
    RemoveSelectedTerm,
    ClearTerms,
    LoadTermsFromFiles,
    // InColumn and Where are text boxes with empty captions, so neither shows a caption of its
    // own.
    InColumn,
    // Where has no entry in kHoverTexts, so hoverText returns nullptr for it, as for the two
    // lists.
    Where,
    ReturnEntireLine,
    ReturnLineNumber,
    MatchCase,
    WholeWords,
    Regex,
    ReturnMatchedTerm,
    HighlightMatches,
    SearchArchives,
    // One push button both starts and stops a search; its row's caption is Start Finding.
    StartOrStopSearch,
    // With FileList one of the two ListView rows, and these two are the only rows whose error
    // place is nullptr.
    ResultsList,
    SaveResultsAsTextFile,
    CopyResultsToClipboard,
    SaveResultsAsWorkbook,
    SplitFields,
    OpenSelectedResult,
    OpenAllResultFiles,
    RemoveResultsContaining,
    RemoveResultsNotContaining,
    ClearResults,
    ShowHelp,
    // The last enumerator, value 38, matches the 39th and last row of kControls.
    LoadSampleFiles,
};

// The widget a control is, and so the signal its command follows.
enum class ControlKind {
    PushButton,   // clicked
    CheckBox,     // clicked
    OptionButton, // clicked
    TextBox,      // text changed
    ComboBox,     // focus taken by the user
    ListView,     // its events are wired one by one
};

// One row per control; the three strings in the shown rows are string literals with static
// storage, so pointers to them stay valid for the whole run.
struct ControlRow {
    // The key controlRow matches on.
    Control control;
    // Chooses the signal the control's command follows, as listed beside each ControlKind value.
    ControlKind kind;
    const char* objectName; // what the window's tests and the acceptance checks find it by
    const char* caption;    // empty: the control shows no caption of its own
    const char* errorPlace; // the module and handler its error reports name; nullptr: it reports none
};

// Every control of the window that takes part in Tab or runs a command, in Tab order: top to
// bottom, and left to right within a row.
inline constexpr ControlRow kControls[] = {
    {Control::FileList, ControlKind::ListView, "ListView1", "", nullptr},
    {Control::AddFilesFromDialog, ControlKind::PushButton, "PushButton3", "Add CSV File(s)", "Form1.PushButton3_Click"},
    {Control::AddFilesFromFolder, ControlKind::PushButton, "PushButton4", "Add All CSV File(s) In Folder",
     "Form1.PushButton4_Click"},
    {Control::EditScanFilters, ControlKind::PushButton, "ButtonScanFilters", "Scan filters...",
     "Form1.ButtonScanFilters_Click"},
    {Control::AddFilesFromListFile, ControlKind::PushButton, "PushButton5", "Load List Of Files From Text File",
     "Form1.PushButton5_Click"},
    {Control::RemoveFilesContaining, ControlKind::PushButton, "PushButton9", "Remove Filenames Containing X",
     "Form1.PushButton9_Click"},
    {Control::RemoveFilesNotContaining, ControlKind::PushButton, "PushButton10", "Remove Filenames Not Cont. X",
     "Form1.PushButton10_Click"},
    {Control::ClearFileList, ControlKind::PushButton, "PushButton7", "Clear List", "Form1.PushButton7_Click"},
    {Control::SearchForText, ControlKind::OptionButton, "Option3", "Search for this:", "Form1.Option_Click"},
    {Control::SearchText, ControlKind::TextBox, "Text1", "Text1", "Form1.Text1_Change"},
    {Control::SearchForTerms, ControlKind::OptionButton, "Option4", "Search for multiple:", "Form1.Option_Click"},
    {Control::TermList, ControlKind::ComboBox, "Combo1", "", "Form1.Combo1_GotFocus"},
    {Control::AddTerm, ControlKind::PushButton, "PushButton18", "+", "Form1.PushButton18_Click"},
    {Control::RemoveSelectedTerm, ControlKind::PushButton, "PushButton19", "-", "Form1.PushButton19_Click"},
    {Control::ClearTerms, ControlKind::PushButton, "PushButton20", "Clr", "Form1.PushButton20_Click"},
    {Control::LoadTermsFromFiles, ControlKind::PushButton, "PushButton22", "Load", "Form1.PushButton22_Click"},
    {Control::InColumn, ControlKind::TextBox, "InColumn", "", "Form1.InColumn_Change"},
    {Control::Where, ControlKind::TextBox, "TextWhere", "", "Form1.TextWhere_Change"},
    {Control::ReturnEntireLine, ControlKind::CheckBox, "Check2", "Return entire line in results", "Form1.Check2_Click"},
    {Control::ReturnLineNumber, ControlKind::CheckBox, "Check3", "Return line number in results", "Form1.Check3_Click"},
    {Control::MatchCase, ControlKind::CheckBox, "Check4", "Match case", "Form1.Check4_Click"},
    {Control::WholeWords, ControlKind::CheckBox, "CheckWholeWords", "Whole words", "Form1.CheckWholeWords_Click"},
    {Control::Regex, ControlKind::CheckBox, "CheckRegex", "Regular expression", "Form1.CheckRegex_Click"},
    {Control::ReturnMatchedTerm, ControlKind::CheckBox, "CheckMatchedTerm", "Return matched term in results",
     "Form1.CheckMatchedTerm_Click"},
    {Control::HighlightMatches, ControlKind::CheckBox, "CheckHighlight", "Highlight matches",
     "Form1.CheckHighlight_Click"},
    {Control::SearchArchives, ControlKind::CheckBox, "CheckArchives", "Search inside compressed files and archives",
     "Form1.CheckArchives_Click"},
    {Control::StartOrStopSearch, ControlKind::PushButton, "PushButton1", "Start Finding", "Form1.PushButton1_Click"},
    {Control::ResultsList, ControlKind::ListView, "ListView2", "", nullptr},
    {Control::SaveResultsAsTextFile, ControlKind::PushButton, "PushButton2", "Save Results As Text File",
     "Form1.PushButton2_Click"},
    {Control::CopyResultsToClipboard, ControlKind::PushButton, "PushButton8", "Copy Results To Clipboard",
     "Form1.PushButton8_Click"},
    {Control::SaveResultsAsWorkbook, ControlKind::PushButton, "PushButton14", "Save Results As Excel File",
     "Form1.PushButton14_Click"},
    {Control::SplitFields, ControlKind::CheckBox, "CheckSplitFields", "Split CSV lines into columns",
     "Form1.CheckSplitFields_Click"},
    {Control::OpenSelectedResult, ControlKind::PushButton, "PushButton15", "Open Selected File, Go To Result",
     "Form1.PushButton15_Click"},
    {Control::OpenAllResultFiles, ControlKind::PushButton, "PushButton16", "Open All Files",
     "Form1.PushButton16_Click"},
    {Control::RemoveResultsContaining, ControlKind::PushButton, "PushButton17", "Remove Results Containing X",
     "Form1.PushButton17_Click"},
    {Control::RemoveResultsNotContaining, ControlKind::PushButton, "PushButton11", "Remove Results Not Containing X",
     "Form1.PushButton11_Click"},
    {Control::ClearResults, ControlKind::PushButton, "PushButton6", "Clear Results", "Form1.PushButton6_Click"},
    {Control::ShowHelp, ControlKind::PushButton, "PushButton12", "Help", "Form1.PushButton12_Click"},
    {Control::LoadSampleFiles, ControlKind::PushButton, "PushButton13", "Load Sample/Example Files",
     "Form1.PushButton13_Click"},
};

// std::size of the built-in array, 39 here, one per enumerator; the compile-time check sizes its
// counters by it.
inline constexpr std::size_t kControlCount = std::size(kControls);

// What a control does, shown when the pointer rests on it; options also name the setting that keeps
// them. The two lists carry hover texts of their own.
struct ControlHover {
    // The key hoverText matches on; a control may have no entry at all.
    Control control;
    const char* text;
};

// Entries are unordered and keyed by control; hoverText returns the first entry it meets, so a
// second entry for the same control would never be shown.
inline constexpr ControlHover kHoverTexts[] = {
    {Control::AddFilesFromDialog, "Choose files to add to the file list"},
    {Control::AddFilesFromFolder,
     "Add the files of a folder and its subfolders that end in an extension you give (csv unless you choose "
     "another). Several are separated by ; (csv;tsv); an entry with *, ? or [ is a pattern on the file name "
     "(orders-*.csv). The scan filters apply. Setting: Extension"},
    {Control::EditScanFilters,
     "Leave files out of folder scans, dropped folders included: name patterns, a size range and a range of "
     "modification dates. Settings: ScanExclude, ScanMinSize, ScanMaxSize, ScanNewer, ScanOlder"},
    {Control::AddFilesFromListFile, "Add the files named in a text file, one path per line"},
    {Control::RemoveFilesContaining, "Remove from the file list every file whose path contains a text you give"},
    {Control::RemoveFilesNotContaining,
     "Remove from the file list every file whose path does not contain a text you give"},
    {Control::ClearFileList, "Empty the file list"},
    {Control::SearchForText, "Search for the one text typed beside this. Setting: Option3"},
    {Control::SearchText, "The text to find; Enter starts the search. Setting: Text1"},
    {Control::SearchForTerms, "Search for every term of the list beside this, one row per line and term. Setting: "
                              "Option4"},
    {Control::TermList, "The terms of a multiple search. Setting: FindSets"},
    {Control::AddTerm, "Add a term to the list"},
    {Control::RemoveSelectedTerm, "Remove the term shown from the list"},
    {Control::ClearTerms, "Remove every term from the list"},
    {Control::LoadTermsFromFiles, "Add the lines of text files to the list as terms"},
    {Control::InColumn, "Match only within this column: a name from each file's first line, or a number from 1. "
                        "Empty: the whole line. Enter starts the search. Setting: InColumn"},
    {Control::ReturnEntireLine, "Rows hold the whole line the text was found in. Setting: Check2"},
    {Control::ReturnLineNumber, "Rows hold the number of the line the text was found in. Setting: Check3"},
    {Control::MatchCase, "Ticked: capitals and small letters must match exactly; unticked: case is ignored. "
                         "Setting: Check4"},
    {Control::WholeWords, "Ticked: a match counts only where the characters around it are no letters, digits or "
                          "underscores. Applies to the search text and every term. Setting: WholeWords"},
    {Control::Regex, "Ticked: the search text and every term are regular expressions (Perl syntax), matched line "
                     "by line. Setting: Regex"},
    {Control::ReturnMatchedTerm, "Multiple search: a Term column names the term that gave each row. Setting: "
                                 "MatchedTerm"},
    {Control::HighlightMatches, "Draws the search text, or the row's term, highlighted in the Line contents column. "
                                "Setting: HighlightMatches"},
    {Control::SearchArchives, "Files ending in .gz, .bz2, .xz or .zst are searched decompressed; each member of a "
                              ".zip, .tar (also .tar.gz, .tgz, .tar.bz2, .tar.xz, .tar.zst) or .7z archive is "
                              "searched as a file, its rows named ARCHIVE!/MEMBER. Setting: Archives"},
    {Control::StartOrStopSearch, "Search the files of the list; while a search runs, stop it (Esc does too)"},
    {Control::SaveResultsAsTextFile, "Save the ticked rows as a text file with aligned columns"},
    {Control::CopyResultsToClipboard, "Copy the ticked rows to the clipboard, columns separated by TABs"},
    {Control::SaveResultsAsWorkbook,
     "Write the rows to a spreadsheet workbook (.xlsx) and open it with the program that opens such files"},
    {Control::SplitFields, "Save Results As Excel File: the fields of each line returned go into cells of their "
                           "own, headed by the files' header line when they all share one; numbers become numbers. "
                           "Setting: SplitFields"},
    {Control::OpenSelectedResult, "Open the selected row's file; with an editor command (right mouse button on the "
                                  "results) at its line. Setting: EditorCommand"},
    {Control::OpenAllResultFiles, "Open each file of the results once, one after another"},
    {Control::RemoveResultsContaining, "Remove every row whose path contains a text you give"},
    {Control::RemoveResultsNotContaining, "Remove every row whose path does not contain a text you give"},
    {Control::ClearResults, "Empty the results list"},
    {Control::ShowHelp, "Where to get help; F1 opens the user guide"},
    {Control::LoadSampleFiles, "Add the sample CSV files to the file list and set the search text to 85"},
};

// The hover text of a control, or nullptr when it has none in the table above.
constexpr const char* hoverText(Control control) {
    // A linear scan over the table; being constexpr, it can also run during compilation.
    for (const ControlHover& hover : kHoverTexts) {
        if (hover.control == control)
            return hover.text;
    }
    // Reached for FileList, ResultsList and Where, the three controls without an entry.
    return nullptr;
}

// The places that error reports name for routines that are not a control's command.
inline constexpr const char* kStartUpPlace = "Form1.Form_Load";
// These follow the same Module.Handler form as the rows' errorPlace values.
inline constexpr const char* kReadFilePlace = "Main.ReadFileToStringFSOLine";
inline constexpr const char* kOpenContainingFolderPlace = "Form1.OpenContainingFolder_Click";

// The row of a control; every control has exactly one (checked when this header is compiled).
constexpr const ControlRow& controlRow(Control control) {
    // Returns a reference into kControls, so the row outlives the call; the scan stops at the
    // first match, which the check below makes the only one.
    for (const ControlRow& row : kControls) {
        if (row.control == control)
            return row;
    }
    // A constexpr function needs a return on every path, hence this reference to the first row.
    return kControls[0]; // unreachable: see the check below
}

namespace detail {
// Counts how often each Control value occurs among the rows. Example: the row for LoadSampleFiles
// has index 38, below the count of 39, and seen[38] goes from 0 to 1; a second row with the same
// control would find seen[38] already 1 and make the result false.
constexpr bool everyControlListedOnce() {
    // One zero-initialised counter per row, so the valid indices run from 0 to kControlCount - 1.
    std::array<int, kControlCount> seen{};
    for (const ControlRow& row : kControls) {
        // The enumerator's underlying value, counted from 0 in declaration order.
        const auto index = static_cast<std::size_t>(row.control);
        // The range test runs first and short-circuits, so seen is never indexed out of range; the
        // post-increment compares the old count with 0 and then records this visit.
        if (index >= kControlCount || seen[index]++ != 0)
            return false;
    }
    // Reached only when every row has a distinct value below the row count; with as many rows as
    // possible values, each value from 0 to count - 1 then appears exactly once.
    return true;
}
} // namespace detail
// Evaluated during compilation, so a duplicate or out-of-range row stops the build instead of
// surfacing at run time.
static_assert(detail::everyControlListedOnce(), "every Control needs exactly one row in kControls");

} // namespace gs::app
