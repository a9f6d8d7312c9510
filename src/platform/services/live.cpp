/*
 * Turns the text of a broker address into a checked BrokerUrl and writes one back in two forms.
 * parseBrokerUrl cuts the text from the outside in: scheme, path, login, then host and port, and
 * stops at the first fault with a message in problem. From the result, shown() makes a form
 * without the password, and libraryUri() one without any login but with the port spelled out.
 */
#include "platform/services/live.h"

#include <cctype>
#include <charconv>

namespace platform {

namespace {

// Expects a scheme already checked and in lower case, since whatever is not matched falls through
// to 443.
int defaultPort(const std::string& scheme) {
  if (scheme == "mqtt") return 1883;
  if (scheme == "mqtts") return 8883;
  if (scheme == "ws") return 80;
  return 443;  // wss
}

}  // namespace

// The port appears only if the address had one, even when it equals the default. A colon in the
// host means an IPv6 address, whose brackets were taken off in parsing and are put back here.
std::string BrokerUrl::shown() const {
  std::string s = scheme + "://";
  if (!user.empty()) s += user + "@";
  s += host.find(':') != std::string::npos ? "[" + host + "]" : host;
  if (portWritten) s += ":" + std::to_string(port);
  return s + path;
}

// The mqtt schemes are renamed to tcp and ssl, the WebSocket ones stay. So mqtt with host h and no
// written port gives tcp, h and 1883, with no path; a WebSocket address without a path gets "/".
std::string BrokerUrl::libraryUri() const {
  std::string s = scheme == "mqtt" ? "tcp" : scheme == "mqtts" ? "ssl" : scheme;
  s += "://";
  s += host.find(':') != std::string::npos ? "[" + host + "]" : host;
  s += ":" + std::to_string(port);
  if (webSocket()) s += path.empty() ? "/" : path;
  return s;
}

std::optional<BrokerUrl> parseBrokerUrl(std::string_view text, bool native, std::string& problem) {
  constexpr std::size_t kMaxLength = 512;
  if (text.empty()) {
    problem = "no address";
    return std::nullopt;
  }
  if (text.size() > kMaxLength) {
    problem = "the address is too long";
    return std::nullopt;
  }
  // Read as unsigned, so bytes from 0x80 up count as large values and are refused instead of
  // turning negative.
  for (unsigned char c : text)
    if (c <= 0x20 || c >= 0x7f) {
      problem = "the address has blanks, control or non-ASCII characters";
      return std::nullopt;
    }
  BrokerUrl url;
  std::size_t colon = text.find("://");
  if (colon == std::string_view::npos) {
    problem = "the address has no scheme";
    return std::nullopt;
  }
  for (char c : text.substr(0, colon)) url.scheme += char(std::tolower((unsigned char)c));
  const bool allowed = url.scheme == "ws" || url.scheme == "wss" ||
                       (native && (url.scheme == "mqtt" || url.scheme == "mqtts"));
  if (!allowed) {
    problem = native ? "the scheme must be mqtt://, mqtts://, ws:// or wss://" : "the scheme must be ws:// or wss://";
    return std::nullopt;
  }
  std::string_view rest = text.substr(colon + 3);
  // The login, host and port end at the first of these characters, so a password holding one of
  // them unescaped is cut there.
  std::size_t slash = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, slash);
  std::string_view tail = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  if (!tail.empty()) {
    // A lone "/" after an mqtt address is accepted and dropped.
    if (!url.webSocket() && tail != "/") {
      problem = "an mqtt address has no path";
      return std::nullopt;
    }
    if (tail.find_first_of("?#") != std::string_view::npos) {
      problem = "the address may not carry a query or fragment";
      return std::nullopt;
    }
    if (url.webSocket()) url.path = std::string(tail);
  }
  // The last @ ends the login and the first colon splits it, so a password may contain both:
  // u:p@q@h gives user u, password p@q and host h.
  if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    std::string_view login = authority.substr(0, at);
    authority = authority.substr(at + 1);
    std::size_t sep = login.find(':');
    url.user = std::string(login.substr(0, sep));
    if (sep != std::string_view::npos) url.password = std::string(login.substr(sep + 1));
    if (url.user.empty()) {
      problem = "the login has no user name";
      return std::nullopt;
    }
  }
  std::string_view portText;
  if (!authority.empty() && authority.front() == '[') {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) {
      problem = "the host's bracket is not closed";
      return std::nullopt;
    }
    url.host = std::string(authority.substr(1, close - 1));
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') {
        problem = "the host is followed by something else than a port";
        return std::nullopt;
      }
      portText = after.substr(1);
      // An empty portText means that no port was written. A colon with nothing after it must fail
      // instead, and "x" makes the number parsing below refuse it.
      if (portText.empty()) portText = "x";
    }
  } else {
    std::size_t p = authority.rfind(':');
    url.host = std::string(authority.substr(0, p));
    if (p != std::string_view::npos) {
      portText = authority.substr(p + 1);
      if (portText.empty()) portText = "x";
    }
  }
  if (url.host.empty()) {
    problem = "the address has no host";
    return std::nullopt;
  }
  // The colon is allowed for IPv6 addresses, which arrive here without their brackets.
  for (char c : url.host)
    if (!(std::isalnum((unsigned char)c) || c == '.' || c == '-' || c == ':' || c == '_')) {
      problem = "the host has characters a host name cannot have";
      return std::nullopt;
    }
  url.port = defaultPort(url.scheme);
  if (!portText.empty()) {
    int port = 0;
    auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // The whole text must be used up: 80x stops at the x and is refused, 70000 fails the range,
    // and a number too large for int sets ec.
    if (ec != std::errc() || end != portText.data() + portText.size() || port < 1 || port > 65535) {
      problem = "the port must be a number from 1 to 65535";
      return std::nullopt;
    }
    url.port = port;
    url.portWritten = true;
  }
  return url;
}

}  // namespace platform
