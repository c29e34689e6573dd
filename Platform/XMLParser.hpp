#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace Platform {

using XMLAttributes = std::unordered_map<std::string, std::string>;

// Receives the events of one parse, in document order, on the parsing thread.
class XMLParserDelegate {
public:
    virtual ~XMLParserDelegate() = default;

    // Names arrive as written: namespaces are not processed, so "w:feature" stays "w:feature".
    virtual void didStartElement(const std::string& name, const XMLAttributes& attributes) = 0;
    virtual void didEndElement(const std::string& name) { (void)name; }
    // A piece of an element's text; one text may arrive in several pieces.
    virtual void foundCharacters(std::string_view text) { (void)text; }
    // The document is not well-formed (or could not be read to its end) at this line and
    // column, both counted from 1 in characters. No event follows.
    virtual void parseErrorOccurred(long line, long column) = 0;
};

enum class XMLParseOutcome {
    Parsed,        // every event of a well-formed document was delivered
    NotWellFormed, // the delegate was told through parseErrorOccurred
    CouldNotStart, // nothing was delivered; "Failed to initialize XML parser." was logged
};

// Event-driven XML reading on expat. External entities are never loaded and entity expansion
// is held by expat's amplification guard, so a hostile document ends as NotWellFormed instead
// of exhausting memory. Files are read in chunks: memory does not grow with the file's size.
// An exception thrown by the delegate stops the parse and propagates to the caller of parse*.
class XMLParser {
public:
    explicit XMLParser(XMLParserDelegate& delegate) : delegate_(delegate) {}

    // CouldNotStart when the path is not a readable regular file.
    XMLParseOutcome parseFile(const std::string& path);
    XMLParseOutcome parseText(std::string_view document);

private:
    XMLParserDelegate& delegate_;
};

} // namespace Platform
