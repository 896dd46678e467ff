// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/importers/ConnectionImport.h"

#include <fcntl.h>
#include <plist/plist.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>

#include "core/importers/ImportText.h"
#include "core/importers/TextPropertyList.h"
#include "core/records/StoreError.h"
#include "core/util/ReadFileBytes.h"
#include "core/util/Utf8.h"

namespace brivane {
namespace fs = std::filesystem;
using importers::asciiLower;
using importers::parseInteger;
using importers::splitLines;
using importers::trim;

namespace {

// Key and value of each setting line; a later line with the same key wins.
using Fields = std::map<std::string, std::string_view, std::less<>>;

// Returns a view into the text the reader was given, so the result stays valid only while that
// text does.
std::optional<std::string_view> lookup(const Fields& fields, std::string_view key) {
    auto it = fields.find(key);
    if (it == fields.end()) return std::nullopt;
    return it->second;
}


// The parts of a URL that a Screen Sharing location needs. Characters outside the URL grammar
// are tolerated, as lenient parsers do; a malformed port or bracketed host is not.
struct UrlParts {
    std::string host;  // percent-decoded, brackets of an IPv6 literal dropped; empty when none
    // Absent when the URL gives no port, or an empty one after the colon; vncloc then uses the VNC
    // default port.
    std::optional<std::int64_t> port;
    std::string user;  // percent-decoded
};

// A scheme must begin with an ASCII letter and go on with letters, digits, '+', '-' or '.'. Any
// other text before the colon means the colon is not a scheme separator.
bool isSchemeStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isSchemeChar(char c) { return isSchemeStart(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

// Gives 0 to 15 for a hex digit of either case and -1 for any other character, which callers test
// with >= 0.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Nothing when the decoded bytes are not UTF-8: such a component reads as absent.
std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' is decoded only when two hex digits follow it; otherwise it is kept as written. So
        // "%41" becomes 'A' and "100%" stays unchanged.
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    // The check runs after decoding because escapes can produce bytes that do not form UTF-8, such
    // as "%FF" on its own.
    if (!isValidUtf8(out)) return std::nullopt;
    return out;
}

// Checks the text between brackets. A literal starting with 'v' needs only a dot. Any other
// literal needs a colon, and the part before any '%' may hold only hex digits, colons and dots. So
// "::1" passes and "example" fails.
bool isIpLiteral(std::string_view text) {
    if (text.empty()) return false;
    if (text.front() == 'v' || text.front() == 'V') return text.find('.') != std::string_view::npos;
    if (text.find(':') == std::string_view::npos) return false;
    // An IPv6 address, optionally with a zone ("%25" and a name).
    const std::string_view address = text.substr(0, text.find('%'));
    return std::all_of(address.begin(), address.end(), [](char c) { return hexValue(c) >= 0 || c == ':' || c == '.'; });
}

// With no "//" authority this returns parts with an empty host, not nothing. It returns nothing
// only for a malformed bracketed host or port.
std::optional<UrlParts> parseUrl(std::string_view url) {
    std::string_view rest = url;
    const std::size_t colon = url.find(':');
    if (colon != std::string_view::npos && colon > 0 && colon < url.find_first_of("/?#") && isSchemeStart(url[0]) &&
        std::all_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(colon), isSchemeChar))
        rest = url.substr(colon + 1);

    UrlParts parts;
    if (!rest.starts_with("//")) return parts;  // no authority, so no host
    rest.remove_prefix(2);
    // The authority ends at the first path, query or fragment character, or at the end of the
    // text.
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));

    std::string_view hostPort = authority;
    // The last '@' splits off the user information, so an '@' inside the name stays in it:
    // "a@b@host" gives user "a@b". Only the part before the user's first ':' is kept, which drops
    // any password. A user that fails to decode reads as empty.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view userInfo = authority.substr(0, at);
        parts.user = percentDecode(userInfo.substr(0, userInfo.find(':'))).value_or("");
        hostPort = authority.substr(at + 1);
    }

    std::string_view port;
    // A bracketed host must close, must hold an IP literal, and may be followed only by nothing or
    // by ':' and a port. "[::1]x" fails.
    if (hostPort.starts_with('[')) {
        const std::size_t close = hostPort.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view literal = hostPort.substr(1, close - 1);
        if (!isIpLiteral(literal)) return std::nullopt;
        const std::string_view after = hostPort.substr(close + 1);
        if (!after.empty() && after.front() != ':') return std::nullopt;
        if (!after.empty()) port = after.substr(1);
        // Decoding turns a zone's "%25" into '%', so "fe80::1%25en0" becomes "fe80::1%en0".
        parts.host = percentDecode(literal).value_or("");
    } else {
        const std::size_t portColon = hostPort.find(':');
        // Without brackets the first ':' starts the port. "h:1:2" therefore gives the port text
        // "1:2", which parseInteger rejects, and the whole URL fails.
        if (portColon != std::string_view::npos) port = hostPort.substr(portColon + 1);
        parts.host = percentDecode(hostPort.substr(0, portColon)).value_or("");
    }
    if (!port.empty()) {
        // A sign is refused here even though parseInteger would accept one.
        if (port.front() == '+' || port.front() == '-') return std::nullopt;
        parts.port = parseInteger(port);
        if (!parts.port) return std::nullopt;
    }
    return parts;
}

}  // namespace

