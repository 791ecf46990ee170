#pragma once
// The window's decisions that need no window: which link clicks go to the system's handler, which
// pages may reach native commands, and whether the web view composites.
#include <filesystem>
#include <string_view>

namespace zorv::platform {

// The click rule for the nearest link element at or above the clicked element: true when its address
// is openable (is_openable_url: http, https, mailto or tel, the scheme in any case) and its target is exactly
// "_blank"; then the system opens it and the web view does not navigate. Every other click is left to
// the web view.
bool opens_with_system(std::string_view address, std::string_view target);

// The scheme and origin the program serves its own pages from.
inline constexpr std::string_view kUiScheme = "zorv";
inline constexpr std::string_view kUiOrigin = "zorv://app";
// Where the page fetches a large reply, followed by its one-time name.
inline constexpr std::string_view kReplyPath = "/.reply/";
// The development server of development builds.
inline constexpr std::string_view kDevServerOrigin = "http://localhost:1420";

// Whether a page at this address is one of the program's own (and so may invoke commands and hear
// events): exactly our scheme's origin, or the development server's when allowed.
bool is_own_page(std::string_view uri, bool allow_dev_server);

// Whether the web view may load this address in its page or a frame of it: one of our own pages, an
// empty frame, or a loopback server's page (the web preview's frame). Anything else, such as a file
// dropped from a file manager or a link without a target, would replace the program's page and lose
// what is unsaved in it.
bool may_load_in_view(std::string_view uri, bool allow_dev_server);

// Whether the web view should draw in compositing mode: only where a GPU offers a render node
// (`renderD*` in dri_dir, /dev/dri on Linux). Without one the engine's GL is a software rasterizer, and
// every composited frame costs several times what painting without compositing does (a flood of
// log lines there: p95 50 ms a frame against 19).
bool composites(const std::filesystem::path& dri_dir);

}  // namespace zorv::platform
