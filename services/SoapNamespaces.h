#pragma once

struct Namespace;

// The namespace table of the catalogue service's messages, in the order the service
// expects the declarations: SOAP-ENV, SOAP-ENC, xsi, xsd, ns2, ns1, ns3. The service
// namespace is the deployment value g_serviceNs. Read-only, shared by every call.
const Namespace *catalogueNamespaces();
