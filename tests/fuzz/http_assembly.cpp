// What the HTTP plugin assembles from the page's values before a request goes out, and the text
// it makes of an answer: header fields, multipart/form-data bodies, form-urlencoded bodies, and
// a response body read by its Content-Type's charset.
//
// Input: a list of operations (see the switch below), each reading its own values.
//
// Properties: a header is refused exactly when it could be read differently on the wire; a
// multipart body is as long as it says, reads the same after a rewind whatever the reader's
// buffer size, and parses back into its parts with every value intact and no name able to end
// its header; a form-urlencoded body holds only its escapes and separators and decodes back to
// every key and value; response text is UTF-8.

#include "FormURLEncoding.hpp"
#include "FuzzSupport.hpp"
#include "Platform/HttpBodies.hpp"
#include "Platform/Text.hpp"
#include "ResponseText.hpp"

#include <algorithm>
#include <glib.h>
#include <map>

using Platform::Bytes;
using Platform::JsonValue;

namespace {

constexpr std::string_view kBoundary = "Boundary+0123ABCD4567EF89";

bool hasAny(std::string_view text, std::string_view characters) {
    return text.find_first_of(characters) != std::string_view::npos;
}

void checkHeader(const std::string& name, const std::string& value) {
    const std::string_view breaks("\r\n\0", 3);
    const bool sound = !name.empty() && !hasAny(name, breaks) && !hasAny(name, ": \t") &&
                       !hasAny(value, breaks);
    FuzzSupport::check(!Platform::invalidHeaderReason(name, value).has_value() == sound,
                       "a header was judged against the rule", name + ": " + value);
}

struct Part {
    std::string name;
    std::optional<std::string> fileName;
    std::string mimeType;
    std::string value;
};

Bytes readAll(Platform::MultipartBodySource& body, std::size_t bufferSize) {
    Bytes all;
    std::vector<std::uint8_t> buffer(bufferSize);
    while (true) {
        const auto count = body.read(buffer);
        FuzzSupport::check(count.has_value(), "a multipart body failed to read");
        if (*count == 0)
            return all;
        all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*count));
    }
}

bool isQuotedName(std::string_view text) {
    return !hasAny(text, std::string_view("\"\r\n\0", 4));
}

// Checks one part's head and value as read back from the body.
void checkPart(std::string_view head, std::string_view value, const Part& part,
               std::string_view body) {
    const std::string disposition =
        "Content-Disposition: form-data; name=\"" +
        Platform::MultipartBodySource::escapedName(part.name) + "\"" +
        (part.fileName
             ? "; filename=\"" + Platform::MultipartBodySource::escapedName(*part.fileName) + "\""
             : "");
    const bool typed = part.fileName && !part.mimeType.empty() &&
                       !hasAny(part.mimeType, std::string_view("\r\n\0", 3));
    const std::string expectedHead =
        disposition + (typed ? "\r\nContent-Type: " + part.mimeType : std::string());
    FuzzSupport::check(head == expectedHead, "a part's head is not what it names", body);
    FuzzSupport::check(isQuotedName(Platform::MultipartBodySource::escapedName(part.name)) &&
                           (!part.fileName ||
                            isQuotedName(Platform::MultipartBodySource::escapedName(*part.fileName))),
                       "a name can end its quoted string", body);
    FuzzSupport::check(value == part.value, "a part's value did not come through", body);
}

