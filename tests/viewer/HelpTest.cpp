/*
 * Checks how context help is found and shown. ShowHelp walks the candidate folders in order and
 * takes the first that holds the pages. It turns the context's page into a file URL and hands it
 * to the opener, or it reports in a message box when the pages or the browser are missing. The
 * shipped help must cover every topic, and the About text must name each library with its licence.
 */
#include "viewer/Help.h"

#include "platform/ScriptedPrompts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace lumora {
namespace {

using platform::Button;

struct HelpTest : ::testing::Test {
    test::TempDir dir;
    platform::ScriptedPrompts prompts{platform::ScriptedPrompts::EmptyQueue::Fail};
    platform::RecordingOpener opener;
    // Order matters: bin/help/ is searched first, and its path is the one named when no folder has
    // the pages. The second folder has a space, which tests URL escaping.
    std::vector<std::string> candidates{dir.File("bin/help/"), dir.File("share/lumora help/")};

    void Page(const std::string& folder, const std::string& name) {
        std::filesystem::create_directories(folder);
        std::ofstream(folder + name) << "<html></html>";
    }
};

TEST_F(HelpTest, OpensTheContextsPageFromTheFirstFolderThatHasThePages) {
    const std::string folder = dir.File("share/lumora help/");
    Page(folder, "index.html");
    Page(folder, "histogram.html");
    // Only the second folder has pages, so the first candidate is passed over.
    ASSERT_TRUE(ShowHelp(450, candidates, opener, prompts));
    // A context without a page of its own, and no context, open the contents.
    ASSERT_TRUE(ShowHelp(115, candidates, opener, prompts));
    ASSERT_TRUE(ShowHelp(0, candidates, opener, prompts));
    // The space in "lumora help" must appear as %20 in each opened URL.
    const std::string base = "file://" + dir.Path() + "/share/lumora%20help/";
    EXPECT_EQ(opener.opened, (std::vector<std::string>{base + "histogram.html", base + "index.html",
                                                       base + "index.html"}));
    EXPECT_TRUE(prompts.Shown().empty());
}

TEST_F(HelpTest, MissingPagesAndMissingBrowserAreSaid) {
    prompts.Answer(Button::Ok);
    // The box names only the first candidate, although both folders are empty.
    EXPECT_FALSE(ShowHelp(0, candidates, opener, prompts));
    EXPECT_EQ(prompts.Last().text, "The help pages were not found.\nThey belong in " +
                                       dir.File("bin/help/") + " beside the program.");
    EXPECT_TRUE(opener.opened.empty());

    Page(dir.File("bin/help/"), "index.html");
    // Pages now exist, so this failure comes from the opener and not from the folder search.
    opener.works = false;
    prompts.Answer(Button::Ok);
    EXPECT_FALSE(ShowHelp(650, candidates, opener, prompts));
    EXPECT_EQ(prompts.Last().text, "Web Browser not found.");
    EXPECT_EQ(prompts.Last().messageKind, platform::MessageKind::Error);
}

TEST_F(HelpTest, TheShippedPagesCoverEveryContext) {
    // An empty base must still find the source tree's docs/help, as the assertion message states.
    const std::string folder = FindHelpFolder(DefaultHelpFolders(""));
    ASSERT_FALSE(folder.empty()) << "docs/help is missing from the source tree";
    for (const HelpTopic& topic : HelpTopics())
        EXPECT_TRUE(std::filesystem::is_regular_file(folder + topic.page)) << topic.page;
    EXPECT_EQ(HelpTopicOf(450).page, std::string("histogram.html"));
    // An unknown context falls back to the topic whose context is 0.
    EXPECT_EQ(HelpTopicOf(12345).context, 0);
}

TEST_F(HelpTest, AboutNamesTheVersionAndEveryLibraryWithItsLicence) {
    const std::string about = AboutText("6.4.2");
    // rfind at position 0 tests that the text starts with the program line. The argument only
    // fills in the Qt version checked below.
    EXPECT_EQ(about.rfind("Lumora 6.71\n", 0), 0u);
    for (const char* part : {"Qt 6.4.2 - GNU Lesser General Public License", "libjpeg-turbo ",
                             "IJG License", "libpng 1.", "libtiff 4.", "zlib 1.", "zlib License"})
        EXPECT_NE(about.find(part), std::string::npos) << part << "\n" << about;
}

} // namespace
} // namespace lumora