ConnectionImport::Found ConnectionImport::read(const fs::path& path) {
    const std::string bytes = readFileBytes(path);
    const std::string name = path.stem().string();
    // The extension is lowercased and its dot removed, while the stem names the result. So
    // "Office.RDP" is read as .rdp and named "Office". A .vncloc file gets raw bytes because a
    // property list may be binary; the other readers get decoded text.
    std::string extension = asciiLower(path.extension().string());
    if (!extension.empty()) extension.erase(0, 1);  // the dot

    std::optional<Found> found;
    if (extension == "vncloc")
        found = vncloc(bytes, name);
    else if (extension == "rdp")
        found = rdp(importers::decodeFileText(bytes), name);
    else
        found = vnc(importers::decodeFileText(bytes), name);

    // A result with an empty host is treated like no result, so every failure of a reader ends in
    // the same message.
    if (!found || found->host.empty())
        throw StoreError(path.filename().string() + " has no computer address in it.");
    return *found;
}

std::optional<ConnectionImport::Found> ConnectionImport::rdp(std::string_view text, const std::string& name) {
    // Lines read "key:type:value"; the value may hold further colons.
    Fields fields;
    // A line such as "full address:s:host:3390" gives the key "full address" and the value
    // "host:3390". Lines with fewer than two colons are skipped.
    for (std::string_view line : splitLines(text)) {
        const std::size_t first = line.find(':');
        if (first == std::string_view::npos) continue;
        const std::size_t second = line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        // Keys are trimmed and lowercased, so their case and padding may vary. Values are views
        // into `text`, which outlives `fields`.
        fields[asciiLower(trim(line.substr(0, first)))] = trim(line.substr(second + 1));
    }

    auto address = lookup(fields, "full address");
    // The alternate address is used only when "full address" is absent, not when it is present but
    // empty.
    if (!address) address = lookup(fields, "alternate full address");
    if (!address || address->empty()) return std::nullopt;

    auto [host, port] = splitHostPort(*address, -1);
    // -1 marks "no port in the address". A port below 1 taken from the address is also replaced:
    // first by the RDP default, then by a "server port" line that parses. So "host:0" together
    // with "server port:i:3390" gives 3390.
    if (port < 1) {
        port = defaultPort(Proto::rdp);
        if (auto serverPort = lookup(fields, "server port"))
            if (auto parsed = parseInteger(*serverPort)) port = *parsed;
    }

    std::string username(lookup(fields, "username").value_or(""));
    std::string domain;
    if (const std::size_t slash = username.find('\\'); slash != std::string::npos) {
        domain = username.substr(0, slash);
        username.erase(0, slash + 1);
    }
    if (auto explicitDomain = lookup(fields, "domain"); explicitDomain && !explicitDomain->empty())
        domain = *explicitDomain;
    if (domain == ".") domain.clear();  // ".\user" is a local account

    return Found{name, Proto::rdp, std::move(host), port, std::move(username), std::move(domain)};
}

std::optional<ConnectionImport::Found> ConnectionImport::vnc(std::string_view text, const std::string& name) {
    // "key=value" lines in the styles of several viewers; section headers have no "=".
    Fields fields;
    for (std::string_view line : splitLines(text)) {
        // Each line is split at its first '=', so a value may itself contain '='.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        fields[asciiLower(trim(line.substr(0, equals)))] = trim(line.substr(equals + 1));
    }

    std::optional<std::string_view> server;
    // The first key present wins even if its value is empty, and an empty value then gives no
    // result.
    for (std::string_view key : {"host", "servername", "server"})
        if ((server = lookup(fields, key))) break;
    if (!server || server->empty()) return std::nullopt;

    auto [host, port] = vncAddress(*server);
    // A "port" line of 1 or more overrides the port taken from the server text; a smaller or
    // unparsable value is ignored.
    if (auto portField = lookup(fields, "port"))
        if (auto parsed = parseInteger(*portField); parsed && *parsed >= 1) port = *parsed;

    // "username" takes precedence over "user".
    std::optional<std::string_view> username = lookup(fields, "username");
    if (!username) username = lookup(fields, "user");

    // The host is trimmed again because splitting a server text such as "name :1" at the colon
    // leaves a space before it.
    return Found{name, Proto::vnc, std::string(trim(host)), port, std::string(username.value_or("")), ""};
}

