// URLs read as browsers read them: what the URL standard writes out for each, and why it refuses others.
#include "platform/web_url.h"

#include <gtest/gtest.h>

namespace zorv::platform {
namespace {

TEST(WebUrl, HttpUrlsAreWrittenOutAsTheStandardDoes) {
  const std::pair<std::string, std::string> cases[] = {
      {" http://Example.COM/a b/../c?q=1 2#f g\n", "http://example.com/c?q=1%202#f%20g"},
      {"HTTP://example.com", "http://example.com/"},
      {"http://ex\tam\nple.com/x", "http://example.com/x"},
      {"https:example.com", "https://example.com/"},
      {"http:\\\\example.com\\a\\.\\b\\", "http://example.com/a/b/"},
      {"http://example.com:80/x", "http://example.com/x"},
      {"https://example.com:443?", "https://example.com/?"},
      {"http://example.com:08080", "http://example.com:8080/"},
      {"http://example.com:", "http://example.com/"},
      {"http://h/a/%2e%2E/b/./c/..", "http://h/b/"},
      {"http://h/\"<x>`{y}\"?'q' \"#\"`", "http://h/%22%3Cx%3E%60%7By%7D%22?%27q%27%20%22#%22%60"},
      {"http://h/\xC3\xA9?\xC3\xA9", "http://h/%C3%A9?%C3%A9"},
      {"http://us er:p@ss:w@host/", "http://us%20er:p%40ss%3Aw@host/"},
      {"http://:pw@host/", "http://:pw@host/"},
      {"http://@host/", "http://host/"},
      {"http://0x7f.1/", "http://127.0.0.1/"},
      {"http://2130706433/", "http://127.0.0.1/"},
      {"http://0177.0.0.1./", "http://127.0.0.1/"},
      {"http://1.2.3.4.example/", "http://1.2.3.4.example/"},
      {"http://[::1]:3000/", "http://[::1]:3000/"},
      {"http://[0:0:0:0:0:0:0:1]", "http://[::1]/"},
      {"http://[1:0:0:2:0:0:0:3]", "http://[1:0:0:2::3]/"},
      {"http://[::ffff:1.2.3.4]", "http://[::ffff:102:304]/"},
      {"http://B\xC3\xBC" "cher.de/", "http://xn--bcher-kva.de/"},
      {"http://%41.com/", "http://a.com/"},
      {"ftp://example.com/a b", "ftp://example.com/a b"},  // no http URL: given back for its caller to refuse
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    const auto url = parse_web_url(in);
    ASSERT_TRUE(url) << url.error();
    EXPECT_EQ(*url, out);
  }
}

TEST(WebUrl, WhatTheStandardRefuses) {
  const std::pair<std::string, std::string> cases[] = {
      {"example.com/a", "relative URL without a base"},
      {"", "relative URL without a base"},
      {"/path", "relative URL without a base"},
      {"1http://x", "relative URL without a base"},
      {"http://", "empty host"},
      {"http://user@/", "empty host"},
      {"http://:80/", "empty host"},
      {"http://host:65536/", "invalid port number"},
      {"http://host:8o/", "invalid port number"},
      {"http://1.2.3.256/", "invalid IPv4 address"},
      {"http://1.2.3.4.5/", "invalid IPv4 address"},
      {"http://0x/", "http://0.0.0.0/"},
      {"http://[::1/", "invalid IPv6 address"},
      {"http://[:::1]/", "invalid IPv6 address"},
      {"http://a<b/", "invalid domain character"},
      {"http://a%20b/", "invalid domain character"},
      {"http://a^b/", "invalid domain character"},
      {"http://\xEF\xBF\xBD.com/", "invalid international domain name"},
  };
  for (const auto& [in, why] : cases) {
    SCOPED_TRACE(in);
    const auto url = parse_web_url(in);
    if (why.starts_with("http://")) {
      EXPECT_EQ(url.value_or(""), why);
      continue;
    }
    ASSERT_FALSE(url) << *url;
    EXPECT_EQ(url.error(), why);
  }
}

}  // namespace
}  // namespace zorv::platform
