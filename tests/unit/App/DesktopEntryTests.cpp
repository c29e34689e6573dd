/*
 * Checks the text of desktop entries by reading it back the way a desktop does. An Exec line goes
 * through two layers: each argument is quoted on its own, then the whole line is escaped as a key
 * file value. launchedArguments undoes them in reverse order and returns what the program would
 * receive. The last test writes a complete entry to disk and has both desktop-file-validate and
 * GIO judge it, so that program must be installed.
 */
#include "DesktopEntry.hpp"
#include "PrivateFolders.hpp"

#include <fstream>
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>

namespace {

// The arguments a launcher runs for `exec` (an Exec value as the file holds it) opening `url`,
// read as GIO reads desktop files: the value unescaped by GKeyFile, the field code replaced by
// the URL as one argument, the line split by shell quoting rules.
std::vector<std::string> launchedArguments(const std::string& exec, const std::string& url) {
    GKeyFile* file = g_key_file_new();
    const std::string text = "[Desktop Entry]\nExec=" + exec + "\n";
    EXPECT_TRUE(
        g_key_file_load_from_data(file, text.c_str(), text.size(), G_KEY_FILE_NONE, nullptr));
    // A value with an invalid escape gives null, which ends as an empty argument list and so as a
    // failed comparison in the caller.
    char* value = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    std::string line = value ? value : "";
    g_free(value);
    g_key_file_free(file);
    // Field codes: "%%" is a '%', "%u" the URL.
    std::string expanded;
    // The scan goes over the unescaped line once and does not look at inserted text again, so the
    // "%20" of a URL is not taken for a field code. "100%% sure" becomes "100% sure".
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '%' && i + 1 < line.size()) {
            // Shell quoting keeps spaces and '&' in the URL from splitting it or being read as
            // syntax in the parse below.
            char* quoted = g_shell_quote(url.c_str());
            expanded += line[i + 1] == 'u' ? quoted : std::string(1, line[i + 1]);
            g_free(quoted);
            ++i;
        } else {
            expanded += line[i];
        }
    }
    int count = 0;
    char** argv = nullptr;
    std::vector<std::string> arguments;
    // Parsing fails on an empty line or an unclosed quote. Then argv stays null, which g_strfreev
    // accepts, and the result is empty.
    if (g_shell_parse_argv(expanded.c_str(), &count, &argv, nullptr))
        arguments.assign(argv, argv + count);
    g_strfreev(argv);
    return arguments;
}

TEST(DesktopEntryTest, ExecArgumentsReachTheProgramAsWritten) {
    // Each argument is a trap for one of the layers: spaces, quotes and backslashes, percent signs
    // and shell characters, line breaks in a one-line format, and an empty argument that would
    // vanish if it were not written as quotes.
    const std::vector<std::string> arguments = {"/opt/tevara/bin/tevara",
                                                "run",
                                                "/home/ada/My Apps/demo",
                                                "/tmp/a\"b'c\\d`e$f",
                                                "/tmp/100% sure;(x)|y&z<>*?#~",
                                                "/tmp/é\tnew\nline",
                                                "",
                                                "--open-url"};
    std::string exec;
    for (const auto& argument : arguments)
        exec += DesktopEntry::execArgument(argument) + " ";
    // The field code is added after quoting. Passed through execArgument, its percent sign would
    // be protected and the URL never filled in.
    exec += "%u";
    auto expected = arguments;
    expected.push_back("demo://path?q=a b&c=%20");
    EXPECT_EQ(launchedArguments(DesktopEntry::escapedValue(exec), "demo://path?q=a b&c=%20"),
              expected);
    // Plain paths stay unquoted, as programs that split Exec at spaces (xdg-open) need.
    EXPECT_EQ(DesktopEntry::execArgument("/usr/bin/tevara"), "/usr/bin/tevara");
    EXPECT_EQ(DesktopEntry::execArgument("/a b"), "\"/a b\"");
}

TEST(DesktopEntryTest, ValuesKeepEveryCharacter) {
    // A leading space has to become \s, since readers drop blanks after the equals sign. The
    // trailing space stays as it is.
    EXPECT_EQ(DesktopEntry::escapedValue(" a\\b\nc\td\re "), "\\sa\\\\b\\nc\\td\\re ");
}

TEST(DesktopEntryTest, TheFileIsValidAndHandsTheAppItsSchemes) {
    AppManifest app;
    app.package = "/home/ada/apps/demo";
    app.id = "org.example.Demo";
    app.name = " Demo \\ App";
    app.description = "Shows things.";
    app.urlSchemes = {"demo", "demo+x"};
    // GIO refuses a desktop file whose program is not there: the command starts with one that is.
    const std::string text = DesktopEntry::text(app, {"/bin/true", "run", "/a b", "--open-url"},
                                                "/home/ada/apps/demo/icon.png", "/a b");
    // Quotes belong to Exec alone: "/a b" is quoted there but plain in X-Tevara-Package. That key
    // holds the last argument of text(), not app.package, which differs here on purpose. Each
    // scheme ends with a semicolon, the last one too.
    EXPECT_EQ(text, "[Desktop Entry]\n"
                    "Type=Application\n"
                    "Name=\\sDemo \\\\ App\n"
                    "Comment=Shows things.\n"
                    "Exec=/bin/true run \"/a b\" --open-url %u\n"
                    "Icon=/home/ada/apps/demo/icon.png\n"
                    "Terminal=false\n"
                    "MimeType=x-scheme-handler/demo;x-scheme-handler/demo+x;\n"
                    "X-Tevara-Package=/a b\n");

    const TemporaryFolder folder;
    const auto file = folder.path() / "org.example.Demo.desktop";
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // validator and GIO read it.
    std::ofstream(file) << text;
    // desktop-file-utils' own check, as distributions run it on packages.
    const std::string validate = "desktop-file-validate '" + file.string() + "' 2>&1";
    FILE* pipe = popen(validate.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string complaints;
    char buffer[256];
    // Read up to the end before pclose, so that the program can finish writing and its own exit
    // status is seen.
    while (fgets(buffer, sizeof buffer, pipe))
        complaints += buffer;
    EXPECT_EQ(pclose(pipe), 0) << complaints;
    // A hint or warning can come with exit status 0, so the output must be empty as well.
    EXPECT_EQ(complaints, "");

    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(file.c_str());
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(g_app_info_get_name(G_APP_INFO(info)), " Demo \\ App");
    EXPECT_TRUE(g_app_info_supports_uris(G_APP_INFO(info)));
    // The array belongs to info. It is copied into strings here and must not be freed or used
    // after the unref below.
    const char* const* types = g_app_info_get_supported_types(G_APP_INFO(info));
    ASSERT_NE(types, nullptr);
    std::vector<std::string> supported(types, types + g_strv_length(const_cast<char**>(types)));
    EXPECT_EQ(supported,
              (std::vector<std::string>{"x-scheme-handler/demo", "x-scheme-handler/demo+x"}));
    // The icon is borrowed from info, but its string form is newly allocated and is freed here.
    char* icon = g_icon_to_string(g_app_info_get_icon(G_APP_INFO(info)));
    EXPECT_STREQ(icon, "/home/ada/apps/demo/icon.png");
    g_free(icon);
    g_object_unref(info);
}

} // namespace
