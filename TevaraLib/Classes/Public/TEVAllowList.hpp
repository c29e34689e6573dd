#pragma once

#include "Platform/URL.hpp"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// One allow-list entry compiled into anchored expressions over a URL's scheme, host, explicit
// port and decoded path; an absent part matches anything. Immutable once built, so safe to
// match from any thread.
class TEVAllowListPattern {
public:
    // The expression text for one part: every character stands for itself; with wildcards each
    // "*" matches any run of characters and a trailing "/*" also matches nothing at all.
    static std::string regexFromPattern(std::string_view pattern, bool allowWildcards);

    TEVAllowListPattern(const std::optional<std::string>& scheme,
                        const std::optional<std::string>& host,
                        const std::optional<std::string>& port,
                        const std::optional<std::string>& path);

    bool matches(const Platform::URL& url) const;

private:
    // A compiled expression; one that failed to compile or runs past its matching budget
    // matches nothing.
    class Expression;

    std::shared_ptr<const Expression> scheme_;
    std::shared_ptr<const Expression> host_;
    std::optional<int> port_;
    std::shared_ptr<const Expression> path_;
};

// Decides whether a URL matches a list of entries such as "https://*.example.com/app/*",
// "tel:*" or "*". Built on the main thread and only read afterwards; matching keeps no state,
// so concurrent readers are safe.
class TEVAllowList {
public:
    explicit TEVAllowList(const std::vector<std::string>& entries);

    void addAllowListEntry(std::string_view entry);

    bool schemeIsAllowed(std::string_view scheme) const;
    bool URLIsAllowed(const Platform::URL& url) const { return URLIsAllowed(url, true); }
    bool URLIsAllowed(const Platform::URL& url, bool logFailure) const;
    std::string errorStringForURL(const Platform::URL& url) const;

    // Four parts separated by ".", each "*" or a decimal number from 0 to 255.
    static bool isIPv4Address(std::string_view text);

    // Absent once a "*" entry was added: every URL is allowed.
    const std::optional<std::vector<TEVAllowListPattern>>& allowList() const { return allowList_; }
    // Schemes besides http, https, ftp and ftps that may pass; absent means every scheme.
    const std::optional<std::set<std::string>>& permittedSchemes() const {
        return permittedSchemes_;
    }
    // "%@" stands for the URL's absolute text.
    const std::string& allowListRejectionFormatString() const { return rejectionFormat_; }
    void setAllowListRejectionFormatString(std::string format) {
        rejectionFormat_ = std::move(format);
    }

private:
    std::optional<std::vector<TEVAllowListPattern>> allowList_;
    std::optional<std::set<std::string>> permittedSchemes_;
    std::string rejectionFormat_;
};
