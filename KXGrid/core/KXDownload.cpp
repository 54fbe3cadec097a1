// DownloadUrlToFile over libcurl: http and https only, time-outs, a size cap and a private file
// that replaces the target only when the whole body arrived.
#include "KXDownload.h"

#include "kx/AtomicSave.h"

#include <QUrl>

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string_view>

namespace {

void InitCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Body {
    kx::AtomicFile* file = nullptr;
    std::int64_t written = 0;
    std::int64_t maxBytes = 0;
    // The idle check of our own: libcurl's low-speed check averages over several seconds, so a
    // few bytes and then silence would pass it for longer than the idle time.
    std::chrono::seconds idle{0};
    std::int64_t seen = -1;
    std::chrono::steady_clock::time_point lastProgress;
};

// Counts against the cap itself: a body without Content-Length is not stopped by libcurl.
size_t WriteBody(char* data, size_t size, size_t count, void* context) {
    auto* body = static_cast<Body*>(context);
    const size_t n = size * count;
    if (body->written + static_cast<std::int64_t>(n) > body->maxBytes)
        return 0; // aborts the transfer
    if (!body->file->Write(std::string_view(data, n)))
        return 0;
    body->written += static_cast<std::int64_t>(n);
    return n;
}

int Progress(void* context, curl_off_t, curl_off_t now, curl_off_t, curl_off_t) {
    auto* body = static_cast<Body*>(context);
    const auto t = std::chrono::steady_clock::now();
    if (now != body->seen) {
        body->seen = now;
        body->lastProgress = t;
        return 0;
    }
    return t - body->lastProgress > body->idle ? 1 : 0; // non-zero aborts
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

bool IsConnectFailure(CURL* curl, CURLcode rc) {
    if (rc == CURLE_COULDNT_CONNECT)
        return true;
    curl_off_t connected = 0;
    return rc == CURLE_OPERATION_TIMEDOUT &&
           curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connected) == CURLE_OK && connected == 0;
}

bool Fetch(const QByteArray& url, const KXDownloadLimits& limits, Body& body) {
    InitCurl();
    const std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        return false;
    CURL* c = curl.get();
    bool ok = curl_easy_setopt(c, CURLOPT_URL, url.constData()) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_MAXREDIRS, long(limits.maxRedirects)) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(limits.connectTimeoutMs)) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(limits.idleSeconds)) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_TIMEOUT, long(limits.totalSeconds)) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits.maxBytes)) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WriteBody) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_WRITEDATA, &body) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Progress) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_XFERINFODATA, &body) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
    if (!ok)
        return false;
    body.idle = std::chrono::seconds(limits.idleSeconds);
    body.seen = -1;
    CURLcode rc = curl_easy_perform(c);
    // One more attempt when the connection itself failed and nothing arrived.
    if (IsConnectFailure(c, rc) && body.written == 0) {
        body.seen = -1;
        rc = curl_easy_perform(c);
    }
    long status = 0;
    return rc == CURLE_OK && curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK &&
           status == 200;
}

} // namespace

bool DownloadUrlToFile(const QString& url, const QString& localPath, const KXDownloadLimits& limits) {
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() ||
        (parsed.scheme() != QLatin1String("http") && parsed.scheme() != QLatin1String("https")) ||
        parsed.host().isEmpty() || localPath.isEmpty())
        return false;
    // The body is private while it arrives and replaces a link at localPath itself, never what
    // the link points to.
    kx::AtomicFile file(kx::NativePath(localPath), kx::NewFileMode::Private, kx::LinkRule::Replace);
    if (!file.Open())
        return false;
    Body body;
    body.file = &file;
    body.maxBytes = limits.maxBytes;
    bool ok = false;
    try {
        ok = Fetch(parsed.toEncoded(), limits, body);
    } catch (...) {
        ok = false;
    }
    return ok && file.Commit(); // on any failure the temporary file goes with `file`
}
