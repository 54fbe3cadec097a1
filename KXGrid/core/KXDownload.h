#pragma once
// One HTTP(S) GET of a URL into a local file, over libcurl.
#include <QString>

#include <cstdint>

struct KXDownloadLimits {
    std::int32_t connectTimeoutMs = 2000; // each of the two connection attempts
    std::int32_t idleSeconds = 30;        // aborts when less than 1 byte/s arrives for this long
    std::int32_t totalSeconds = 600;
    std::int64_t maxBytes = std::int64_t(256) << 20; // the body
    std::int32_t maxRedirects = 5;
};

// Only http and https URLs with a host (parsed strictly); anything else is false before any
// connection. Redirects are followed within http and https; the final status must be 200;
// certificates and host names are checked; proxies come from the environment. The body goes to
// a new private file beside localPath that replaces localPath (a link there included) only when
// the whole body arrived; on failure localPath is untouched and nothing is left behind.
bool DownloadUrlToFile(const QString& url, const QString& localPath, const KXDownloadLimits& limits = {});