std::optional<ConnectionImport::Found> ConnectionImport::vncloc(std::string_view bytes, const std::string& name) {
    // Empty input is refused at once. The library takes a 32-bit length, so larger input cannot be
    // passed to it.
    if (bytes.empty() || bytes.size() > UINT32_MAX) return std::nullopt;
    plist_t parsed = nullptr;
    // Success is judged by whether `parsed` was set: when no tree comes back, the bytes go to the
    // text-style reader below.
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &parsed);
    // Owning the tree frees it on every return. The URL text is copied out before that happens,
    // because the string pointer belongs to the tree.
    const std::unique_ptr<void, decltype(&plist_free)> root(parsed, &plist_free);
    std::string urlText;
    if (root) {
        // A tree that is not a dictionary, or that lacks a string "URL", gives no result and does
        // not fall back to the text reader.
        if (plist_get_node_type(root.get()) != PLIST_DICT) return std::nullopt;
        plist_t urlNode = plist_dict_get_item(root.get(), "URL");
        if (!urlNode || plist_get_node_type(urlNode) != PLIST_STRING) return std::nullopt;
        std::uint64_t length = 0;
        const char* text = plist_get_string_ptr(urlNode, &length);
        if (!text) return std::nullopt;
        urlText.assign(text, static_cast<std::size_t>(length));
    } else {
        // Binary and XML are the library's; the older text style is ours.
        const auto members = importers::textPropertyListStrings(importers::decodeFileText(bytes));
        if (!members) return std::nullopt;
        const auto it = members->find("URL");
        if (it == members->end()) return std::nullopt;
        urlText = it->second;
    }

    // Any scheme will do: only the host, port and user are taken.
    auto url = parseUrl(urlText);
    // A URL without a "//host" part parses, but its host is empty, so it is refused here.
    if (!url || url->host.empty()) return std::nullopt;
    const std::int64_t port = url->port.value_or(defaultPort(Proto::vnc));
    return Found{name, Proto::vnc, std::move(url->host), port, std::move(url->user), ""};
}

std::pair<std::string, std::int64_t> ConnectionImport::splitHostPort(std::string_view address,
                                                                     std::int64_t defaultPort) {
    // "[::1]:3390" gives "::1" and 3390, while "[::1]" and "[::1]:x" keep `defaultPort`. An
    // unclosed '[' falls through, and the whole text becomes the host.
    if (address.starts_with('[')) {
        if (const std::size_t close = address.find(']'); close != std::string_view::npos) {
            const std::string_view after = address.substr(close + 1);
            std::int64_t port = defaultPort;
            if (after.size() > 1 && after.front() == ':')
                if (auto parsed = parseInteger(after.substr(1))) port = *parsed;
            return {std::string(address.substr(1, close - 1)), port};
        }
    }
    // A bare IPv6 address has several colons and keeps the default port.
    if (std::count(address.begin(), address.end(), ':') == 1) {
        const std::size_t colon = address.find(':');
        if (auto parsed = parseInteger(address.substr(colon + 1)))
            return {std::string(address.substr(0, colon)), *parsed};
    }
    return {std::string(address), defaultPort};
}

std::pair<std::string, std::int64_t> ConnectionImport::vncAddress(std::string_view server) {
    const std::int64_t basePort = defaultPort(Proto::vnc);
    // A "::" is tried first, so "host::5901" means port 5901. If the text after "::" is not a
    // number, the rules below run instead.
    if (const std::size_t doubleColon = server.find("::"); doubleColon != std::string_view::npos)
        if (auto parsed = parseInteger(server.substr(doubleColon + 2)))
            return {std::string(server.substr(0, doubleColon)), *parsed};
    // A single colon outside brackets introduces a display number: "host:1" becomes the default
    // port plus 1, while "host:5901" stays 5901.
    if (!server.starts_with('[') && std::count(server.begin(), server.end(), ':') == 1) {
        const std::size_t colon = server.find(':');
        if (auto parsed = parseInteger(server.substr(colon + 1))) {
            // Viewers write small numbers as display numbers and larger ones as ports.
            // Viewers write small numbers as display numbers and larger ones as ports.
            return {std::string(server.substr(0, colon)), *parsed > 99 ? *parsed : basePort + *parsed};
        }
    }
    // Otherwise the brackets are stripped from both ends, so "[::1]" gives "::1". A text made only
    // of brackets gives an empty host, which read turns into its error.
    const std::size_t first = server.find_first_not_of("[]");
    if (first == std::string_view::npos) return {std::string(), basePort};
    const std::size_t last = server.find_last_not_of("[]");
    return {std::string(server.substr(first, last - first + 1)), basePort};
}

}  // namespace brivane
