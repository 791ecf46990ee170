#pragma once
// URLs as a browser reads them (the WHATWG URL standard): surrounding spaces and controls dropped,
// tabs and line breaks removed, backslashes as slashes, spaces and other bytes a URL cannot hold
// percent-encoded, "." and ".." segments resolved, hosts lower-cased or turned into their ASCII
// (IDNA) form, IPv4 numbers in any of their spellings written out, a default port dropped.
//
//   parse_web_url(" http://Example.com/a b/../c?q=1 2 ")  ->  "http://example.com/c?q=1%202"
//   parse_web_url("example.com")                           ->  error "relative URL without a base"
#include <expected>
#include <string>
#include <string_view>

namespace zorv::platform {

// The URL written out as the standard serializes it. Only http and https URLs are taken apart; a URL
// of another scheme comes back as given (its caller refuses it). An error names why the standard
// refuses the text: "relative URL without a base", "empty host", "invalid port number", "invalid IPv4
// address", "invalid IPv6 address", "invalid international domain name", "invalid domain character".
std::expected<std::string, std::string> parse_web_url(std::string_view text);

}  // namespace zorv::platform
