// The command-line parser of start-up: the start-up path is the first word
// after the program that is empty or no option; "--plugin-mode" asks for plug-in
// mode and "--plugin-export" for the plug-in's export request (in plug-in
// mode); any other option is passed over, and flags no option names keep
// the caller's values.
#include "Source/Application/KYBodyPluginMode.h"

#include <gtest/gtest.h>

#include <QStringList>

TEST(KYBodyPluginModeTest, PathAndPluginOptions)
{
    const struct {
        QStringList arguments;
        QString path;
        bool plugin;
        bool export_request;
    } rows[] = {
        {{"KelvaryBody"}, "", false, false},
        {{"KelvaryBody", "a.jpg", "b.jpg"}, "a.jpg", false, false},
        {{"KelvaryBody", "--plugin-mode", "a.jpg"}, "a.jpg", true, false},
        {{"KelvaryBody", "a.jpg", "--plugin-mode"}, "a.jpg", true, false},
        {{"KelvaryBody", "--plugin-export", "p.kyw"}, "p.kyw", true, true},
        {{"KelvaryBody", "p.kyw", "--plugin-export", "q.kyw"}, "p.kyw", true, true},
        {{"KelvaryBody", "--PLUGIN", "--plugin=1", "-p", "a.jpg"}, "a.jpg", false, false},
        {{"KelvaryBody", "-x", "", "a.jpg"}, "", false, false},
        {{"KelvaryBody", "--plugin-export"}, "", true, true},
    };
    for (const auto& row : rows) {
        const std::string line = row.arguments.join(' ').toStdString();
        HLXVisionLib::VString path;
        bool plugin = false, export_request = false;
        KYBodyPluginMode::parse_arguments(row.arguments, path, plugin, export_request);
        EXPECT_EQ(path.to_q_string(), row.path) << line;
        EXPECT_EQ(plugin, row.plugin) << line;
        EXPECT_EQ(export_request, row.export_request) << line;
    }
}

// Flags already set by the caller (a program inside the plug-in bundle) are
// not cleared by a line without options, and a path already found stays
// when the line has none.
TEST(KYBodyPluginModeTest, CallersFlagsAndPathStayWithoutOptions)
{
    HLXVisionLib::VString path("kept.jpg");
    bool plugin = true, export_request = true;
    KYBodyPluginMode::parse_arguments({"KelvaryBody", "--verbose"}, path, plugin, export_request);
    EXPECT_EQ(path.to_q_string(), "kept.jpg");
    EXPECT_TRUE(plugin);
    EXPECT_TRUE(export_request);
    EXPECT_STREQ(KYBodyPluginMode::s_plugin_option, "--plugin-mode");
    EXPECT_STREQ(KYBodyPluginMode::s_export_option, "--plugin-export");
}
