#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace Platform {

// Waits for the one redirect that ends a sign-in in the user's browser (OAuth for native apps,
// RFC 8252 section 7.3): listens on 127.0.0.1 only, on a port the system picks, for a GET of
// one path. Other paths get 404 and are not the answer. The first request of the path is the
// answer: its query goes to `answer`, whose text is shown in the browser, and the listener
// stops taking connections. Dropping the listener stops it too; `answer` is not called then.
// Main thread only.
class LoopbackRedirectListener {
public:
    using Query = std::map<std::string, std::string>;
    // The page text the browser shows for the answer.
    using Answer = std::function<std::string(const Query& query)>;

    // nullptr (logged) when no port could be opened.
    static std::unique_ptr<LoopbackRedirectListener> start(std::string path, Answer answer);
    ~LoopbackRedirectListener();
    LoopbackRedirectListener(const LoopbackRedirectListener&) = delete;
    LoopbackRedirectListener& operator=(const LoopbackRedirectListener&) = delete;

    // "http://127.0.0.1:<port><path>"
    const std::string& redirectURI() const { return redirectURI_; }

    // The decoded parameters of a query ("a=1&b=x%20y"; "+" is a space); a name given twice
    // keeps its first value, and a pair with a broken escape is left out.
    static Query parseQuery(const std::string& query);

    struct State;

private:
    LoopbackRedirectListener() = default;
    std::shared_ptr<State> state_;
    std::string redirectURI_;
};

} // namespace Platform
