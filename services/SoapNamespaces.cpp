#include "SoapNamespaces.h"

#include "Globals.h"

#include "soapH.h"

#include <QByteArray>

namespace {

// Storage for the three service URIs; built once, during static initialisation, from the
// deployment value (read through the accessor, whose result does not depend on the order
// in which files are initialised).
struct ServiceUris
{
    QByteArray ns1 = Globals::serviceNs().toUtf8();
    QByteArray ns2 = ns1 + "AureloServiceAndroidSoap";
    QByteArray ns3 = ns1 + "AureloServiceAndroidSoap12";
};

// Never destroyed: a call still running on its own thread while the program exits reads
// the table until its very end.
const ServiceUris &serviceUris()
{
    static const ServiceUris *uris = new ServiceUris;
    return *uris;
}

} // namespace

// The gSOAP runtime refers to a global table by this name; the player's calls install the
// same table explicitly on each context.
SOAP_NMAC struct Namespace namespaces[] = {
    {"SOAP-ENV", "http://www.w3.org/2003/05/soap-envelope", "http://schemas.xmlsoap.org/soap/envelope/", nullptr},
    {"SOAP-ENC", "http://www.w3.org/2003/05/soap-encoding", "http://schemas.xmlsoap.org/soap/encoding/", nullptr},
    {"xsi", "http://www.w3.org/2001/XMLSchema-instance", "http://www.w3.org/*/XMLSchema-instance", nullptr},
    {"xsd", "http://www.w3.org/2001/XMLSchema", "http://www.w3.org/*/XMLSchema", nullptr},
    {"ns2", serviceUris().ns2.constData(), nullptr, nullptr},
    {"ns1", serviceUris().ns1.constData(), nullptr, nullptr},
    {"ns3", serviceUris().ns3.constData(), nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

const Namespace *catalogueNamespaces()
{
    return namespaces;
}
