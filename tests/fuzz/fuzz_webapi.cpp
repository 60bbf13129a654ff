// The web API's reply cleaning and JSON readers on any body.
#include "CataloguePayloads.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The raw body is cleaned first, and the readers only ever see the cleaned text.
    const QString json = cleanJsonReply(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    QJsonObject object;
    // A body that does not parse to a JSON object ends the run, so every reader below gets an
    // object.
    if (!parseJsonObject(json, &object))
        return 0;
    jsonStatus(object);
    readLoginUser(object);
    readBuyReply(object);
    readComments(object);
    QStringList ids;
    // The buy history is the only result that is used further, fed into an empty id list.
    addBoughtIds(&ids, readBuyHistory(object));
    readFavouriteIds(object);
    readSearchResults(object);
    readPresentList(object);
    readHotCast(object);
    return 0;
}
