#pragma once

#include "Store.h"

#include <optional>
#include <string>
#include <vector>

// The documents the service sends: XML catalogue payloads (a root element holding one record
// element per item, one child element per field) and JSON objects for the web API.
namespace Payloads {

// XML, UTF-8, without an XML declaration: the text goes literally into a SOAP result element.
std::string classList(const std::vector<Store::ClassInfo> &classes);
std::string bookList(const std::vector<Store::BookSummary> &books);
std::string album(const std::optional<Store::Album> &album);
std::string comments(const std::vector<Store::Comment> &comments);
std::string tags(const std::vector<std::string> &tags);
std::string status(bool ok, const std::string &info);
std::string newestVersion(const std::string &version, const std::string &file);
std::string notices(const std::vector<std::string> &notices);

// Separator written between a class's group name and its own name.
constexpr const char *kClassSeparator = "->";

} // namespace Payloads
