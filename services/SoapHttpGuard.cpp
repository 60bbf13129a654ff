#include "SoapHttpGuard.h"

#include "stdsoap2.h"

namespace {

using ParseHeader = int (*)(soap *, const char *, const char *);

// The runtime's own header parser: the same function for every context.
ParseHeader runtimeParser = nullptr;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A decimal count of bytes no larger than limit, blanks around it allowed.
bool plainCountWithin(const char *value, std::uint64_t limit)
{
    while (isBlank(*value))
        ++value;
    if (*value < '0' || *value > '9')
        return false;
    std::uint64_t count = 0;
    for (; *value >= '0' && *value <= '9'; ++value) {
        count = count * 10 + std::uint64_t(*value - '0');
        if (count > limit)
            return false;
    }
    while (isBlank(*value))
        ++value;
    return *value == '\0';
}

int checkedHeader(soap *ctx, const char *key, const char *value)
{
    // Matched as the runtime matches header names (ignoring case, "-" standing for any character).
    if (key && !soap_tag_cmp(key, "Content-Length") && !(value && plainCountWithin(value, ctx->recv_maxlength)))
        return SOAP_LENGTH;
    return runtimeParser(ctx, key, value);
}

} // namespace

void SoapHttpGuard::install(soap *ctx)
{
    static const bool saved = (runtimeParser = ctx->fparsehdr, true);
    (void)saved;
    if (ctx->recv_maxlength == 0 || ctx->recv_maxlength > kMaxAnswerBytes)
        ctx->recv_maxlength = kMaxAnswerBytes;
    ctx->fparsehdr = checkedHeader;
}
