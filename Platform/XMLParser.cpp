/*
 * Parses XML with expat, from a file or from memory, and passes elements and text to the delegate
 * while parsing runs. Both entry points create an ExpatSession, check that it started, and give
 * run() a function that supplies chunks of at most 64 KiB. Expat calls back into static functions,
 * which find their session through the user data pointer. The delegate is thus called on the
 * caller's stack, before the entry point returns.
 */
#include "XMLParser.hpp"

#include "Log.hpp"

#include <cstdio>
#include <exception>
#include <expat.h>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace Platform {

namespace {

// Small enough that expat's int lengths never overflow and a huge file never sits in memory.
constexpr size_t chunkSize = 64 * 1024;

XMLParseOutcome couldNotStart() {
    log("Failed to initialize XML parser.");
    return XMLParseOutcome::CouldNotStart;
}

// One expat parser feeding one delegate. Expat is C: nothing may unwind through it, so an
// exception from the delegate is parked, the parser is stopped, and it is rethrown on return.
class ExpatSession {
public:
    explicit ExpatSession(XMLParserDelegate& delegate)
        : parser_(XML_ParserCreate(nullptr), &XML_ParserFree), delegate_(delegate) {
        // Without a parser no handlers are set, and run() must not be called; callers ask
        // started() first.
        if (!parser_)
            return;
        // Expat keeps this raw pointer, so a session must stay at its address while it parses.
        XML_SetUserData(parser_.get(), this);
        XML_SetElementHandler(parser_.get(), &ExpatSession::startElement,
                              &ExpatSession::endElement);
        XML_SetCharacterDataHandler(parser_.get(), &ExpatSession::characterData);
    }

    bool started() const { return parser_ != nullptr; }

    // `nextChunk` yields the document piece by piece and an empty view at its end.
    template <typename NextChunk> XMLParseOutcome run(NextChunk nextChunk) {
        for (;;) {
            const std::string_view chunk = nextChunk();
            // The empty chunk is passed on too, since it tells expat that the input is over. A
            // text of 150,000 bytes goes in as 65,536, 65,536, 18,928 and 0 bytes; an empty
            // document goes straight to the final call and is not well-formed.
            const bool final = chunk.empty();
            const auto status =
                XML_Parse(parser_.get(), chunk.data(), static_cast<int>(chunk.size()), final);
            // Comes before the status check: a stopped parser also returns an error status, and
            // the delegate's exception would otherwise be reported as a syntax error.
            if (failure_)
                std::rethrow_exception(failure_);
            if (status != XML_STATUS_OK) {
                delegate_.parseErrorOccurred(
                    static_cast<long>(XML_GetCurrentLineNumber(parser_.get())),
                    static_cast<long>(XML_GetCurrentColumnNumber(parser_.get())) + 1);
                return XMLParseOutcome::NotWellFormed;
            }
            if (final)
                return XMLParseOutcome::Parsed;
        }
    }

private:
    template <typename Event> void deliver(Event&& event) {
        // Expat may still make a callback after being stopped, such as the end of an empty
        // element. Dropping it keeps the first exception and spares the delegate further calls.
        if (failure_)
            return;
        try {
            event();
        } catch (...) {
            failure_ = std::current_exception();
            XML_StopParser(parser_.get(), XML_FALSE);
        }
    }

    static void XMLCALL startElement(void* session, const XML_Char* name,
                                     const XML_Char** attributes) {
        auto& self = *static_cast<ExpatSession*>(session);
        self.deliver([&] {
            XMLAttributes map;
            // Names and values alternate up to a null name: a="1" b="2" arrives as a, 1, b, 2,
            // null.
            for (auto pair = attributes; pair[0]; pair += 2)
                map.emplace(pair[0], pair[1]);
            self.delegate_.didStartElement(name, map);
        });
    }

    static void XMLCALL endElement(void* session, const XML_Char* name) {
        auto& self = *static_cast<ExpatSession*>(session);
        self.deliver([&] { self.delegate_.didEndElement(name); });
    }

    static void XMLCALL characterData(void* session, const XML_Char* text, int length) {
        auto& self = *static_cast<ExpatSession*>(session);
        // The text has no terminating null, hence the length. One run of text can come in several
        // calls, as "a&amp;b" does, so a delegate has to join the pieces.
        self.deliver([&] {
            self.delegate_.foundCharacters(std::string_view(text, static_cast<size_t>(length)));
        });
    }

    std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser_;
    XMLParserDelegate& delegate_;
    std::exception_ptr failure_;
};

} // namespace

XMLParseOutcome XMLParser::parseFile(const std::string& path) {
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "rb"),
                                                            &std::fclose);
    struct stat info {};
    // The open file itself is examined, not the path again. A directory can be opened for reading
    // on Linux, so it is turned away here.
    if (!file || fstat(fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode))
        return couldNotStart();
    ExpatSession session(delegate_);
    if (!session.started())
        return couldNotStart();
    // A read error ends the input early; expat then reports where the document broke off.
    std::vector<char> buffer(chunkSize);
    // The buffer is reused for each chunk, which works because expat keeps its own copy of any
    // unfinished token.
    return session.run([&] {
        const size_t count = std::fread(buffer.data(), 1, buffer.size(), file.get());
        return std::string_view(buffer.data(), count);
    });
}

XMLParseOutcome XMLParser::parseText(std::string_view document) {
    ExpatSession session(delegate_);
    if (!session.started())
        return couldNotStart();
    return session.run([&] {
        // Only this function's own view shrinks, not the caller's text. Once it is used up, substr
        // gives the empty chunk that ends run().
        const std::string_view chunk = document.substr(0, chunkSize);
        document.remove_prefix(chunk.size());
        return chunk;
    });
}

} // namespace Platform
