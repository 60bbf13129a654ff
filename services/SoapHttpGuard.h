#pragma once

#include <cstdint>

struct soap;

// Guards the SOAP runtime against an HTTP answer whose Content-Length is not a plain byte
// count within the answer size limit: a sign, letters or an overflowing figure would
// otherwise be taken as a size to allocate. Such an answer fails as a length error.
namespace SoapHttpGuard {

// The largest answer taken when the context sets no limit of its own.
constexpr std::uint64_t kMaxAnswerBytes = 16 * 1024 * 1024;

// Installs the check on one runtime context and gives it a size limit when it has none.
void install(soap *ctx);

} // namespace SoapHttpGuard
