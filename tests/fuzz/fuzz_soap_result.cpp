// The catalogue client's side of a SOAP exchange: any bytes as the HTTP answer to an album
// request, through the generated receiver, then the payload reader.
#include "CataloguePayloads.h"
#include "FuzzCheck.h"
#include "SoapHttpGuard.h"
#include "SoapNamespaces.h"
#include "soapH.h"

#include <cstdint>
#include <cstring>

namespace {

struct Feed
{
    const char *data;
    size_t left;
};

size_t feed(soap *ctx, char *buffer, size_t length)
{
    auto *in = static_cast<Feed *>(ctx->user);
    const size_t n = length < in->left ? length : in->left;
    std::memcpy(buffer, in->data, n);
    in->data += n;
    in->left -= n;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ensureApplication();
    Feed in{reinterpret_cast<const char *>(data), size};
    soap *ctx = soap_new1(SOAP_C_UTFSTRING);
    soap_set_namespaces(ctx, catalogueNamespaces());
    ctx->user = &in;
    ctx->frecv = feed;
    ctx->recv_maxlength = 4 * 1024 * 1024;
    SoapHttpGuard::install(ctx);
    ns1__GetAlbumResponse response{};
    if (soap_recv_ns1__GetAlbum(ctx, &response) == SOAP_OK && response.ns1__GetAlbumResult) {
        BookEntity book;
        readAlbum(QString::fromUtf8(response.ns1__GetAlbumResult), &book);
    } else {
        char text[1024] = {};
        soap_sprint_fault(ctx, text, sizeof text);
    }
    soap_destroy(ctx);
    soap_end(ctx);
    soap_free(ctx);
    return 0;
}
