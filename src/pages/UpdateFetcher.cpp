#include "pages/UpdateFetcher.h"

#include "pages/VersionDocument.h"

#include <vector>

namespace
{
constexpr int firstRedirect = 300;
constexpr int lastRedirect = 399;

UpdateFetcher::Result failure (const char* text)
{
    return { {}, text, false };
}

UpdateFetcher::Result cancelledResult()
{
    return { {}, {}, true };
}
} // namespace

UpdateFetcher::UpdateFetcher (UpdateSettings s) : settings (std::move (s))
{
}

bool UpdateFetcher::isRedirect (int status)
{
    return status >= firstRedirect && status <= lastRedirect;
}

void UpdateFetcher::cancel()
{
    const std::lock_guard<std::mutex> guard (streamLock);
    cancelled = true;
    if (current != nullptr)
        current->cancel(); // closes the connection: a blocked connect or read returns
}

void UpdateFetcher::forget()
{
    const std::lock_guard<std::mutex> guard (streamLock);
    current = nullptr;
}

std::unique_ptr<juce::WebInputStream> UpdateFetcher::connect (const juce::String& address)
{
    auto stream = std::make_unique<juce::WebInputStream> (juce::URL (address), false);
    stream->withConnectionTimeout (connectionTimeoutMs);
    // Redirects are followed here, each one checked, never by the client library.
    stream->withNumRedirectsToFollow (0);
    {
        const std::lock_guard<std::mutex> guard (streamLock);
        if (cancelled)
            return {};
        current = stream.get();
    }
    stream->connect (nullptr);
    return stream;
}

UpdateFetcher::Result UpdateFetcher::fetch()
{
    auto address = settings.documentUrl();
    if (! settings.allows (address))
        return failure (unreachableText);

    for (int redirects = 0;; ++redirects)
    {
        auto stream = connect (address);
        if (stream == nullptr)
            return cancelledResult();

        const int status = stream->isError() ? 0 : stream->getStatusCode();
        Result result;
        juce::String next;
        if (cancelled)
            result = cancelledResult();
        else if (status <= 0)
            result = failure (unreachableText); // no connection, no name, no answer in time
        else if (status == httpOk)
            result = readBody (*stream);
        else if (isRedirect (status) && redirects < maxRedirects)
        {
            // JUCE's curl client drops the first header line of an answer: a Location sent first is not seen, and
            // the redirect is then not followed.
            next = settings.redirectTarget (address, stream->getResponseHeaders()["Location"]);
            // A redirect to another scheme or to an address that is not accepted leads nowhere this check may go.
            if (next.isEmpty())
                result = failure (unreachableText);
        }
        else
            result = failure (unreadableText); // an error page, or too many redirects

        forget();
        stream.reset();
        if (next.isEmpty())
            return cancelled ? cancelledResult() : result;
        address = next;
    }
}

UpdateFetcher::Result UpdateFetcher::readBody (juce::WebInputStream& stream)
{
    std::vector<char> body;
    std::vector<char> chunk ((size_t) chunkBytes);
    for (;;)
    {
        if (cancelled)
            return cancelledResult();
        const int n = stream.read (chunk.data(), chunkBytes);
        if (n <= 0)
            break;
        body.insert (body.end(), chunk.begin(), chunk.begin() + n);
        if (body.size() > (size_t) maxBodyBytes)
            return failure (unreadableText);
    }
    // A body cut off by an error is not the document.
    if (cancelled)
        return cancelledResult();
    if (stream.isError())
        return failure (unreadableText);

    const auto version = VersionDocument::versionIn (body.data(), body.size());
    return version.isEmpty() ? failure (unreadableText) : Result { version, {}, false };
}