void checkMultipart(const std::vector<Part>& parts, std::size_t firstBuffer,
                    std::size_t secondBuffer) {
    Platform::MultipartBodySource body{std::string(kBoundary)};
    for (const auto& part : parts) {
        const Bytes bytes(part.value.begin(), part.value.end());
        if (part.fileName)
            body.addFileBytes(part.name, *part.fileName, part.mimeType, bytes);
        else
            body.addField(part.name, bytes);
    }
    FuzzSupport::check(body.contentType() ==
                           "multipart/form-data; boundary=" + std::string(kBoundary),
                       "the content type does not carry the boundary");
    const std::int64_t announced = body.size();
    const Bytes first = readAll(body, firstBuffer);
    FuzzSupport::check(static_cast<std::int64_t>(first.size()) == announced && body.size() == announced,
                       "a multipart body is not as long as it says");
    FuzzSupport::check(body.rewind() && readAll(body, secondBuffer) == first,
                       "a rewound multipart body reads differently");

    // A value holding the delimiter cannot be told apart; the real boundary is random.
    const std::string delimiter = "\r\n--" + std::string(kBoundary);
    const std::string opening = "--" + std::string(kBoundary);
    if (std::any_of(parts.begin(), parts.end(),
                    [&](const Part& part) { return Platform::contains(part.value, opening); }))
        return;
    const std::string text(first.begin(), first.end());
    std::string_view rest = text;
    FuzzSupport::check(rest.starts_with(opening), "a multipart body does not open with its boundary",
                       text);
    rest.remove_prefix(opening.size());
    for (const auto& part : parts) {
        FuzzSupport::check(rest.starts_with("\r\n"), "a part does not start on its own line", text);
        rest.remove_prefix(2);
        const auto headEnd = rest.find("\r\n\r\n");
        FuzzSupport::check(headEnd != std::string_view::npos, "a part's head does not end", text);
        const std::string_view head = rest.substr(0, headEnd);
        rest.remove_prefix(headEnd + 4);
        const auto valueEnd = rest.find(delimiter);
        FuzzSupport::check(valueEnd != std::string_view::npos, "a part's value does not end", text);
        checkPart(head, rest.substr(0, valueEnd), part, text);
        rest.remove_prefix(valueEnd + delimiter.size());
    }
    FuzzSupport::check(rest == "--\r\n", "a multipart body does not close as it should", text);
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = g_ascii_xdigit_value(text[i + 1]);
        const int low = g_ascii_xdigit_value(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}

void checkForm(const JsonValue& parameters) {
    const std::string text = formURLEncoded(parameters);
    for (const char c : text)
        FuzzSupport::check(g_ascii_isalnum(c) || Platform::contains("-._~/?%&=", std::string(1, c)),
                           "a form body holds a character that is not escaped", text);
    if (!parameters.is_object())
        return;
    // A flat form of texts, booleans and nulls reads back whole, keys in ascending order.
    std::map<std::string, std::optional<std::string>> expected;
    for (const auto& [key, value] : parameters.items()) {
        if (value.is_string())
            expected[key] = value.get<std::string>();
        else if (value.is_boolean())
            expected[key] = value.get<bool>() ? "1" : "0";
        else if (value.is_null())
            expected[key] = std::nullopt;
        else
            return;
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> pairs;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::string_view pair = rest.substr(0, rest.find('&'));
        rest.remove_prefix(std::min(rest.size(), pair.size() + 1));
        const auto equals = pair.find('=');
        const auto key = percentDecoded(pair.substr(0, equals));
        const auto value = equals == std::string_view::npos
                               ? std::optional<std::string>()
                               : percentDecoded(pair.substr(equals + 1));
        FuzzSupport::check(key && (equals == std::string_view::npos || value),
                           "a form pair does not decode", text);
        pairs.emplace_back(*key, value);
    }
    const std::vector<std::pair<std::string, std::optional<std::string>>> ordered(expected.begin(),
                                                                                 expected.end());
    // An empty body holds no pairs, and a form whose one pair is an empty key without a value
    // writes nothing: there is no body that reads as that pair alone.
    const bool writesNothing =
        ordered.size() == 1 && ordered.front().first.empty() && !ordered.front().second;
    FuzzSupport::check(pairs == ordered || (writesNothing && text.empty()),
                       "a form body does not decode back to its values", text);
}

void checkResponseText(const std::string& contentType, const std::string& body) {
    const auto charset = ResponseText::charsetOf(contentType);
    const auto text = ResponseText::decode(Bytes(body.begin(), body.end()), charset);
    if (text)
        FuzzSupport::check(Platform::validUTF8(*text) == *text, "response text is not UTF-8",
                           contentType);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzSupport::prepare();
    FuzzSupport::FuzzInput input(data, size);
    // The engine reads bodies in pieces of its own size; two sizes must read alike.
    const std::size_t firstBuffer = 1 + input.byte() * 16;
    const std::size_t secondBuffer = 1 + input.byte();
    std::vector<Part> parts;
    while (!input.empty()) {
        switch (input.byte() % 5) {
        case 0: {
            const std::string name = input.text();
            checkHeader(name, input.text());
            break;
        }
        case 1: {
            const std::string name = input.text();
            parts.push_back({name, std::nullopt, {}, input.text()});
            break;
        }
        case 2: {
            const std::string name = input.text();
            const std::string fileName = input.text();
            const std::string mimeType = input.text();
            parts.push_back({name, fileName, mimeType, input.text()});
            break;
        }
        case 3:
            checkForm(FuzzSupport::arbitraryValue(input));
            break;
        case 4: {
            const std::string contentType = input.text();
            checkResponseText(contentType, input.text());
            break;
        }
        }
    }
    checkMultipart(parts, firstBuffer, secondBuffer);
    return 0;
}
