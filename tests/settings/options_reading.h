// Reading settings files in the sheet-option tests: the options a file gives, with the warnings
// it wrote, compared field by field.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "io/filesystem.h"
#include "report/run_problems.h"
#include "settings/settings.h"
#include "settings/sheet_options.h"
#include "support/temp_folder.h"

namespace glyphgrid::testing {

// Every option a settings file can set, compared one by one so a failure names the field.
inline void ExpectSameOptions(const SheetOptions& got, const SheetOptions& want) {
    EXPECT_EQ(got.bmfont, want.bmfont);
    EXPECT_EQ(got.render, want.render);
    EXPECT_EQ(got.sheet_width, want.sheet_width);
    EXPECT_EQ(got.sheet_height, want.sheet_height);
    EXPECT_EQ(got.code_page, want.code_page);
    EXPECT_EQ(got.characters, want.characters);
    EXPECT_EQ(got.layout, want.layout);
    EXPECT_EQ(got.chars, want.chars);
    EXPECT_EQ(got.chars_given, want.chars_given);
    EXPECT_EQ(got.max_pages, want.max_pages);
    EXPECT_EQ(got.auto_size, want.auto_size);
    EXPECT_EQ(got.padding, want.padding);
    EXPECT_EQ(got.spacing, want.spacing);
    EXPECT_EQ(got.strict, want.strict);
    EXPECT_EQ(got.sdf_spread, want.sdf_spread);
    EXPECT_EQ(got.jobs, want.jobs);
    EXPECT_EQ(got.preview, want.preview);
    EXPECT_TRUE(got.preview_text == want.preview_text);
    EXPECT_EQ(got.hinting, want.hinting);
    EXPECT_EQ(got.crop, want.crop);
    std::vector<std::string> gotFallbacks, wantFallbacks;
    for (const Text& path : got.fallbacks) gotFallbacks.push_back(TextToSystemPath(path));
    for (const Text& path : want.fallbacks) wantFallbacks.push_back(TextToSystemPath(path));
    EXPECT_EQ(gotFallbacks, wantFallbacks);
    EXPECT_EQ(got.engine_mode, want.engine_mode);
    EXPECT_EQ(got.name_template, want.name_template);
    EXPECT_EQ(got.page_names, want.page_names);
    EXPECT_EQ(got.aliased_pages, want.aliased_pages);
}

// Reads the settings file in a fresh folder; the standard error it gave is in err.
inline SheetOptions ReadOptions(const TempFolder& folder, const std::string& file,
                                std::string& err) {
    WriteFile(folder / "settings.ini", file);
    ResetRunProblems();
    ::testing::internal::CaptureStderr();
    const RunSettings settings = ReadSettingsFile(SystemPathToText(folder / "settings.ini"));
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(RunHadProblem()) << "a warning does not fail the run";
    return settings.sheet;
}

// The standard error lines of the settings reader's warnings, each ":<line>: text".
inline std::string LineWarnings(const TempFolder& folder,
                                const std::vector<std::string>& warnings) {
    std::string text;
    for (const std::string& w : warnings)
        text += "glyphgrid: " + (folder / "settings.ini") + w + "\n";
    return text;
}

// A row of a table of settings files: the file, what it changes in the default options, and the
// warnings it gives (":<line>: text", in order).
struct OptionsCase {
    const char* name;
    std::string file;
    std::function<void(SheetOptions&)> expect;  // what differs from the defaults
    std::vector<std::string> warnings;
};

inline void PrintTo(const OptionsCase& c, std::ostream* out) {
    *out << c.name;
}

// Reads the row's file in a fresh folder and checks its options and warnings.
inline void ExpectOptionsOfCase(const OptionsCase& c) {
    TempFolder folder;
    std::string err;
    const SheetOptions got = ReadOptions(folder, c.file, err);
    SheetOptions want;
    if (c.expect) c.expect(want);
    ExpectSameOptions(got, want);
    EXPECT_EQ(err, LineWarnings(folder, c.warnings));
}

}  // namespace glyphgrid::testing
