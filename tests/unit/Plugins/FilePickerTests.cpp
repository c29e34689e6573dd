/*
 * Checks how a page's types argument is read and how a chosen document is copied into an inbox
 * folder. The import tests work on real files in temporary folders: one only asks for a free name,
 * the other runs whole copies through the GLib main loop, waiting for each answer before starting
 * the next.
 */
#include "DocumentImport.hpp"
#include "FilePicker.hpp"
#include "PrivateFolders.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace {

using Platform::JsonValue;
using Types = std::vector<std::string>;

TEST(FilePickerTest, TheTypesArgumentIsNullATextOrAnArrayOfTexts) {
    // Null gives the default type, while an empty array stays an empty list. One element that is
    // no text refuses the whole array.
    const std::pair<JsonValue, std::optional<Types>> cases[] = {
        {nullptr, Types{"public.data"}},
        {"com.adobe.pdf", Types{"com.adobe.pdf"}},
        {JsonValue::array({"public.image", "public.movie"}), Types{"public.image", "public.movie"}},
        {JsonValue::array(), Types{}},
        {42, std::nullopt},
        {true, std::nullopt},
        {JsonValue{{"type", "public.data"}}, std::nullopt},
        {JsonValue::array({"public.png", 7}), std::nullopt},
        {JsonValue::array({nullptr}), std::nullopt},
    };
    for (const auto& [argument, types] : cases)
        EXPECT_EQ(FilePicker::typesFrom(argument), types) << argument.dump();
}

TEST(DocumentImportTest, ACopyNeverTakesTheNameOfAFileInTheInbox) {
    const TemporaryFolder inbox;
    EXPECT_EQ(unusedPathIn(inbox.path(), "a b.pdf"), inbox.path() / "a b.pdf");
    std::ofstream(inbox.path() / "a b.pdf") << "1";
    std::ofstream(inbox.path() / "a b-1.pdf") << "2";
    // This link points at nothing, and exists() follows links, so it would call the name free.
    // Expecting -3 below makes the name search count the link itself.
    std::filesystem::create_symlink("nowhere", inbox.path() / "a b-2.pdf");
    EXPECT_EQ(unusedPathIn(inbox.path(), "a b.pdf"), inbox.path() / "a b-3.pdf");
    std::ofstream(inbox.path() / "notes") << "3";
    // Without an extension the counter goes at the very end of the name.
    EXPECT_EQ(unusedPathIn(inbox.path(), "notes"), inbox.path() / "notes-1");
}

TEST(DocumentImportTest, TheChosenDocumentIsCopiedAndAFailedCopyAnswersNone) {
    const TemporaryFolder user;
    const TemporaryFolder app;
    std::ofstream(user.path() / "report.pdf") << "%PDF";
    // Nothing creates this folder here, so the first import has to.
    const auto inbox = app.path() / "Inbox";
    const auto importOf = [&](const std::filesystem::path& file) {
        char* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
        // The outer optional is empty until the callback has run, the inner one when the copy
        // failed. With a single level a failed copy would look like no answer, and the loop below
        // would never end.
        std::optional<std::optional<std::filesystem::path>> answer;
        importDocument(uri, inbox,
                       [&](std::optional<std::filesystem::path> copy) { answer = copy; });
        g_free(uri);
        while (!answer)
            g_main_context_iteration(nullptr, TRUE);
        return *answer;
    };

    EXPECT_EQ(importOf(user.path() / "report.pdf"), inbox / "report.pdf");
    EXPECT_EQ(importOf(user.path() / "report.pdf"), inbox / "report-1.pdf");
    std::ifstream copy(inbox / "report-1.pdf");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), "%PDF");
    EXPECT_EQ(importOf(user.path() / "gone.pdf"), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(inbox / "gone.pdf"));
}

} // namespace
