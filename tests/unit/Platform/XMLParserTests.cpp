/*
 * Feeds documents to an event-driven XML parser, from a file or from memory, and compares the
 * callbacks with the expected sequence. The recording delegate turns start, end and error
 * callbacks into lines of text and collects character data separately. A parse ends as Parsed,
 * NotWellFormed or CouldNotStart, and a document that is not well formed also leaves an error line
 * as its last event. Tests that parse several documents in a loop use a fresh recorder for each,
 * so events never mix between rounds.
 */
#include "LogCapture.hpp"
#include "Platform/XMLParser.hpp"
#include "PrivateFolders.hpp"

#include <filesystem>
#include <fstream>
#include <glib.h>
#include <gtest/gtest.h>
#include <map>
#include <stdexcept>

namespace {

using Platform::XMLParseOutcome;

// Writes every event as one line, attributes sorted so the lines compare exactly.
class RecordingDelegate : public Platform::XMLParserDelegate {
public:
    std::vector<std::string> events;
    std::map<std::string, std::string> lastAttributes;
    // A start tag with this name makes the delegate throw, after the event has been recorded.
    std::string throwOnElement;
    std::string text; // every piece of element text, joined

    void didStartElement(const std::string& name,
                         const Platform::XMLAttributes& attributes) override {
        // Replaced at each start tag, so it holds the attributes of the latest element. The map
        // also does the sorting for the line built below.
        lastAttributes = {attributes.begin(), attributes.end()};
        std::string line = "start " + name;
        for (const auto& [key, value] : lastAttributes)
            line += " " + key + "=" + value;
        events.push_back(line);
        if (name == throwOnElement)
            throw std::runtime_error("stop at " + name);
    }
    void didEndElement(const std::string& name) override { events.push_back("end " + name); }
    // Character data may come in several pieces, split at points the document does not determine.
    // Joining them keeps the tests independent of the splits, which is also why text is left out
    // of the events.
    void foundCharacters(std::string_view piece) override { text += piece; }
    void parseErrorOccurred(long line, long column) override {
        events.push_back("error " + std::to_string(line) + ":" + std::to_string(column));
    }
};

class XMLParserTest : public ::testing::Test {
protected:
    // Returns the full path. The stream is closed within its statement, so the parser sees the
    // complete file, and a name used again is overwritten.
    std::string writeFile(const std::string& name, const std::string& contents) {
        const auto path = (folder_.path() / name).string();
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }

    TemporaryFolder folder_;
    RecordingDelegate delegate;
    LogCapture log;
};

TEST_F(XMLParserTest, DeliversElementsInDocumentOrderWithDecodedAttributesAndText) {
    const auto path = writeFile("a.xml", "<?xml version='1.0' encoding='UTF-8'?>\n"
                                         "<root xmlns='urn:x' xmlns:w='urn:w'>"
                                         "<item name='a&amp;b' value='&#x41;&lt;&quot;'/>"
                                         "<w:item Name='Ärger'>text<![CDATA[<no/>]]></w:item>"
                                         "<!-- <hidden/> --></root>");
    EXPECT_EQ(Platform::XMLParser(delegate).parseFile(path), XMLParseOutcome::Parsed);
    // Namespace declarations arrive as ordinary attributes and the w: prefix stays in the element
    // name. In the second element &#x41; is A, so the value reads A, less-than sign, quote.
    EXPECT_EQ(delegate.events,
              (std::vector<std::string>{"start root xmlns=urn:x xmlns:w=urn:w",
                                        "start item name=a&b value=A<\"", "end item",
                                        "start w:item Name=Ärger", "end w:item", "end root"}));
    // CDATA content counts as text and its markup stays literal, while the comment adds nothing.
    EXPECT_EQ(delegate.text, "text<no/>");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(XMLParserTest, DeclaredSingleByteEncodingArrivesAsUtf8) {
    const std::string latin1 = "<?xml version='1.0' encoding='ISO-8859-1'?><r v='caf\xE9'/>";
    EXPECT_EQ(Platform::XMLParser(delegate).parseText(latin1), XMLParseOutcome::Parsed);
    // The single byte E9 is é in ISO-8859-1 and becomes the two bytes C3 A9 in UTF-8.
    EXPECT_EQ(delegate.lastAttributes.at("v"), "caf\xC3\xA9");
}

// Line and column count from 1, the column in characters (é and tab are one each).
TEST_F(XMLParserTest, ReportsWhereTheDocumentStopsBeingWellFormedAndNothingAfter) {
    struct Case {
        std::string document;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"<widget>\n  <feature name='a'>\n  </widget><after/>", "error 3:5"},
        {"<widget>\n  <preference name='a' name='b'/>\n</widget>", "error 2:24"},
        {"<widget>\n  <content src='a'\n</widget>", "error 3:1"},
        {"<widget>\n\t<preference name='\xC3\xA9' value='x' & />\n</widget>", "error 2:33"},
        {"<widget/>\n<extra/>", "error 2:1"},
        {"<widget>\n", "error 2:1"},
        {"", "error 1:1"},
    };
    for (const auto& testCase : cases) {
        RecordingDelegate recorder;
        const auto path = writeFile("broken.xml", testCase.document);
        EXPECT_EQ(Platform::XMLParser(recorder).parseFile(path), XMLParseOutcome::NotWellFormed);
        // An assertion that ends the test, because back() on an empty vector is undefined.
        ASSERT_FALSE(recorder.events.empty());
        EXPECT_EQ(recorder.events.back(), testCase.error) << testCase.document;
        EXPECT_EQ(std::count_if(recorder.events.begin(), recorder.events.end(),
                                [](const std::string& e) { return e.starts_with("error"); }),
                  1);
        EXPECT_FALSE(std::count(recorder.events.begin(), recorder.events.end(), "start after"));
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(XMLParserTest, PathsThatAreNotReadableFilesCannotStart) {
    // The second path is the folder itself: it exists, but it cannot be read as a document.
    for (const auto& path : {(folder_.path() / "missing.xml").string(), folder_.path().string()}) {
        // Each round compares the whole log, so the message from the previous path has to go
        // first.
        log.clear();
        EXPECT_EQ(Platform::XMLParser(delegate).parseFile(path), XMLParseOutcome::CouldNotStart);
        EXPECT_EQ(log.lines(), std::vector<std::string>{"Failed to initialize XML parser."});
    }
    EXPECT_TRUE(delegate.events.empty());
}

TEST_F(XMLParserTest, ADelegateExceptionStopsTheParseAndReachesTheCaller) {
    delegate.throwOnElement = "b";
    const std::string document = "<a><b/><c/></a>";
    const auto path = writeFile("a.xml", document);
    EXPECT_THROW(Platform::XMLParser(delegate).parseFile(path), std::runtime_error);
    // Nothing follows the throwing element: no end of b, no c and no error event.
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"start a", "start b"}));

    // Both parses share the fixture's delegate, so the events of the file run are dropped before
    // the run from memory.
    delegate.events.clear();
    EXPECT_THROW(Platform::XMLParser(delegate).parseText(document), std::runtime_error);
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"start a", "start b"}));
}

// Documents far larger than one read, with elements and multi-byte characters that straddle
// the read boundaries, arrive intact from a file and from memory alike.
TEST_F(XMLParserTest, LargeDocumentsArriveIntactAcrossReadBoundaries) {
    // The value takes 100,000 bytes and starts at byte offset 11, so its two-byte characters begin
    // at odd offsets. Any even read boundary inside it therefore splits a character.
    std::string longValue;
    for (int i = 0; i < 50000; ++i)
        longValue += "\xC3\xA9";
    std::string document = "<r><big v='" + longValue + "'/>";
    const int items = 20000;
    for (int i = 0; i < items; ++i)
        document += "<p n='" + std::to_string(i) + "'/>";
    document += "</r>";
    // Guards the premise of the test: the document has about 369,000 bytes, more than four blocks
    // of 64 KiB.
    ASSERT_GT(document.size(), 4u * 64 * 1024);
    const auto path = writeFile("big.xml", document);

    for (const bool fromFile : {true, false}) {
        RecordingDelegate recorder;
        Platform::XMLParser parser(recorder);
        const auto outcome = fromFile ? parser.parseFile(path) : parser.parseText(document);
        EXPECT_EQ(outcome, XMLParseOutcome::Parsed);
        // The elements are r, big and the 20,000 p, each with a start and an end event: 40,004 in
        // all.
        ASSERT_EQ(recorder.events.size(), 2u * (items + 2));
        EXPECT_EQ(recorder.events[1], "start big v=" + longValue);
        // The list ends with the start of the last p, its end and the end of r, so that start is
        // third from last.
        EXPECT_EQ(recorder.events[recorder.events.size() - 3],
                  "start p n=" + std::to_string(items - 1));
    }
}

// Entity expansion is cut off by expat's amplification guard before it can eat memory.
TEST_F(XMLParserTest, EntityExpansionAttacksEndAsParseErrors) {
    // Each level refers ten times to the one below, so l9 would expand to a billion copies of l0.
    std::string laughs = "<!DOCTYPE r [<!ENTITY l0 'lollollollollollollollollollol'>";
    for (int level = 1; level <= 9; ++level)
        laughs += "<!ENTITY l" + std::to_string(level) + " '" + [&] {
            std::string refs;
            for (int i = 0; i < 10; ++i)
                refs += "&l" + std::to_string(level - 1) + ";";
            return refs;
        }() + "'>";
    laughs += "]>";
    // The flat variant has no nesting: 100,000 references to a 100,000-character entity would give
    // ten billion characters from a document of about 400 KB.
    const std::string quadraticEntity = std::string(100000, 'x');
    std::string quadratic = "<!DOCTYPE r [<!ENTITY q '" + quadraticEntity + "'>]><r>";
    for (int i = 0; i < 100000; ++i)
        quadratic += "&q;";
    quadratic += "</r>";

    for (const auto& document : {laughs + "<r>&l9;</r>", laughs + "<r v='&l9;'/>", quadratic}) {
        RecordingDelegate recorder;
        EXPECT_EQ(Platform::XMLParser(recorder).parseText(document),
                  XMLParseOutcome::NotWellFormed);
        ASSERT_FALSE(recorder.events.empty());
        // Events may come before the cut-off, such as the start of r, so only the last one is
        // checked.
        EXPECT_TRUE(recorder.events.back().starts_with("error ")) << recorder.events.back();
    }
}

TEST_F(XMLParserTest, ExternalEntitiesAreNeverLoaded) {
    // The target really exists, so the absence of its element from the events means it was not
    // loaded, not that it could not be found.
    const auto injected = writeFile("injected.xml", "<injected/>");
    const auto path =
        writeFile("a.xml", "<!DOCTYPE r [<!ENTITY x SYSTEM 'file://" + injected + "'>]><r>&x;</r>");
    EXPECT_EQ(Platform::XMLParser(delegate).parseFile(path), XMLParseOutcome::Parsed);
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"start r", "end r"}));
}

} // namespace
